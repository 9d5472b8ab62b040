/*
 * Builds category rows from a preset catalogue and draws them as a fixed-geometry column that maps
 * mouse positions to rows for hover and selection. buildSidebarCategories produces what the
 * browser stores in `rows`. rowAt and rowBounds use the same constants, so hit-testing and
 * painting agree. A click on a different row sets selectedRow, repaints, then calls
 * onCategoryChanged.
 */
#include "ui/widgets/Sidebar.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
const juce::String allRowId { "__all__" };
const juce::String allRowName { "ALL" };

// Column geometry in component pixels.
const juce::Rectangle<int> captionArea { 24, 42, 172, 16 };
constexpr int ruleY = 68;
constexpr int rowsLeft = 24;
constexpr int rowsTop = 84;
constexpr int rowWidth = 172;
constexpr int rowHeight = 35;
constexpr int selectionStripWidth = 4; // the deep-lime edge of the selected row
constexpr int nameLeft = 36;
constexpr int nameWidth = 112;
constexpr int countLeft = 140;
constexpr int countWidth = 44;
} // namespace

std::vector<SidebarCategory> buildSidebarCategories (const presets::Catalogue& catalogue)
{
    std::vector<SidebarCategory> rows;
    // One extra slot for the ALL row, which sits at index 0 ahead of the categories.
    rows.reserve (catalogue.categories.size() + 1);
    rows.push_back ({ allRowId, allRowName, catalogue.totalPresetCount(), catalogue.allEntries() });

    for (const auto& category : catalogue.categories)
    {
        // The count is the size of the presets list, so it matches the entries collected below.
        SidebarCategory row { category.id, category.name, static_cast<int> (category.presets.size()), {} };
        row.entries.reserve (category.presets.size());

        for (const auto& entry : category.presets)
            row.entries.push_back (&entry);

        rows.push_back (std::move (row));
    }

    return rows;
}

//==============================================================================
int Sidebar::rowAt (juce::Point<int> position) const
{
    // Left of the column, at or past its right edge, or above the first row is no row.
    if (position.x < rowsLeft || position.x >= rowsLeft + rowWidth || position.y < rowsTop)
        return -1;

    // Integer division picks the row: y = 130 gives (130 - 84) / 35 = 1, the second row; a point
    // below the last row fails the size check and gives -1.
    const auto row = (position.y - rowsTop) / rowHeight;
    return row < static_cast<int> (rows.size()) ? row : -1;
}

juce::Rectangle<int> Sidebar::rowBounds (int row) const
{
    return { rowsLeft, rowsTop + rowHeight * row, rowWidth, rowHeight };
}

void Sidebar::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position.toInt());

    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void Sidebar::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void Sidebar::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position.toInt());

    // A click on the row already selected neither repaints nor fires the callback.
    if (row < 0 || row == selectedRow)
        return;

    selectedRow = row;
    repaint();

    if (onCategoryChanged)
        onCategoryChanged (row);
}

juce::MouseCursor Sidebar::getMouseCursor()
{
    // The pointing hand shows only over a row, using the same hit test as clicks.
    return rowAt (getMouseXYRelative()) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

void Sidebar::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);

    drawCaption (g, captionArea, "CATEGORY", theme::textDim);
    g.setColour (theme::hairline);
    // A one-pixel rule across the full width, between the caption and the first row.
    g.fillRect (0, ruleY, getWidth(), 1);

    for (int row = 0; row < static_cast<int> (rows.size()); ++row)
        paintRow (g, row);
}

void Sidebar::paintRow (juce::Graphics& g, int row) const
{
    const auto bounds = rowBounds (row);
    const bool selected = row == selectedRow;
    auto nameColour = theme::text;

    if (selected)
    {
        g.setColour (theme::panel);
        g.fillRect (bounds);
        g.setColour (theme::accentDeep);
        // The selection strip is the row's left edge, drawn over the panel fill.
        g.fillRect (bounds.withWidth (selectionStripWidth));
        nameColour = theme::textBright;
    }
    else if (row == hoverRow)
    {
        g.setColour (theme::hoverWash);
        g.fillRect (bounds);
        nameColour = theme::textBright;
    }

    const auto& category = rows[static_cast<size_t> (row)];

    // The stored name as it is: the label face without its capitals rule.
    g.setColour (nameColour);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (category.name, nameLeft, bounds.getY(), nameWidth, rowHeight, juce::Justification::centredLeft, true);

    // The count stays dimmer than the name, brightening only on the selected row.
    g.setColour (selected ? theme::text : theme::textDim);
    g.setFont (makeFont (fontSpecFor (FontRole::value)));
    g.drawText (juce::String (category.count), countLeft, bounds.getY(), countWidth, rowHeight,
                juce::Justification::centredRight, false);
}
} // namespace vestrel::ui::widgets
