#include <gtest/gtest.h>

#include "BrowserPanesSupport.h"
#include "ui/LookAndFeel.h"
#include "ui/widgets/PresetList.h"

#include <algorithm>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::testing::browser;
using vestrel::presets::Catalogue;
using vestrel::presets::PresetEntry;
using vestrel::ui::widgets::HairBorderButton;
using vestrel::ui::widgets::PresetList;

namespace
{
const juce::String sortAlphabeticalText = utf8 ("SORT \xc2\xb7 A\xe2\x86\x92Z");
const juce::String sortRecentText = utf8 ("SORT \xc2\xb7 RECENT");

// The list as the browser sets it up, with every callback recorded.
struct FilledList
{
    explicit FilledList (std::vector<const PresetEntry*> shown, int height = 680)
    {
        list.setSize (600, height);
        list.entries = std::move (shown);
        list.selectedRow = list.entries.empty() ? -1 : 0;
        list.onSelect = [this] (int row) { selected.push_back (row); };
        list.onLoad = [this] (int row) { loaded.push_back (row); };
        list.onAudition = [this] (int row) { auditioned.push_back (row); };
        list.onSearchChanged = [this] (juce::String text) { searches.add (text); };
        list.onSortToggled = [this] { ++sortClicks; };
    }

    // A click and a double click, as JUCE delivers them: two downs, then the double click.
    void doubleClick (int x, int y)
    {
        list.mouseDown (mouseAt (list, x, y, 1));
        list.mouseDown (mouseAt (list, x, y, 2));
        list.mouseDoubleClick (mouseAt (list, x, y, 2));
    }

    PresetList list;
    std::vector<int> selected, loaded, auditioned;
    juce::StringArray searches;
    int sortClicks = 0;
};

// The top of row r on screen.
int rowTop (const PresetList& list, int row) { return 84 + 66 * row - list.scrollOffset; }

// Twelve entries: the first a flagship, the second not embedded.
Catalogue craftedTwelve()
{
    juce::String presets;

    for (int i = 1; i <= 12; ++i)
    {
        const juce::String stem = "p" + juce::String (i);
        presets += preset ("xml=\"" + stem + ".xml\" displayName=\"preset " + juce::String (i) + "\" flagship=\""
                               + (i == 1 ? "true" : "false") + "\"",
                           "<description>description of preset " + juce::String (i) + "</description>");
    }

    juce::StringArray embedded;

    for (int i = 1; i <= 12; ++i)
        if (i != 2)
            embedded.add ("p" + juce::String (i) + "_xml");

    return Catalogue::fromManifestText (manifest (category ("id=\"c\" name=\"C\"", presets)), filesLookup (embedded));
}
} // namespace

//==============================================================================
TEST (BrowserPresetList, RowsAndAuditionBoxesSitAtFixedPlacesMovedByTheScroll)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());

    struct Case
    {
        int scroll, x, y, row;
    };

    const Case cases[] = {
        { 0, 24, 84, 0 },     { 0, 575, 100, 0 },  { 0, 576, 100, -1 },  { 0, 23, 100, -1 },
        { 0, 300, 83, -1 },   { 0, 300, 149, 0 },  { 0, 300, 150, 1 },   { 0, 300, 84 + 66 * 64 - 1, 63 },
        { 0, 300, 84 + 66 * 64, -1 }, { 30, 300, 53, -1 }, { 30, 300, 54, 0 }, { 30, 300, 84, 0 }, { 30, 300, 119, 0 },
        { 30, 300, 120, 1 },  { 3660, 300, 581, 62 }, { 3660, 300, 582, 63 }, { 3660, 300, 647, 63 }, { 3660, 300, 648, -1 },
    };

    for (const auto& c : cases)
    {
        f.list.scrollOffset = c.scroll;
        EXPECT_EQ (f.list.rowAt ({ c.x, c.y }), c.row) << "scroll " << c.scroll << " at " << c.x << ", " << c.y;
    }

    f.list.scrollOffset = 30;
    EXPECT_EQ (f.list.rowBounds (2), juce::Rectangle<int> (24, 84 + 132 - 30, 552, 66));
    EXPECT_EQ (f.list.auditionBounds (2), juce::Rectangle<int> (498, 104 + 132 - 30, 72, 25));
}

