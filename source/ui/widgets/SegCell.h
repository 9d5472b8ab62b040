#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// One cell of a segmented selector ("LIN" | "EXP"): a toggle with the card look
// whose text is its button text, shown in capitals. Cells that share a radio group
// under one parent act as one selector. Note that JUCE's radio group switches the
// other cells off with a click notification, so a cell's onClick also runs when a
// sibling turns it off: owners act only when the clicked cell is on.
class SegCell : public juce::Button
{
public:
    explicit SegCell (const juce::String& cellText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegCell)
};
} // namespace vestrel::ui::widgets
