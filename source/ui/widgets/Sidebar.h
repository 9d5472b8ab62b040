#pragma once

#include "presets/Catalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vestrel::ui::widgets
{
// One row of the browser's category column: the pseudo category "ALL" or one
// catalogue category, with the entries it lists.
struct SidebarCategory
{
    juce::String id;   // the category id, or "__all__"
    juce::String name; // the text shown, or "ALL"
    int count = 0;     // entries of the row; the manifest's declared count plays no part
    std::vector<const presets::PresetEntry*> entries; // catalogue order, unavailable ones included
};

// "ALL" with every entry, then one row per category in manifest order.
std::vector<SidebarCategory> buildSidebarCategories (const presets::Catalogue& catalogue);

// The left column of the preset browser: the caption "CATEGORY" over one row per
// category with its number of presets. A click picks a row; the browser reads
// `selectedRow` when it rebuilds its list. The column has no scrolling: rows past
// its bottom edge are simply out of sight.
class Sidebar : public juce::Component
{
public:
    Sidebar() = default;

    // Called with the newly selected row after a click on another row.
    std::function<void (int)> onCategoryChanged;

    // Written once by the browser; never changed afterwards.
    std::vector<SidebarCategory> rows;
    int selectedRow = 0;
    int hoverRow = -1; // the row under the mouse, -1 for none

    // The row at a point in component coordinates, or -1.
    int rowAt (juce::Point<int> position) const;
    juce::Rectangle<int> rowBounds (int row) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;

private:
    void paintRow (juce::Graphics&, int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sidebar)
};
} // namespace vestrel::ui::widgets