TEST (BrowserPresetList, ClicksSelectTheRowOrActOnItsAuditionBox)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());
    const auto box = [&] (int row) { return rowTop (f.list, row) + 20; }; // top edge of row's AUDITION box

    // x 575 is the row's last column, 576 is past it.
    f.list.mouseDown (mouseAt (f.list, 576, rowTop (f.list, 3) + 5));
    f.list.mouseDown (mouseAt (f.list, 575, rowTop (f.list, 3) + 5));
    EXPECT_EQ (f.list.selectedRow, 3);
    EXPECT_EQ (f.selected, std::vector<int> { 3 });

    // The selected row again: nothing.
    f.list.mouseDown (mouseAt (f.list, 100, rowTop (f.list, 3) + 40));
    EXPECT_EQ (f.selected, std::vector<int> { 3 });

    // x 569 is the box's last column: it marks the box and auditions, the selection stays.
    f.list.mouseDown (mouseAt (f.list, 569, box (5)));
    EXPECT_EQ (f.list.auditionRow, 5);
    EXPECT_EQ (f.list.selectedRow, 3);
    EXPECT_EQ (f.auditioned, std::vector<int> { 5 });

    // A second click on the marked box clears the mark and auditions again.
    f.list.mouseDown (mouseAt (f.list, 498, box (5) + 24));
    EXPECT_EQ (f.list.auditionRow, -1);
    EXPECT_EQ (f.auditioned, (std::vector<int> { 5, 5 }));

    // Just outside the box (x 570, or the pixel under it) is the row itself.
    f.list.mouseDown (mouseAt (f.list, 570, box (6)));
    f.list.mouseDown (mouseAt (f.list, 520, box (7) + 25));
    EXPECT_EQ (f.selected, (std::vector<int> { 3, 6, 7 }));
    EXPECT_EQ (f.auditioned, (std::vector<int> { 5, 5 }));

    // With the list scrolled, the same screen point is another row.
    f.list.scrollOffset = 66 * 10;
    f.list.mouseDown (mouseAt (f.list, 569, 104));
    EXPECT_EQ (f.list.auditionRow, 10);
    EXPECT_EQ (f.auditioned.back(), 10);
    EXPECT_TRUE (f.loaded.empty());
}

TEST (BrowserPresetList, DoubleClickLoadsARowButNeverThroughItsAuditionBox)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());

    f.doubleClick (200, rowTop (f.list, 4) + 30);
    EXPECT_EQ (f.selected, std::vector<int> { 4 });
    EXPECT_EQ (f.loaded, std::vector<int> { 4 });

    // On the box only the two single clicks act: audition twice, the mark back off.
    f.doubleClick (530, rowTop (f.list, 2) + 30);
    EXPECT_EQ (f.loaded, std::vector<int> { 4 });
    EXPECT_EQ (f.auditioned, (std::vector<int> { 2, 2 }));
    EXPECT_EQ (f.list.auditionRow, -1);
    EXPECT_EQ (f.list.selectedRow, 4);

    // Below the last row nothing happens.
    FilledList few ({ catalogue.allEntries()[0] });
    few.doubleClick (200, 84 + 66 + 10);
    EXPECT_TRUE (few.loaded.empty() && few.selected.empty() && few.auditioned.empty());
}

TEST (BrowserPresetList, EnsureRowVisibleKeepsTheRowWithinTheBand)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());

    // Walking down one row at a time, as the arrow keys do: the list scrolls only once
    // the row would cross the bottom of the band, then keeps its bottom at y 648.
    for (int row = 0; row < 64; ++row)
    {
        f.list.ensureRowVisible (row);
        const auto top = rowTop (f.list, row);
        EXPECT_GE (top, 84) << row;
        EXPECT_LE (top + 66, 648) << row;

        if (row <= 7)
            EXPECT_EQ (f.list.scrollOffset, 0) << row;
        else
            EXPECT_EQ (top + 66, 648) << row;
    }

    EXPECT_EQ (f.list.scrollOffset, 66 * 64 - 564);

    // Walking back up: no scrolling while the row is in view, then its top sits at y 84.
    for (int row = 63; row >= 0; --row)
    {
        const auto before = f.list.scrollOffset;
        const bool wasInView = rowTop (f.list, row) >= 84;
        f.list.ensureRowVisible (row);

        if (wasInView)
            EXPECT_EQ (f.list.scrollOffset, before) << row;
        else
            EXPECT_EQ (rowTop (f.list, row), 84) << row;
    }

    EXPECT_EQ (f.list.scrollOffset, 0);

    // Rows that don't exist leave the offset alone.
    f.list.scrollOffset = 100;
    f.list.ensureRowVisible (-1);
    f.list.ensureRowVisible (64);
    EXPECT_EQ (f.list.scrollOffset, 100);
}

