/*
 * Tests the category column of the preset browser. buildSidebarCategories turns a Catalogue into
 * rows: first an "ALL" row, then one row per category, each carrying a name, a count and pointers
 * to the catalogue's own records. A Sidebar given those rows places them at fixed pixel positions
 * and maps points to rows. It selects a row on click and reports it through onCategoryChanged,
 * tracks hover, and paints each state. It also sets a pointing-hand cursor over rows. The geometry
 * pinned here: rows are 35 px tall from y 84 and take hits from x 24 to x 195, so row 11 ends at y
 * 504.
 */
#include <gtest/gtest.h>

#include "BrowserPanesSupport.h"
#include "ui/widgets/Sidebar.h"

#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::testing::browser;
using vestrel::presets::Catalogue;
using vestrel::ui::widgets::Sidebar;

namespace
{
// The column as the browser sets it up.
struct FilledSidebar
{
    // Sizes the column so there is a gap right of the rows (x 196 to 219) and empty space below
    // row 11 (y 504 to 679), and records every reported row in changes.
    explicit FilledSidebar (const Catalogue& catalogue)
    {
        sidebar.rows = widgets::buildSidebarCategories (catalogue);
        sidebar.setSize (220, 680);
        // The lambda holds this, so a FilledSidebar must stay where it was built; a copy would
        // report into the old object's vector.
        sidebar.onCategoryChanged = [this] (int row) { changes.push_back (row); };
    }

    Sidebar sidebar;
    // Rows reported by the column, in order, so tests can tell a single report from none or a
    // repeat.
    std::vector<int> changes;
};

// Name and count of a row as the column draws them, in its colours.
::testing::AssertionResult rowShows (const juce::Image& picture, int row, const juce::String& name,
                                     const juce::String& count, juce::Colour fill, juce::Colour nameColour,
                                     juce::Colour countColour)
{
    // Row 2, for example, starts at 84 + 70 = 154 and runs 35 px down.
    const auto top = 84 + 35 * row;

    // Checks the name first and returns at once on failure, tagging which row's name failed; the
    // count is only checked when the name passes.
    if (auto r = areaShowsText (picture, { 36, top, 112, 35 }, fill, name, FontRole::label, nameColour,
                                juce::Justification::centredLeft);
        ! r)
        return r << " (name of row " << row << ")";

    return areaShowsText (picture, { 140, top, 44, 35 }, fill, count, FontRole::value, countColour,
                          juce::Justification::centredRight, false)
           << " (count of row " << row << ")";
}
} // namespace

//==============================================================================
TEST (BrowserSidebar, ShippedBankListsAllThenEachCategoryWithItsCount)
{
    const Catalogue catalogue;
    const auto rows = widgets::buildSidebarCategories (catalogue);

    struct Expected
    {
        const char* id;
        const char* name;
        int count;
    };

    // The "ALL" count is the sum of the others: 4+10+7+8+7+5+7+5+5+3+3 = 64.
    const Expected expected[] = {
        { "__all__", "ALL", 64 },           { "init", "INIT", 4 },
        { "bass-reese", "BASS \xc2\xb7 REESE", 10 }, { "bass-sub", "BASS \xc2\xb7 SUB", 7 },
        { "bass-mid", "BASS \xc2\xb7 MID", 8 },      { "bass-motion", "BASS \xc2\xb7 MOTION", 7 },
        { "bass-resonant", "BASS \xc2\xb7 RESONANT", 5 }, { "leads", "LEADS", 7 },
        { "plucks", "PLUCKS", 5 },          { "textures", "TEXTURES", 5 },
        { "percussion", "PERCUSSION", 3 },  { "fx", "FX", 3 },
    };

    // Stops here on a size mismatch, so the loop below never reads past either array.
    ASSERT_EQ (rows.size(), std::size (expected));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (rows[i].id, expected[i].id);
        EXPECT_EQ (rows[i].name, utf8 (expected[i].name));
        EXPECT_EQ (rows[i].count, expected[i].count);
        // The count is checked both as the stored field and as the number of entries, so the two
        // cannot drift apart.
        EXPECT_EQ (static_cast<int> (rows[i].entries.size()), expected[i].count);
    }

    // The rows point at the catalogue's own records, in catalogue order.
    EXPECT_EQ (rows[0].entries, catalogue.allEntries());

    // Category c lands on row c + 1, shifted by the "ALL" row at index 0. These are pointer
    // comparisons, so the rows hold the catalogue's records themselves, not copies.
    for (size_t c = 0; c < catalogue.categories.size(); ++c)
        for (size_t e = 0; e < catalogue.categories[c].presets.size(); ++e)
            EXPECT_EQ (rows[c + 1].entries[e], &catalogue.categories[c].presets[e]);

    // This Sidebar is never sized, yet it gives the same row places as the sized one.
    Sidebar sidebar;
    sidebar.rows = rows;
    // Twelve rows: the bottom of row 11 is 84 + 35 * 12 = 504.
    EXPECT_EQ (sidebar.rowBounds (11).getBottom(), 504);
}

