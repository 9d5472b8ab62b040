#pragma once

#include "presets/Catalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vestrel::ui::widgets
{
// A framed text button in the card style (the browser's sort toggle).
class HairBorderButton : public juce::Button
{
public:
    explicit HairBorderButton (const juce::String& buttonText);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HairBorderButton)
};

// The middle column of the preset browser: a search box and a sort button over one
// row per preset (number, name, description, a FLAGSHIP badge, an AUDITION box).
// It shows the entries the browser gives it, keeps the selection, the audition mark,
// the hover state and the scroll offset, and reports clicks; it loads nothing itself.
// The browser filters and sorts; the list scrolls when the browser asks and under
// the mouse wheel.
class PresetList : public juce::Component
{
public:
    PresetList();

    std::function<void (int)> onSelect;   // a click selected another row
    std::function<void (int)> onLoad;     // a row was double-clicked outside its AUDITION box
    std::function<void (int)> onAudition; // a row's AUDITION box was clicked

    // Written by the browser on every rebuild, read back for the selection.
    std::vector<const presets::PresetEntry*> entries;
    int selectedRow = -1;      // -1 for none
    int auditionRow = -1;      // the row whose AUDITION box is marked, -1 for none
    int auditionHoverRow = -1; // the row whose AUDITION box is under the mouse
    int hoverRow = -1;         // the row under the mouse
    int scrollOffset = 0;      // pixels the rows are moved up, never below 0

    std::function<void (juce::String)> onSearchChanged; // the whole search text after each change
    std::function<void()> onSortToggled;

    std::unique_ptr<juce::TextEditor> searchEditor;
    std::unique_ptr<HairBorderButton> sortButton;

    // Geometry in component coordinates, after scrolling.
    int rowAt (juce::Point<int> position) const;
    juce::Rectangle<int> rowBounds (int row) const;
    juce::Rectangle<int> auditionBounds (int row) const;

    // Scrolls just enough that the whole row lies in the band between the top of the
    // rows and the bottom margin.
    void ensureRowVisible (int row);

    // The sort button's text; its accessible title stays what it was made with.
    void setSortLabel (const juce::String& text);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // Scrolls the rows, never past the first or the last row.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The part of a wheel movement too small to move the rows a whole pixel yet:
    // a trackpad sends many small steps, and none of them is lost.
    float wheelRemainder = 0.0f;

    bool isInAuditionBox (juce::Point<int> position, int row) const;
    // The offset at which the last row's bottom meets the bottom margin; 0 when all fit.
    int largestScrollOffset() const;
    // Points the hover marks at what lies under the mouse now.
    void updateHover (juce::Point<int> position);
    void paintRow (juce::Graphics&, int row, const presets::PresetEntry&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
};
} // namespace vestrel::ui::widgets