TEST (BrowserPresetList, HoverMarksTheRowAndItsAuditionBox)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());

    f.list.mouseMove (mouseAt (f.list, 100, rowTop (f.list, 2) + 10));
    EXPECT_EQ (f.list.hoverRow, 2);
    EXPECT_EQ (f.list.auditionHoverRow, -1);

    f.list.mouseMove (mouseAt (f.list, 520, rowTop (f.list, 2) + 30));
    EXPECT_EQ (f.list.hoverRow, 2);
    EXPECT_EQ (f.list.auditionHoverRow, 2);

    f.list.mouseMove (mouseAt (f.list, 10, rowTop (f.list, 2) + 30));
    EXPECT_EQ (f.list.hoverRow, -1);
    EXPECT_EQ (f.list.auditionHoverRow, -1);

    f.list.mouseMove (mouseAt (f.list, 520, rowTop (f.list, 3) + 30));
    f.list.mouseExit (mouseAt (f.list, 700, 0));
    EXPECT_EQ (f.list.hoverRow, -1);
    EXPECT_EQ (f.list.auditionHoverRow, -1);
    EXPECT_TRUE (f.selected.empty() && f.auditioned.empty());
}

TEST (BrowserPresetList, EmptyListSaysSoAndHasNoRows)
{
    FilledList f ({});

    for (int y = 0; y < 680; y += 7)
        for (int x = 0; x < 600; x += 13)
            ASSERT_EQ (f.list.rowAt ({ x, y }), -1) << x << ", " << y;

    f.list.mouseDown (mouseAt (f.list, 300, 120));
    f.list.mouseMove (mouseAt (f.list, 300, 120));
    EXPECT_EQ (f.list.selectedRow, -1);
    EXPECT_EQ (f.list.hoverRow, -1);
    EXPECT_TRUE (f.selected.empty());

    const auto image = paintedAlone (f.list);
    EXPECT_TRUE (areaShowsText (image, { 0, 108, 600, 572 }, theme::background, "No presets match the search.",
                                FontRole::body, theme::textDim, juce::Justification::centredTop, false));
    EXPECT_TRUE (pixelIs (image, 300, 68, theme::hairline));
    saveSnapshot (f.list.createComponentSnapshot ({ 0, 0, 600, 200 }, true, 2.0f), "browser-list-empty-2x");
}

