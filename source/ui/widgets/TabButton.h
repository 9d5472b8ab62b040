#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// A toggle with the card look: a click flips it, and an "on" button shows the
// selected card (lifted fill, lime glow and outline, deep strip along the top).
// It keeps no state of its own beyond the button's toggle state.
class TabButton : public juce::Button
{
public:
    explicit TabButton (const juce::String& buttonText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButton)
};
} // namespace vestrel::ui::widgets
