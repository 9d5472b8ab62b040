#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vestrel::ui
{
// The editor's Tab order: its controls as the page reads.
//
// Among siblings, those with an explicit focus order come first, by that order (the
// synth page numbers its sections, so Tab goes down one column before the next);
// the rest go row by row from the top, left to right within a row. A row is the
// topmost sibling left and every one whose middle lies above its bottom, so a knob
// taller than the chips beside it is visited between them rather than before them.
// A control's children follow it. A control that a view laid over the page hides (the
// browser over the header, the matrix over part of the page) is no stop.
//
// The page holds the keyboard whenever no control is meant to (its keys go on to the
// editor's shortcuts) but can do nothing with a key of its own: it is no stop. Tab
// from it goes to the first control, shift-Tab to the last; it stays what the
// framework focuses when the focus comes back to the editor as a whole.
class ReadingOrderTraverser : public juce::ComponentTraverser
{
public:
    explicit ReadingOrderTraverser (const juce::Component& page);

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    // Every component under `parent` that takes the keyboard focus and isn't hidden,
    // in reading order, the page among them or not.
    static std::vector<juce::Component*> focusTakersUnder (juce::Component& parent);
    juce::Component* neighbour (juce::Component* current, int step);

    const juce::Component& page;
};
} // namespace vestrel::ui