TEST (BrowserPresetList, RowsShowNumberNameDescriptionBadgeAndAuditionState)
{
    const auto catalogue = craftedTwelve();
    FilledList f (catalogue.allEntries());
    f.list.selectedRow = 0;
    f.list.hoverRow = 1;
    f.list.auditionRow = 2;
    f.list.auditionHoverRow = 3;

    const auto image = paintedAlone (f.list);
    saveSnapshot (image, "browser-list-states");

    const auto selectedFill = theme::background.overlaidWith (theme::accentGlow);
    const auto hoveredFill = theme::background.overlaidWith (theme::hoverWash);

    // Selected row: lime glow inside a deep-lime frame; hovered row: the white wash.
    EXPECT_TRUE (pixelIs (image, 30, 90, selectedFill));
    for (const auto& frame : { juce::Point<int> (24, 100), juce::Point<int> (575, 100), juce::Point<int> (300, 84),
                               juce::Point<int> (300, 149) })
        EXPECT_TRUE (pixelIs (image, frame.x, frame.y, theme::accentDeep)) << frame.toString();
    EXPECT_TRUE (pixelIs (image, 30, 150 + 5, hoveredFill));
    EXPECT_TRUE (pixelIs (image, 30, 84 + 66 * 4 + 5, theme::background));

    struct RowText
    {
        int row;
        juce::Colour fill;
        const char* number;
        const char* name;
        juce::Colour nameColour;
    };

    const RowText rows[] = {
        { 0, selectedFill, "01", "preset 1", theme::textBright },
        { 1, hoveredFill, "02", "preset 2", theme::text }, // not embedded: the plain text colour
        { 4, theme::background, "05", "preset 5", theme::textBright },
        { 8, theme::background, "09", "preset 9", theme::textBright },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto t = rowTop (f.list, r.row);
        EXPECT_TRUE (areaShowsText (image, { 40, t + 25, 24, 15 }, r.fill, r.number, FontRole::label, theme::textDim,
                                    juce::Justification::centredLeft, false));
        // Compared left of the badge, which overlaps the ends of both text boxes.
        EXPECT_TRUE (areaShowsText (image, { 72, t + 16, 340, 18 }, { 72, t + 16, 363, 18 }, r.fill, r.name,
                                    FontRole::body, r.nameColour, juce::Justification::centredLeft));
        EXPECT_TRUE (areaShowsText (image, { 72, t + 34, 340, 16 }, { 72, t + 34, 363, 16 }, r.fill,
                                    juce::String ("description of ") + r.name, FontRole::bodySmall, theme::textDim,
                                    juce::Justification::centredLeft));
    }

    // The flagship badge: a lime frame round "FLAGSHIP", on the first row only.
    EXPECT_TRUE (pixelIs (image, 419, 84 + 33, theme::accent));
    EXPECT_TRUE (pixelIs (image, 481, 84 + 33, theme::accent));
    EXPECT_TRUE (areaShowsText (image, { 421, 84 + 25, 59, 16 }, { 419, 84 + 23, 63, 20 }, selectedFill, "FLAGSHIP",
                                FontRole::label, theme::accent, juce::Justification::centred, false));
    EXPECT_FALSE (anyInk (image, { 419, 150 + 23, 63, 20 }, hoveredFill));

    // The AUDITION box in its three states: marked, hovered, plain.
    struct Box
    {
        int row;
        juce::Colour rowFill, fill, outline, label;
    };

    const Box boxes[] = {
        { 2, theme::background, theme::background.overlaidWith (theme::accent.withAlpha ((juce::uint8) 0x2E)),
          theme::accent, theme::accent },
        { 3, theme::background, juce::Colour (0xFF2E3438),
          juce::Colour (0xFF2E3438).overlaidWith (theme::accent.withAlpha ((juce::uint8) 0x66)), theme::textBright },
        { 4, theme::background, theme::surface, theme::hairline, theme::text },
        { 0, selectedFill, theme::surface, theme::hairline, theme::text },
    };

    for (const auto& b : boxes)
    {
        SCOPED_TRACE (b.row);
        const auto top = rowTop (f.list, b.row) + 20;
        EXPECT_TRUE (pixelIs (image, 502, top + 3, b.fill));
        EXPECT_TRUE (pixelIs (image, 498, top + 12, b.outline));
        EXPECT_TRUE (pixelIs (image, 569, top + 12, b.outline));
        EXPECT_TRUE (pixelIs (image, 530, top, b.outline));
        EXPECT_TRUE (pixelIs (image, 497, top + 12, b.rowFill));
        EXPECT_TRUE (areaShowsText (image, { 500, top + 2, 68, 21 }, { 498, top, 72, 25 }, b.fill, "AUDITION",
                                    FontRole::label, b.label, juce::Justification::centred, false));
    }

    // Row 8 starts above the bottom margin and is painted whole; row 9 starts in it.
    EXPECT_TRUE (anyInk (image, { 24, rowTop (f.list, 8) + 16, 400, 18 }, theme::background));
    EXPECT_TRUE (pixelIs (image, 498, rowTop (f.list, 8) + 32, theme::hairline));
    f.list.selectedRow = 9;
    EXPECT_FALSE (anyInk (paintedAlone (f.list), { 0, 678, 600, 2 }, theme::background));
}

