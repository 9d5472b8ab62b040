#pragma once

#include "ui/widgets/TabButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vestrel::ui::widgets
{
// The settings overlay at the right of the synth page: a title row with a close
// button, then DISPLAY (one button per display scale), PRESETS (reveal the user
// preset folder) and ABOUT (product, framework, a tagline). It keeps no settings of
// its own: clicks go out through the callbacks, and the owner tells it which scale to
// show as selected. Message thread only.
class SettingsPanel : public juce::Component
{
public:
    SettingsPanel();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Selects the scale button whose step equals the scale; a scale between steps
    // selects none.
    void setScale (float scale);

    // Callbacks; each fires only when set.
    std::function<void (float)> onScaleChosen; // a scale button, with its step (a repeat click too)
    std::function<void()> onRevealUserFolder;
    std::function<void()> onClose;

    // The children, for owners and tests that look at them.
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    TabButton& getScaleButton (int index) noexcept { return scaleButtons[static_cast<size_t> (index)]; }
    juce::TextButton& getRevealButton() noexcept { return revealButton; }
    juce::Label& getProductLabel() noexcept { return productLabel; }
    juce::Label& getFrameworkLabel() noexcept { return frameworkLabel; }
    juce::Label& getTaglineLabel() noexcept { return taglineLabel; }

private:
    juce::Label titleLabel;
    juce::TextButton closeButton;
    juce::Label displayCaption;
    std::array<TabButton, 4> scaleButtons;
    juce::Label presetsCaption;
    juce::TextButton revealButton;
    juce::Label aboutCaption;
    juce::Label productLabel;
    juce::Label frameworkLabel;
    juce::Label taglineLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};

// Turns a label into a line of small secondary text: text, font and colour, at the
// top left, and transparent to the mouse.
void setupPanelLabel (juce::Label& label, juce::StringRef text, const juce::Font& font, juce::Colour colour);
} // namespace vestrel::ui::widgets