TEST (BrowserSidebar, CountsWhatTheManifestListsWhateverItDeclares)
{
    // One category declares 99 but lists 3, one of them not embedded.
    const auto catalogue = Catalogue::fromManifestText (
        manifest (category ("id=\"odd\" name=\"ODD\" displayCount=\"99\"",
                            preset ("xml=\"a.xml\" displayName=\"a\"") + preset ("xml=\"b.xml\" displayName=\"b\"")
                                + preset ("xml=\"gone.xml\" displayName=\"gone\""))),
        filesLookup ({ "a_xml", "b_xml" }));
    // gone.xml has no file in the lookup, which holds only a_xml and b_xml. This checks the
    // premise that the third entry is unavailable.
    ASSERT_FALSE (catalogue.allEntries()[2]->available);

    const auto rows = widgets::buildSidebarCategories (catalogue);
    ASSERT_EQ (rows.size(), 2u);
    // With a single category, "ALL" also counts 3, and the missing preset is still counted.
    EXPECT_EQ (rows[0].count, 3);
    EXPECT_EQ (rows[1].count, 3);
    EXPECT_EQ (rows[1].entries.size(), 3u);

    // No manifest at all still leaves "ALL", empty.
    const auto empty = widgets::buildSidebarCategories (Catalogue::fromManifestText ("not xml", filesLookup ({})));
    ASSERT_EQ (empty.size(), 1u);
    EXPECT_EQ (empty[0].name, "ALL");
    EXPECT_EQ (empty[0].count, 0);
    EXPECT_TRUE (empty[0].entries.empty());
}