TEST (BrowserPresetList, RowsAreNumberedByDisplayPositionAndCutOnlyAtTheBandEdges)
{
    const Catalogue catalogue;
    auto reversed = catalogue.allEntries();
    std::reverse (reversed.begin(), reversed.end());
    FilledList f (reversed);

    // The first row reads 01 whatever its catalogue position.
    const auto first = paintedAlone (f.list);
    EXPECT_TRUE (areaShowsText (first, { 40, 84 + 25, 24, 15 }, theme::background.overlaidWith (theme::accentGlow), "01",
                                FontRole::label, theme::textDim, juce::Justification::centredLeft, false));
    EXPECT_TRUE (areaShowsText (first, { 72, 84 + 16, 363, 18 }, theme::background.overlaidWith (theme::accentGlow),
                                reversed[0]->displayName, FontRole::body, theme::textBright, juce::Justification::centredLeft));

    // Scrolled by 40 px the first row still paints whole, up into the top bar's band.
    f.list.scrollOffset = 40;
    EXPECT_TRUE (pixelIs (paintedAlone (f.list), 30, 84 - 40 + 2, theme::background.overlaidWith (theme::accentGlow)));

    // Scrolled by a full row it lies wholly above y 84 and is left out, selected or not.
    f.list.scrollOffset = 66;
    const auto scrolled = paintedAlone (f.list);
    EXPECT_FALSE (anyInk (scrolled, { 0, 0, 600, 68 }, theme::background));
    EXPECT_TRUE (areaShowsText (scrolled, { 40, 84 + 25, 24, 15 }, theme::background, "02", FontRole::label,
                                theme::textDim, juce::Justification::centredLeft, false));

    // A shorter list paints rows starting above height - 32 only.
    FilledList shortList (reversed, 300);
    shortList.list.selectedRow = 3; // starts at 282, inside the bottom margin
    const auto cut = paintedAlone (shortList.list);
    EXPECT_TRUE (anyInk (cut, { 72, 216 + 16, 363, 18 }, theme::background));
    EXPECT_TRUE (pixelIs (cut, 300, 290, theme::background));
}

TEST (BrowserPresetList, SearchBoxReportsItsWholeTextAndTheSortButtonItsClicks)
{
    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());
    auto& search = *f.list.searchEditor;

    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (24, 32, 455, 36));
    EXPECT_EQ (f.list.sortButton->getBounds(), juce::Rectangle<int> (487, 32, 89, 36));
    EXPECT_EQ (search.getName(), juce::String());
    EXPECT_EQ (search.getPasswordCharacter(), 0);
    EXPECT_EQ (search.getTextToShowWhenEmpty(), utf8 ("search presets\xe2\x80\xa6"));
    EXPECT_EQ (search.getLeftIndent(), 12);
    EXPECT_EQ (search.getTopIndent(), 8);
    EXPECT_EQ (describeFont (search.getFont()), describeFont (makeFont (fontSpecFor (FontRole::body))));
    EXPECT_EQ (search.findColour (juce::TextEditor::backgroundColourId), theme::panel);
    EXPECT_EQ (search.findColour (juce::TextEditor::outlineColourId), theme::hairline);
    EXPECT_EQ (search.findColour (juce::TextEditor::focusedOutlineColourId), theme::accent);
    EXPECT_EQ (search.findColour (juce::CaretComponent::caretColourId), theme::accent);
    EXPECT_EQ (search.findColour (juce::TextEditor::textColourId), theme::textBright);
    EXPECT_EQ (search.findColour (juce::TextEditor::highlightedTextColourId), theme::textBright);
    EXPECT_EQ (search.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x4CC8F500));

    // Typed keys: each change reports the box's whole text.
    for (auto c : { 'R', 'e', 'e' })
    {
        search.keyPressed (juce::KeyPress (c, 0, static_cast<juce::juce_wchar> (c)));
        ASSERT_TRUE (dispatchUntil ([&] { return f.searches.size() > 0 && f.searches.strings.getLast() == search.getText(); }));
    }

    search.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    ASSERT_TRUE (dispatchUntil ([&] { return f.searches.size() == 4; }));
    EXPECT_EQ (f.searches, juce::StringArray ({ "R", "Re", "Ree", "Re" }));

    // The sort button reports clicks and shows whatever label the browser gives it;
    // its accessible title stays the one it was made with.
    EXPECT_EQ (f.list.sortButton->getButtonText(), sortAlphabeticalText);
    f.list.sortButton->triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return f.sortClicks == 1; }));
    f.list.setSortLabel (sortRecentText);
    EXPECT_EQ (f.list.sortButton->getButtonText(), sortRecentText);
    EXPECT_EQ (f.list.sortButton->getTitle(), sortAlphabeticalText);
    EXPECT_TRUE (f.list.sortButton->getWantsKeyboardFocus());

    // Without listeners nothing is called and nothing breaks.
    f.list.onSearchChanged = nullptr;
    f.list.onSortToggled = nullptr;
    search.setText ("x");
    f.list.sortButton->triggerClick();
    dispatchUntil ([] { return false; }, 50);
    EXPECT_EQ (f.sortClicks, 1);
}

TEST (BrowserPresetList, SortButtonIsAFramedCardWithItsTextInCapitals)
{
    struct Case
    {
        bool highlighted, enabled;
        juce::Colour fill, text;
    };

    const Case cases[] = {
        { false, true, theme::surface, theme::text },
        { true, true, theme::surface.overlaidWith (theme::hoverWash), theme::textBright },
        { false, false, theme::surface.overlaidWith (theme::shadowStrong), theme::textMuted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlighted ? "highlighted" : "") + (c.enabled ? "" : "disabled"));
        HairBorderButton button (utf8 ("sort \xc2\xb7 a\xe2\x86\x92z"));
        button.setBounds (0, 0, 89, 36);
        button.setEnabled (c.enabled);

        auto image = blankImage (89, 36);
        {
            juce::Graphics g (image);
            button.paintButton (g, c.highlighted, false);
        }

        EXPECT_TRUE (pixelIs (image, 3, 3, c.fill));
        EXPECT_TRUE (pixelIs (image, 0, 18, c.enabled ? theme::hairline
                                                      : c.fill.overlaidWith (theme::hairline.withAlpha ((juce::uint8) 0x47))));
        EXPECT_TRUE (areaShowsText (image, { 2, 2, 85, 32 }, { 0, 0, 89, 36 }, c.fill, sortAlphabeticalText,
                                    FontRole::label, c.text, juce::Justification::centred));
    }
}

TEST (BrowserPresetList, SnapshotOfTheShippedBankInNameOrder)
{
    const Catalogue catalogue;
    auto sorted = catalogue.allEntries();
    std::stable_sort (sorted.begin(), sorted.end(), [] (const PresetEntry* a, const PresetEntry* b)
                      { return a->displayName.compareNatural (b->displayName, false) < 0; });

    LookAndFeel lookAndFeel;
    FilledList f (sorted);
    f.list.setLookAndFeel (&lookAndFeel);
    f.list.hoverRow = 1;
    f.list.auditionRow = 2;
    f.list.auditionHoverRow = 3;

    saveSnapshot (f.list.createComponentSnapshot (f.list.getLocalBounds(), true, 1.0f), "browser-list");
    saveSnapshot (f.list.createComponentSnapshot ({ 0, 0, 600, 300 }, true, 2.0f), "browser-list-top-2x");

    for (int row = 0; row <= 20; ++row)
        f.list.ensureRowVisible (row);

    f.list.selectedRow = 20;
    f.list.setSortLabel (sortRecentText);
    saveSnapshot (f.list.createComponentSnapshot (f.list.getLocalBounds(), true, 1.0f), "browser-list-scrolled");

    // The search box shows its placeholder in the dim colour.
    const auto top = f.list.createComponentSnapshot ({ 24, 32, 455, 36 });
    EXPECT_GT (channelDistance (strongestInk (top, { 12, 8, 120, 20 }, theme::panel), theme::panel), 40);
    f.list.setLookAndFeel (nullptr);
}

// The wheel as the desktop delivers it to a list shown in a window of its own. A
// notch of a mouse wheel is 50/256 of JUCE's wheel unit on Linux.
struct WheeledList : public FilledList
{
    using FilledList::FilledList;

    WheeledList (const WheeledList&) = delete;
    ~WheeledList() { list.removeFromDesktop(); }

    bool show()
    {
        list.addToDesktop (0);
        list.setVisible (true);
        return list.getPeer() != nullptr;
    }

    void wheel (float deltaY, bool smooth = false, juce::Point<int> at = { 300, 300 })
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = smooth;
        details.isInertial = false;
        time += 20;
        list.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), time, details);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

constexpr float wheelNotch = 50.0f / 256.0f;