TEST (BrowserSidebar, RowsSitUnderTheCaptionAtFixedPlaces)
{
    const Catalogue catalogue;
    FilledSidebar f (catalogue);

    struct Case
    {
        int x, y, row;
    };

    // Edges: x 24 and 195 are the first and last hit columns, and 23 and 196 lie just outside. y
    // 118 and 119 straddle rows 0 and 1. y 83 is above the rows, 503 is the last pixel of row 11,
    // and 504 lies below it.
    const Case cases[] = {
        { 24, 84, 0 },   { 195, 118, 0 }, { 23, 100, -1 }, { 196, 100, -1 }, { 210, 100, -1 },
        { 100, 83, -1 }, { 100, 119, 1 }, { 100, 50, -1 }, { 100, 503, 11 }, { 100, 504, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.sidebar.rowAt ({ c.x, c.y }), c.row) << c.x << ", " << c.y;
}

TEST (BrowserSidebar, ClickOnAnotherRowSelectsItAndReportsIt)
{
    const Catalogue catalogue;
    FilledSidebar f (catalogue);

    // y = 164, ten pixels into row 2.
    f.sidebar.mouseDown (mouseAt (f.sidebar, 100, 84 + 35 * 2 + 10)); // BASS · REESE
    EXPECT_EQ (f.sidebar.selectedRow, 2);
    EXPECT_EQ (f.changes, std::vector<int> { 2 });

    // The selected row again, the gap right of the rows, below the last row: nothing.
    f.sidebar.mouseDown (mouseAt (f.sidebar, 100, 84 + 35 * 2 + 1));
    // x 205 lies in the gap right of the rows.
    f.sidebar.mouseDown (mouseAt (f.sidebar, 205, 100));
    // y 600 lies below row 11's bottom at 504.
    f.sidebar.mouseDown (mouseAt (f.sidebar, 100, 600));
    // Re-clicking the selected row neither changes the selection nor reports again.
    EXPECT_EQ (f.sidebar.selectedRow, 2);
    EXPECT_EQ (f.changes, std::vector<int> { 2 });

    // Positions are cut to whole pixels: 195.9 is still on the row, 83.9 above it.
    f.sidebar.mouseDown (mouseAt (f.sidebar, { 195.9f, 84.0f }));
    f.sidebar.mouseDown (mouseAt (f.sidebar, { 100.0f, 83.9f }));
    EXPECT_EQ (f.changes, (std::vector<int> { 2, 0 }));

    // Without a listener a click still selects.
    f.sidebar.onCategoryChanged = nullptr;
    // y = 469, inside row 11. The selection moves even though no listener is set.
    f.sidebar.mouseDown (mouseAt (f.sidebar, 100, 84 + 35 * 11));
    EXPECT_EQ (f.sidebar.selectedRow, 11);
}

TEST (BrowserSidebar, HoverFollowsTheMouseAndLeavesWithIt)
{
    const Catalogue catalogue;
    FilledSidebar f (catalogue);

    // x 30, y 224 is inside row 4.
    f.sidebar.mouseMove (mouseAt (f.sidebar, 30, 84 + 35 * 4));
    EXPECT_EQ (f.sidebar.hoverRow, 4);
    // x 200 is past the last hit column, 195, so hover clears.
    f.sidebar.mouseMove (mouseAt (f.sidebar, 200, 84 + 35 * 4));
    EXPECT_EQ (f.sidebar.hoverRow, -1);
    f.sidebar.mouseMove (mouseAt (f.sidebar, 30, 84));
    // Leaving the component at x 300, beyond its width of 220, clears hover even though the last
    // move was over row 0.
    f.sidebar.mouseExit (mouseAt (f.sidebar, 300, 84));
    EXPECT_EQ (f.sidebar.hoverRow, -1);
    // Hover never reports a category change.
    EXPECT_TRUE (f.changes.empty());
}

TEST (BrowserSidebar, PaintsCaptionRuleAndRowsInTheirStates)
{
    const Catalogue catalogue;
    FilledSidebar f (catalogue);
    // States are set directly, not by mouse, so only painting is under test.
    f.sidebar.selectedRow = 2;
    f.sidebar.hoverRow = 4;

    const auto image = paintedAlone (f.sidebar);
    saveSnapshot (image, "browser-sidebar");
    saveSnapshot (f.sidebar.createComponentSnapshot (f.sidebar.getLocalBounds(), true, 2.0f), "browser-sidebar-2x");

    // The hover fill is the wash blended over the background, not the wash alone.
    const auto hovered = theme::background.overlaidWith (theme::hoverWash);

    EXPECT_TRUE (areaShowsText (image, { 24, 42, 172, 16 }, theme::background, "CATEGORY", FontRole::label,
                                theme::textDim, juce::Justification::centredLeft));
    // The rule at y 68 spans the full width, x 0 to 219, with background just above it.
    EXPECT_TRUE (pixelIs (image, 0, 68, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 219, 68, theme::hairline));
    EXPECT_TRUE (pixelIs (image, 110, 67, theme::background));

    // Selected: the panel fill with its deep-lime edge, bright name, plain-text count.
    EXPECT_TRUE (pixelIs (image, 25, 84 + 70 + 17, theme::accentDeep));
    EXPECT_TRUE (pixelIs (image, 27, 84 + 70, theme::accentDeep));
    EXPECT_TRUE (pixelIs (image, 28, 84 + 70 + 17, theme::panel));
    // The fill reaches x 195 on the row's last pixel line, y 188, and x 196 is background.
    EXPECT_TRUE (pixelIs (image, 195, 84 + 104, theme::panel));
    EXPECT_TRUE (pixelIs (image, 196, 84 + 80, theme::background));
    EXPECT_TRUE (rowShows (image, 2, utf8 ("BASS \xc2\xb7 REESE"), "10", theme::panel, theme::textBright, theme::text));

    // Hovered: the white wash, bright name, dim count.
    EXPECT_TRUE (pixelIs (image, 25, 84 + 140 + 2, hovered));
    EXPECT_TRUE (rowShows (image, 4, utf8 ("BASS \xc2\xb7 MID"), "8", hovered, theme::textBright, theme::textDim));

    // Any other row: no fill, plain name, dim count.
    EXPECT_TRUE (pixelIs (image, 25, 84 + 2, theme::background));
    EXPECT_TRUE (rowShows (image, 0, "ALL", "64", theme::background, theme::text, theme::textDim));
    EXPECT_TRUE (rowShows (image, 11, "FX", "3", theme::background, theme::text, theme::textDim));

    // The names keep their stored letters: a lower-case name stays lower case.
    const auto mixedCase = Catalogue::fromManifestText (
        manifest (category ("id=\"mixed\" name=\"Mixed Case\"", preset ("xml=\"a.xml\" displayName=\"a\""))),
        filesLookup ({ "a_xml" }));
    // The mixed-case name sits on row 1, after "ALL".
    FilledSidebar crafted (mixedCase);
    EXPECT_TRUE (rowShows (paintedAlone (crafted.sidebar), 1, "Mixed Case", "1", theme::background, theme::text,
                           theme::textDim));

    // Nothing below the last row.
    EXPECT_FALSE (anyInk (image, { 0, 504, 220, 176 }, theme::background));
}

TEST (BrowserSidebar, PointingHandOverRowsOnly)
{
    // Cursor checks need real mouse events, so the test is skipped without a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    const Catalogue catalogue;
    FilledSidebar f (catalogue);
    // Putting the column on the desktop makes the moved system pointer reach it.
    f.sidebar.addToDesktop (0);
    f.sidebar.setVisible (true);

    struct Case
    {
        int x, y;
        bool overRow;
    };

    // (195, 503) is the bottom-right hit pixel of row 11. The misses are in the gap, the caption
    // area and below the rows.
    const Case cases[] = { { 30, 90, true }, { 195, 503, true }, { 200, 90, false }, { 100, 50, false }, { 100, 520, false } };

    for (const auto& c : cases)
    {
        const auto onScreen = f.sidebar.localPointToGlobal (juce::Point<int> (c.x, c.y));
        juce::Desktop::setMousePosition (onScreen);
        // The cursor is read only after the desktop reports the new position. The ASSERT ends the
        // loop if it never arrives.
        ASSERT_TRUE (dispatchUntil ([&] { return juce::Desktop::getMousePosition() == onScreen; })) << c.x << ", " << c.y;

        const auto expected = c.overRow ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
        EXPECT_TRUE (f.sidebar.getMouseCursor() == juce::MouseCursor (expected)) << c.x << ", " << c.y;
    }

    f.sidebar.removeFromDesktop();
}