TEST (BrowserPresetList, TheWheelScrollsTheRowsBetweenTheFirstAndTheLast)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    const Catalogue catalogue;
    WheeledList f (catalogue.allEntries());
    ASSERT_TRUE (f.show());

    // Wheel up at the top: nothing moves.
    f.wheel (wheelNotch);
    EXPECT_EQ (f.list.scrollOffset, 0);

    // One notch down moves the rows by more than one and less than two rows.
    f.wheel (-wheelNotch);
    const auto notch = f.list.scrollOffset;
    EXPECT_GT (notch, 66);
    EXPECT_LT (notch, 132);

    // A trackpad's many small steps add up to the same distance.
    f.wheel (wheelNotch);
    EXPECT_EQ (f.list.scrollOffset, 0);
    for (int i = 0; i < 40; ++i)
        f.wheel (-wheelNotch / 40.0f, true);
    EXPECT_NEAR (f.list.scrollOffset, notch, 1);

    // Far down, the last row stops with its bottom at the edge of the band (y 648) and
    // stays there; a notch up from there moves at once.
    for (int i = 0; i < 100; ++i)
        f.wheel (-wheelNotch);
    EXPECT_EQ (f.list.scrollOffset, 66 * 64 - 564);
    EXPECT_EQ (f.list.rowAt ({ 300, 647 }), 63);

    const auto atTheEnd = paintedAlone (f.list);
    EXPECT_TRUE (areaShowsText (atTheEnd, { 40, 648 - 66 + 25, 24, 15 }, theme::background, "64", FontRole::label,
                                theme::textDim, juce::Justification::centredLeft, false));
    EXPECT_TRUE (pixelIs (atTheEnd, 300, 660, theme::background)) << "nothing below the last row";
    saveSnapshot (atTheEnd, "browser-list-wheeled-to-the-end");

    f.wheel (wheelNotch);
    EXPECT_EQ (f.list.scrollOffset, 66 * 64 - 564 - notch);

    // And back to the top, where the first row reads 01 again.
    for (int i = 0; i < 100; ++i)
        f.wheel (wheelNotch);
    EXPECT_EQ (f.list.scrollOffset, 0);
    EXPECT_TRUE (areaShowsText (paintedAlone (f.list), { 40, 84 + 25, 24, 15 },
                                theme::background.overlaidWith (theme::accentGlow), "01", FontRole::label, theme::textDim,
                                juce::Justification::centredLeft, false));
    EXPECT_TRUE (f.selected.empty() && f.loaded.empty() && f.auditioned.empty()) << "scrolling chooses nothing";
}

TEST (BrowserPresetList, TheWheelMovesTheHoverWithTheRowsAndLeavesAShortListAlone)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    const Catalogue catalogue;
    WheeledList f (catalogue.allEntries());
    ASSERT_TRUE (f.show());

    const juce::Point<int> mouse { 300, 84 + 66 * 3 + 10 };
    f.list.mouseMove (mouseAt (f.list, mouse.x, mouse.y));
    ASSERT_EQ (f.list.hoverRow, 3);
    f.wheel (-wheelNotch, false, mouse);
    EXPECT_EQ (f.list.hoverRow, f.list.rowAt (mouse));
    EXPECT_GT (f.list.hoverRow, 3);

    // Eight rows fit in a 680 px list: there is nothing to scroll.
    const auto twelve = craftedTwelve();
    auto firstEight = twelve.allEntries();
    firstEight.resize (8);
    WheeledList fits (firstEight);
    ASSERT_TRUE (fits.show());
    fits.wheel (-wheelNotch * 5);
    EXPECT_EQ (fits.list.scrollOffset, 0);
}

TEST (BrowserPresetList, PointingHandOverRowsIncludingTheAuditionBox)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    const Catalogue catalogue;
    FilledList f (catalogue.allEntries());
    f.list.addToDesktop (0);
    f.list.setVisible (true);

    struct Case
    {
        int x, y;
        bool overRow;
    };

    const Case cases[] = { { 100, 100, true }, { 530, 116, true }, { 10, 100, false }, { 300, 76, false }, { 590, 300, false } };

    for (const auto& c : cases)
    {
        const auto onScreen = f.list.localPointToGlobal (juce::Point<int> (c.x, c.y));
        juce::Desktop::setMousePosition (onScreen);
        ASSERT_TRUE (dispatchUntil ([&] { return juce::Desktop::getMousePosition() == onScreen; })) << c.x << ", " << c.y;

        const auto expected = c.overRow ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
        EXPECT_TRUE (f.list.getMouseCursor() == juce::MouseCursor (expected)) << c.x << ", " << c.y;
    }

    f.list.removeFromDesktop();
}
