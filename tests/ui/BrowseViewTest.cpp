#include <gtest/gtest.h>

#include "BrowserPanesSupport.h"
#include "presets/Catalogue.h"
#include "processor/PluginProcessor.h"
#include "support/StoredSetting.h"
#include "ui/LookAndFeel.h"
#include "ui/SettingsFile.h"
#include "ui/views/BrowseView.h"
#include "ui/widgets/DetailPanel.h"
#include "ui/widgets/PresetList.h"
#include "ui/widgets/Sidebar.h"

#include <optional>
#include <string>
#include <vector>

using vestrel::testing::storedSetting;
using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::testing::browser;
using vestrel::presets::Catalogue;
using vestrel::presets::PresetEntry;
using vestrel::ui::views::BrowseView;
using vestrel::ui::widgets::DetailPanel;
using vestrel::ui::widgets::PresetList;
using vestrel::ui::widgets::Sidebar;

namespace
{
const juce::String sortAlphabeticalText = utf8 ("SORT \xc2\xb7 A\xe2\x86\x92Z");
const juce::String sortRecentText = utf8 ("SORT \xc2\xb7 RECENT");

// Where the columns sit on the page.
constexpr int listLeft = 220;
constexpr int detailLeft = 820;

using Events = std::vector<std::string>;

// A page as the editor sets it up, over a real processor, with what it reports
// recorded in order and the three columns at hand. The columns' callbacks are
// wrapped (the page's wiring still runs) so a test can wait for a click that JUCE
// delivers asynchronously.
struct OpenBrowser
{
    explicit OpenBrowser (const Catalogue& catalogueToUse) : catalogue (catalogueToUse), view (processor, catalogue)
    {
        view.setLookAndFeel (&lookAndFeel);
        view.setBounds (0, 0, 1100, 680);
        view.onClose = [this] { events.push_back ("close"); };
        view.onPresetChosen = [this] (juce::String file) { events.push_back ("chosen " + file.toStdString()); };

        auto* impl = view.getChildComponent (0);
        sidebar = dynamic_cast<Sidebar*> (impl->getChildComponent (0));
        list = dynamic_cast<PresetList*> (impl->getChildComponent (1));
        detail = dynamic_cast<DetailPanel*> (impl->getChildComponent (2));

        countCalls (list->onSearchChanged, searchChanges);
        countCalls (list->onSortToggled, sortClicks);
        countCalls (detail->onLoad, loadClicks);
        countCalls (detail->onFavouriteToggled, starClicks);
    }

    ~OpenBrowser() { view.setLookAndFeel (nullptr); }

    template <typename... Args>
    static void countCalls (std::function<void (Args...)>& callback, int& counter)
    {
        callback = [original = callback, &counter] (Args... args)
        {
            original (args...);
            ++counter;
        };
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;

        for (const auto* entry : list->entries)
            names.add (entry->displayName);

        return names;
    }

    juce::String detailName() const { return detail->entry != nullptr ? detail->entry->displayName : "(none)"; }

    void clickCategory (int row) { sidebar->mouseDown (mouseAt (*sidebar, sidebar->rowBounds (row).getCentre().toFloat())); }
    void clickRow (int row) { list->mouseDown (mouseAt (*list, 200, list->rowBounds (row).getCentreY())); }
    void clickAudition (int row) { list->mouseDown (mouseAt (*list, list->auditionBounds (row).getCentre().toFloat())); }

    // As JUCE delivers a double click: two downs, then the double click.
    void doubleClickRow (int row)
    {
        const auto y = list->rowBounds (row).getCentreY();
        list->mouseDown (mouseAt (*list, 200, y, 1));
        list->mouseDown (mouseAt (*list, 200, y, 2));
        list->mouseDoubleClick (mouseAt (*list, 200, y, 2));
    }

    // The whole text of the search box replaced, as a paste would.
    void search (const juce::String& text)
    {
        const auto before = searchChanges;
        list->searchEditor->setText (text, true);
        ASSERT_TRUE (dispatchUntil ([&] { return searchChanges > before; })) << text;
    }

    static void click (juce::Button& button, const int& counter)
    {
        const auto before = counter;
        button.triggerClick();
        ASSERT_TRUE (dispatchUntil ([&] { return counter > before; }));
        // A clicked button shows itself pressed until it has been painted once and its
        // timer has run; let it settle so later pictures don't depend on timing.
        ASSERT_TRUE (dispatchUntil (
            [&]
            {
                button.createComponentSnapshot (button.getLocalBounds());
                return button.getState() == juce::Button::buttonNormal;
            }));
    }

    void clickSort() { click (*list->sortButton, sortClicks); }
    void clickLoad() { click (*detail->loadButton, loadClicks); }
    void clickStar() { click (*detail->starButton, starClicks); }

    bool press (const juce::KeyPress& key) { return view.keyPressed (key); }

    int rowOf (const juce::String& name) const { return shownNames().indexOf (name); }

    juce::Image picture() { return view.createComponentSnapshot (view.getLocalBounds()); }

    const Catalogue& catalogue;
    LookAndFeel lookAndFeel;
    VestrelAudioProcessor processor;
    BrowseView view;
    Sidebar* sidebar = nullptr;
    PresetList* list = nullptr;
    DetailPanel* detail = nullptr;
    Events events;
    int searchChanges = 0, sortClicks = 0, loadClicks = 0, starClicks = 0;
};

// Every display name of the catalogue, in catalogue order.
juce::StringArray catalogueNames (const Catalogue& catalogue)
{
    juce::StringArray names;

    for (const auto* entry : catalogue.allEntries())
        names.add (entry->displayName);

    return names;
}

// The shipped names in the order a reader expects, written out rather than
// computed the way the page does.
const juce::StringArray shippedNamesAToZ {
    "acid runner",    "clean ribbon",  "clipped chirp", "clipped clav",   "concrete edge", "constant beat",
    "diode weight",   "distant choir", "drift engine",  "drop stone",     "dry punch",     "folded horn",
    "folded plank",   "foundation sine", "frozen wire", "glass cry",      "glass reese",   "glass tine",
    "glide floor",    "hollow bell",   "hollow cut",    "hollow drift",   "init clean",    "init reese",
    "init shape",     "init sub",      "iron split",    "knock root",     "ladder throat", "lift shaft",
    "liquid notch",   "low air",       "low grit",      "metal tick",     "murk line",     "nasal block",
    "noise body",     "octave shadow", "pink vestrel",  "pressure bloom", "pressure dust", "pressure fold",
    "pulse well",     "reed line",     "resonant scream", "rising growl", "root kick",     "rubber stab",
    "rubber void",    "soft mallet",   "sonar ping",    "square bite",    "squelch knot",  "steady roller",
    "sweep flare",    "sweep range",   "sweep shove",   "thin whistle",   "tide bed",      "vowel bend",
    "warm hollow",    "wide crawl",    "wood grain",    "wood key",
};

// Whether the processor holds every value the factory file lists (after the
// parameter's own snapping), with the first few mismatches named.
::testing::AssertionResult holdsPreset (VestrelAudioProcessor& processor, const juce::String& presetFile)
{
    const auto xml = vestrel::presets::loadFactoryPresetXml (presetFile);

    if (xml == nullptr)
        return ::testing::AssertionFailure() << presetFile << " did not parse";

    int compared = 0;
    juce::StringArray mismatches;

    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
            processor.apvts.getParameter (param->getStringAttribute ("id")));

        if (parameter == nullptr)
            continue;

        const auto listed = static_cast<float> (param->getDoubleAttribute ("value"));
        const auto expected = parameter->convertFrom0to1 (parameter->convertTo0to1 (listed));
        const auto actual = parameter->convertFrom0to1 (parameter->getValue());
        const auto tolerance = 1.0e-5f * juce::jmax (1.0f, parameter->getNormalisableRange().getRange().getLength());
        ++compared;

        if (std::abs (actual - expected) > tolerance)
            mismatches.add (parameter->getParameterID() + " " + juce::String (actual) + " instead of " + juce::String (expected));
    }

    if (compared < 60)
        return ::testing::AssertionFailure() << presetFile << " lists only " << compared << " known parameters";

    if (mismatches.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << mismatches.size() << " of " << compared << " values of " << presetFile
                                         << " differ: " << mismatches.joinIntoString (", ", 0, 4);
}

juce::String stateOf (VestrelAudioProcessor& processor) { return processor.copyStateXml()->toString(); }

bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// A small bank over real preset files: names that need the natural order, one entry
// whose file isn't embedded and one whose embedded data isn't XML at all.
Catalogue craftedBank()
{
    return Catalogue::fromManifestText (manifest (
        category ("id=\"pads\" name=\"PADS\"",
                  preset ("xml=\"tide_bed.xml\" displayName=\"pad 10\" flagship=\"false\"")
                      + preset ("xml=\"murk_line.xml\" displayName=\"Pad 9\" flagship=\"false\"")
                      + preset ("xml=\"missing_file.xml\" displayName=\"gone\" flagship=\"false\"",
                                "<description>its file was never embedded</description>")
                      + preset ("xml=\"InterRegular.otf\" displayName=\"not xml\" flagship=\"false\"")
                      + preset ("xml=\"init_sub.xml\" displayName=\"pad 9\" flagship=\"false\"")
                      + preset ("xml=\"glass_cry.xml\" displayName=\"PAD 1\" flagship=\"false\""))));
}
} // namespace

//==============================================================================
TEST (BrowseView, OpensOnAllInNameOrderWithTheFirstPresetShown)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    // One child holding the three columns at their fixed places, whatever the page's size.
    ASSERT_EQ (b.view.getNumChildComponents(), 1);
    EXPECT_TRUE (b.view.getWantsKeyboardFocus());
    ASSERT_TRUE (b.sidebar != nullptr && b.list != nullptr && b.detail != nullptr);

    for (const auto size : { juce::Rectangle<int> (0, 0, 1100, 680), juce::Rectangle<int> (0, 0, 700, 400) })
    {
        b.view.setBounds (size);
        EXPECT_EQ (b.view.getChildComponent (0)->getBounds(), size);
        EXPECT_EQ (b.sidebar->getBounds(), juce::Rectangle<int> (0, 0, 220, 680));
        EXPECT_EQ (b.list->getBounds(), juce::Rectangle<int> (220, 0, 600, 680));
        EXPECT_EQ (b.detail->getBounds(), juce::Rectangle<int> (820, 0, 280, 680));
    }

    b.view.setBounds (0, 0, 1100, 680);

    EXPECT_EQ (b.sidebar->rows.size(), 12u);
    EXPECT_EQ (b.sidebar->selectedRow, 0);
    EXPECT_EQ (b.list->sortButton->getButtonText(), sortAlphabeticalText);
    EXPECT_EQ (b.shownNames(), shippedNamesAToZ);
    EXPECT_EQ (b.list->selectedRow, 0);
    EXPECT_EQ (b.list->auditionRow, -1);
    EXPECT_EQ (b.detailName(), "acid runner");
    EXPECT_EQ (b.detail->categoryName, utf8 ("BASS \xc2\xb7 RESONANT"));
    EXPECT_FALSE (b.detail->starButton->getToggleState());

    // What the user sees: ALL marked in the sidebar, the first row selected, and the
    // detail column's title and flagship category line.
    const auto picture = b.picture();
    saveSnapshot (picture, "browse-view-opened");
    EXPECT_TRUE (pixelIs (picture, 25, 100, theme::accentDeep));
    EXPECT_TRUE (pixelIs (picture, 100, 84 + 35 + 17, theme::background)); // the INIT row, unselected
    EXPECT_TRUE (pixelIs (picture, listLeft + 30, 90, composite (theme::background, { theme::accentGlow })));
    EXPECT_TRUE (pixelIs (picture, listLeft + 30, 90 + 66, theme::background));
    EXPECT_TRUE (areaShowsText (picture, { listLeft + 72, 84 + 16, 340, 18 }, { listLeft + 72, 84 + 16, 363, 18 },
                                composite (theme::background, { theme::accentGlow }), "acid runner", FontRole::body,
                                theme::textBright, juce::Justification::centredLeft));
    EXPECT_TRUE (areaShowsText (picture, { detailLeft + 24, 64, 232, 34 }, theme::background, "acid runner",
                                FontRole::display, theme::textBright, juce::Justification::centredLeft));
    EXPECT_TRUE (areaShowsText (picture, { detailLeft + 24, 32, 232, 13 }, theme::background,
                                utf8 ("FLAGSHIP \xc2\xb7 BASS \xc2\xb7 RESONANT"), FontRole::label, theme::accent,
                                juce::Justification::centredLeft));
}

TEST (BrowseView, CategoryPicksTheListAndStartsItAtTheTop)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    // Far down ALL first, so the list is scrolled.
    for (int i = 0; i < 40; ++i)
        b.press (juce::KeyPress (juce::KeyPress::downKey));

    ASSERT_GT (b.list->scrollOffset, 0);
    b.clickAudition (41);
    ASSERT_EQ (b.list->auditionRow, 41);

    // Each category lists exactly its own presets, in name order, from the first row.
    for (int row = 1; row < static_cast<int> (b.sidebar->rows.size()); ++row)
    {
        const auto& category = catalogue.categories[static_cast<size_t> (row - 1)];
        SCOPED_TRACE (category.name);
        b.clickCategory (row);

        EXPECT_EQ (b.sidebar->selectedRow, row);
        juce::StringArray expected;

        for (const auto& entry : category.presets)
            expected.add (entry.displayName);

        juce::StringArray shown = b.shownNames();
        EXPECT_EQ (shown.size(), expected.size());

        for (const auto& name : expected)
            EXPECT_TRUE (shown.contains (name)) << name;

        for (int i = 1; i < shown.size(); ++i)
            EXPECT_LT (shown[i - 1].compareNatural (shown[i]), 0) << shown[i - 1] << " before " << shown[i];

        EXPECT_EQ (b.list->selectedRow, 0);
        EXPECT_EQ (b.list->scrollOffset, 0);
        EXPECT_EQ (b.list->auditionRow, -1);
        EXPECT_EQ (b.detailName(), shown[0]);
        EXPECT_EQ (b.detail->categoryName, category.name);
    }

    // Back to ALL: all 64 again.
    b.clickCategory (0);
    EXPECT_EQ (b.shownNames(), shippedNamesAToZ);
}

TEST (BrowseView, SearchMatchesTheNameOrElseTheDescriptionIgnoringCaseAndBlanks)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    // Two names hold "reese"; four more presets say it in their description.
    const juce::StringArray reese { "constant beat", "diode weight", "glass reese", "init reese", "iron split", "murk line" };

    struct Case
    {
        const char* typed;
        juce::StringArray shown;
    };

    const Case cases[] = {
        { "  REESE ", reese },
        { "reese", reese },
        { "\tReEsE\n", reese },
        { "neutral starting", { "init clean" } },                  // description only
        { "bass", { "concrete edge", "wood grain" } },             // "mid bass" in descriptions; category names aren't searched
        { "wheel top", {} },                                       // a signature value of "murk line"
        { "murk_line", {} },                                       // a file name
        { "flagship", {} },
        { "   ", shippedNamesAToZ },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        b.search ("something else");
        b.search (c.typed);
        EXPECT_EQ (b.shownNames(), c.shown);
        EXPECT_EQ (b.list->selectedRow, c.shown.isEmpty() ? -1 : 0);
        EXPECT_EQ (b.detailName(), c.shown.isEmpty() ? juce::String ("(none)") : c.shown[0]);
    }

    // Search works within the chosen category.
    b.clickCategory (2); // BASS · REESE
    b.search ("Reese");
    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "constant beat", "diode weight", "glass reese", "iron split", "murk line" }));

    // Typed key by key, each keystroke narrows the list at once.
    b.clickCategory (0);
    b.list->searchEditor->setText ({}, true);
    ASSERT_TRUE (dispatchUntil ([&] { return b.list->entries.size() == 64; }));
    std::vector<size_t> sizes;

    for (const auto c : juce::String ("glass"))
    {
        const auto before = b.searchChanges;
        b.list->searchEditor->keyPressed (juce::KeyPress (static_cast<int> (c), 0, c));
        ASSERT_TRUE (dispatchUntil ([&] { return b.searchChanges > before; }));
        sizes.push_back (b.list->entries.size());
    }

    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "glass cry", "glass reese", "glass tine" }));
    EXPECT_TRUE (std::is_sorted (sizes.rbegin(), sizes.rend())) << "the list only narrows as letters are added";
}

TEST (BrowseView, ANameNobodyHasLeavesNothingSelected)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);
    b.search ("zzz");

    EXPECT_TRUE (b.list->entries.empty());
    EXPECT_EQ (b.list->selectedRow, -1);
    EXPECT_EQ (b.detail->entry, nullptr);

    const auto picture = b.picture();
    saveSnapshot (picture, "browse-view-no-match");
    EXPECT_TRUE (areaShowsText (picture, { listLeft, 108, 600, 40 }, theme::background, "No presets match the search.",
                                FontRole::body, theme::textDim, juce::Justification::centredTop, false));
    EXPECT_TRUE (areaShowsText (picture, { detailLeft, 320, 280, 40 }, { detailLeft, 0, 280, 680 }, theme::background,
                                "NO SELECTION", FontRole::label, theme::textDim, juce::Justification::centred, false));

    // Neither the arrows, Return, LOAD nor the star do anything with no row, and LOAD
    // and the star say so: they are off.
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (b.detail->loadButton->isEnabled());
    EXPECT_FALSE (b.detail->starButton->isEnabled());
    b.detail->loadButton->triggerClick();
    b.detail->starButton->triggerClick();
    dispatchUntil ([] { return false; }, 50);
    EXPECT_EQ (b.loadClicks + b.starClicks, 0);
    EXPECT_EQ (b.list->selectedRow, -1);
    EXPECT_TRUE (b.events.empty());
    EXPECT_FALSE (b.detail->starButton->getToggleState());
}

TEST (BrowseView, SortButtonSwitchesBetweenNameAndCatalogueOrder)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    b.press (juce::KeyPress (juce::KeyPress::downKey));
    b.press (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_EQ (b.list->selectedRow, 2);

    b.clickSort();
    EXPECT_EQ (b.list->sortButton->getButtonText(), sortRecentText);
    EXPECT_EQ (b.shownNames(), catalogueNames (catalogue));
    EXPECT_EQ (b.shownNames()[0], "init clean");
    EXPECT_EQ (b.list->selectedRow, 0);
    EXPECT_EQ (b.detailName(), "init clean");

    // Catalogue order inside a category, and with a search on top.
    b.clickCategory (2);
    EXPECT_EQ (b.shownNames()[0], "murk line");
    b.search ("reese");
    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "murk line", "glass reese", "constant beat", "diode weight", "iron split" }));
    b.search ({});
    b.clickCategory (0);

    b.press (juce::KeyPress (juce::KeyPress::downKey));
    b.clickSort();
    EXPECT_EQ (b.list->sortButton->getButtonText(), sortAlphabeticalText);
    EXPECT_EQ (b.shownNames(), shippedNamesAToZ);
    EXPECT_EQ (b.list->selectedRow, 0);

    const auto picture = b.list->createComponentSnapshot ({ 487, 32, 89, 36 });
    EXPECT_TRUE (anyInk (picture, { 4, 4, 81, 28 }, theme::surface));
}

TEST (BrowseView, NameOrderComparesDigitsAsNumbersAndIgnoresCase)
{
    const auto bank = craftedBank();
    OpenBrowser b (bank);

    // "pad 9" and "Pad 9" compare equal; they keep their catalogue order.
    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "gone", "not xml", "PAD 1", "Pad 9", "pad 9", "pad 10" }));
    b.clickSort();
    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "pad 10", "Pad 9", "gone", "not xml", "pad 9", "PAD 1" }));
}

TEST (BrowseView, AuditionLoadsTheSoundButKeepsThePresetRecordAndThePage)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);
    b.processor.setPresetInfo ("init clean", "factory:init_clean.xml");
    ASSERT_FALSE (holdsPreset (b.processor, "murk_line.xml"));
    ASSERT_FALSE (b.processor.isPresetDirty());

    const auto murk = b.rowOf ("murk line");
    const auto glass = b.rowOf ("glass cry");
    b.clickAudition (murk);

    EXPECT_TRUE (holdsPreset (b.processor, "murk_line.xml"));
    EXPECT_EQ (b.processor.getPresetName(), "init clean");
    EXPECT_EQ (b.processor.getPresetSource(), "factory:init_clean.xml");
    EXPECT_TRUE (b.processor.isPresetDirty()) << "the sound is no longer the named preset's";
    EXPECT_TRUE (b.events.empty()) << "nothing chosen, the page stays open";
    EXPECT_EQ (b.list->auditionRow, murk);
    EXPECT_EQ (b.list->selectedRow, 0) << "an audition doesn't move the selection";
    EXPECT_EQ (b.detailName(), "acid runner");

    // Another row's box: its sound replaces the first.
    b.clickAudition (glass);
    EXPECT_TRUE (holdsPreset (b.processor, "glass_cry.xml"));
    EXPECT_EQ (b.list->auditionRow, glass);

    // The marked box again: the mark goes, the sound is loaded again.
    b.processor.apvts.getParameter ("filterCutoff")->setValueNotifyingHost (0.1f);
    ASSERT_FALSE (holdsPreset (b.processor, "glass_cry.xml"));
    b.clickAudition (glass);
    EXPECT_EQ (b.list->auditionRow, -1);
    EXPECT_TRUE (holdsPreset (b.processor, "glass_cry.xml"));
    EXPECT_EQ (b.processor.getPresetName(), "init clean");
    EXPECT_TRUE (b.events.empty());
}

TEST (BrowseView, LoadingReportsTheEntryThenAsksToClose)
{
    const Catalogue catalogue;

    struct Case
    {
        const char* how;
        std::function<void (OpenBrowser&, int row)> load;
    };

    const Case cases[] = {
        { "double-click", [] (OpenBrowser& b, int row) { b.doubleClickRow (row); } },
        { "LOAD", [] (OpenBrowser& b, int row) { b.clickRow (row); b.clickLoad(); } },
        { "Return", [] (OpenBrowser& b, int row) { b.clickRow (row); EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::returnKey))); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        OpenBrowser b (catalogue);
        b.processor.setPresetInfo ("init clean", "factory:init_clean.xml");
        const auto row = b.rowOf ("tide bed");
        b.clickAudition (b.rowOf ("murk line"));
        ASSERT_NE (b.list->auditionRow, -1);

        c.load (b, row);

        EXPECT_TRUE (holdsPreset (b.processor, "tide_bed.xml"));
        EXPECT_EQ (b.events, (Events { "chosen tide_bed.xml", "close" }));
        EXPECT_EQ (b.list->auditionRow, -1);
        EXPECT_EQ (b.list->selectedRow, row);
        // Naming the preset is the editor's part, in its reaction to the choice.
        EXPECT_EQ (b.processor.getPresetName(), "init clean");
    }

    // Without callbacks a load still loads.
    OpenBrowser quiet (catalogue);
    quiet.view.onPresetChosen = nullptr;
    quiet.view.onClose = nullptr;
    quiet.doubleClickRow (quiet.rowOf ("root kick"));
    EXPECT_TRUE (holdsPreset (quiet.processor, "root_kick.xml"));
}

TEST (BrowseView, EntriesThatCantLoadShowButNeverLoadNorReport)
{
    const auto bank = craftedBank();
    ASSERT_FALSE (bank.categories[0].presets[2].available);
    ASSERT_TRUE (bank.categories[0].presets[3].available);

    OpenBrowser b (bank);
    b.processor.setPresetInfo ("init clean", "factory:init_clean.xml");
    const auto before = stateOf (b.processor);

    // "gone" is the first row: selected and shown, but no way loads it.
    ASSERT_EQ (b.detailName(), "gone");
    EXPECT_EQ (b.detail->categoryName, "PADS");
    b.clickAudition (0);
    b.doubleClickRow (0);
    b.clickLoad();
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (stateOf (b.processor), before);
    EXPECT_TRUE (b.events.empty());

    // Its name is drawn in the plain text colour, so the user can tell.
    const auto picture = b.picture();
    EXPECT_TRUE (areaShowsText (picture, { listLeft + 72, 84 + 16, 340, 18 }, { listLeft + 72, 84 + 16, 363, 18 },
                                composite (theme::background, { theme::accentGlow }), "gone", FontRole::body, theme::text, juce::Justification::centredLeft));

    // "not xml" is embedded but isn't a preset: neither an audition nor a load
    // changes anything, nothing is reported, the page stays open, and the log says why.
    CapturedLog log;
    b.press (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_EQ (b.detailName(), "not xml");
    b.clickAudition (1);
    EXPECT_EQ (stateOf (b.processor), before);
    EXPECT_TRUE (b.events.empty());
    b.press (juce::KeyPress (juce::KeyPress::returnKey));
    b.doubleClickRow (1);
    b.clickLoad();
    EXPECT_EQ (stateOf (b.processor), before);
    EXPECT_TRUE (b.events.empty());
    EXPECT_EQ (b.processor.getPresetName(), "init clean");
    EXPECT_FALSE (b.processor.isPresetDirty());

    ASSERT_EQ (log.lines.size(), 4);
    for (const auto& line : log.lines)
        EXPECT_TRUE (line.startsWith ("factory preset: 'not xml' (InterRegular.otf) is not XML")) << line;
}

TEST (BrowseView, StarMarksFavouritesInTheSettingsFile)
{
    const Catalogue catalogue;
    TemporaryFolder folder;
    const auto settings = folder.root.getChildFile ("Vestrel.settings");
    ScopedSettingsFileOverride useTemporarySettings (settings);
    const auto key = favouriteKey ("murk_line.xml");
    const auto starCentre = juce::Point<int> (detailLeft + 233, 409);

    {
        OpenBrowser b (catalogue);
        b.search ("murk");
        ASSERT_EQ (b.detailName(), "murk line");
        EXPECT_FALSE (b.detail->starButton->getToggleState());
        const auto offPicture = b.picture();

        b.clickStar();
        EXPECT_TRUE (b.detail->starButton->getToggleState());
        ASSERT_TRUE (sharedSettingsFile()->waitUntilWritten (20000));
        EXPECT_EQ (storedSetting (settings, key), std::optional<juce::String> ("1")) << "saved at once";

        // The filled star, in lime, where the outline alone was drawn before.
        const auto onPicture = b.picture();
        saveSnapshot (onPicture, "browse-view-favourite");
        EXPECT_TRUE (pixelIs (onPicture, starCentre.x, starCentre.y, theme::accent));
        EXPECT_GT (channelDistance (offPicture.getPixelAt (starCentre.x, starCentre.y), theme::accent), 100);

        // Another preset shows its own (unset) mark; coming back shows the favourite again.
        b.search ("glass");
        EXPECT_FALSE (b.detail->starButton->getToggleState());
        b.search ("murk");
        EXPECT_TRUE (b.detail->starButton->getToggleState());

        // Favourites leave the list alone: same rows, same order.
        b.search ({});
        EXPECT_EQ (b.shownNames(), shippedNamesAToZ);
    }

    // A new page (the editor reopened) reads the mark back from the file.
    {
        OpenBrowser b (catalogue);
        b.search ("murk");
        EXPECT_TRUE (b.detail->starButton->getToggleState());

        b.clickStar();
        EXPECT_FALSE (b.detail->starButton->getToggleState());
        ASSERT_TRUE (sharedSettingsFile()->waitUntilWritten (20000));
        EXPECT_EQ (storedSetting (settings, key), std::optional<juce::String> ("0")) << "the key stays, with 0";

        b.clickStar();
        b.clickStar();
        ASSERT_TRUE (sharedSettingsFile()->waitUntilWritten (20000));
        EXPECT_EQ (storedSetting (settings, key), std::optional<juce::String> ("0"));
    }

    // The settings file holds only what the star wrote.
    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

TEST (BrowseView, KeysMoveTheSelectionLoadAndCloseOnlyWithoutModifiers)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    // Down walks the list; past the eighth row the list scrolls to keep the row whole.
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (b.list->selectedRow, 0) << "no row above the first";

    for (int row = 1; row < 64; ++row)
    {
        ASSERT_TRUE (b.press (juce::KeyPress (juce::KeyPress::downKey)));
        ASSERT_EQ (b.list->selectedRow, row);
        ASSERT_EQ (b.detailName(), shippedNamesAToZ[row]);
        const auto bounds = b.list->rowBounds (row);
        ASSERT_TRUE (bounds.getY() >= 84 && bounds.getBottom() <= 648) << row;
    }

    EXPECT_EQ (b.list->rowBounds (63).getBottom(), 648);
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (b.list->selectedRow, 63) << "no row below the last";

    // Up brings a row that scrolled out back in at the top.
    for (int row = 62; row >= 40; --row)
        b.press (juce::KeyPress (juce::KeyPress::upKey));

    EXPECT_GE (b.list->rowBounds (40).getY(), 84);
    EXPECT_EQ (b.list->selectedRow, 40);
    const auto scrolled = b.list->scrollOffset;

    // With Shift, Ctrl or Alt none of the page's keys is taken, and nothing moves.
    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        for (const auto code : { juce::KeyPress::escapeKey, juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
            EXPECT_FALSE (b.press (juce::KeyPress (code, juce::ModifierKeys (modifier), 0))) << code << " with " << modifier;

    EXPECT_FALSE (b.press (juce::KeyPress ('a', {}, 'a')));
    EXPECT_FALSE (b.press (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (b.list->selectedRow, 40);
    EXPECT_EQ (b.list->scrollOffset, scrolled);
    EXPECT_TRUE (b.events.empty());

    // Escape asks to close, and is only taken when someone listens.
    EXPECT_TRUE (b.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (b.events, Events { "close" });
    b.view.onClose = nullptr;
    EXPECT_FALSE (b.press (juce::KeyPress (juce::KeyPress::escapeKey)));

    saveSnapshot (b.picture(), "browse-view-scrolled");
}

TEST (BrowseView, ClicksOnRowsKeepTheKeyboardOnThePage)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const Catalogue catalogue;
    OpenBrowser b (catalogue);
    b.view.addToDesktop (0);
    b.view.setVisible (true);
    b.view.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return b.view.hasKeyboardFocus (false); }));

    auto* peer = b.view.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();

    // A real click, through JUCE's own mouse handling (which also moves the focus).
    const auto clickAt = [&] (juce::Point<int> at)
    {
        for (const int buttons : { static_cast<int> (juce::ModifierKeys::leftButtonModifier), 0 })
        {
            time += 200;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }
    };
    const auto key = [&] (const juce::KeyPress& k) { peer->handleKeyPress (k); };

    // Type into the search box...
    clickAt ({ listLeft + 100, 50 });
    ASSERT_TRUE (dispatchUntil ([&] { return b.list->searchEditor->hasKeyboardFocus (false); }));

    for (const auto c : juce::String ("glass"))
        key (juce::KeyPress (static_cast<int> (c), 0, c));

    ASSERT_TRUE (dispatchUntil ([&] { return b.list->entries.size() == 3; }));

    // ...then a click on a row hands the keyboard back to the page: the arrows move
    // the selection, Return loads it.
    clickAt ({ listLeft + 200, 84 + 66 + 30 });
    EXPECT_EQ (b.detailName(), "glass reese");
    ASSERT_TRUE (dispatchUntil ([&] { return b.view.hasKeyboardFocus (false); }));
    key (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (b.detailName(), "glass tine");

    // A category click does the same.
    clickAt ({ 100, 84 + 35 * 8 + 17 }); // PLUCKS
    ASSERT_TRUE (dispatchUntil ([&] { return b.view.hasKeyboardFocus (false); }));
    EXPECT_EQ (b.shownNames(), juce::StringArray ({ "glass tine" }));
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (b.events, (Events { "chosen glass_tine.xml", "close" }));
    EXPECT_TRUE (holdsPreset (b.processor, "glass_tine.xml"));

    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (b.events.back(), "close");

    b.view.removeFromDesktop();
}

TEST (BrowseView, HidingAndShowingKeepsEverything)
{
    const Catalogue catalogue;
    OpenBrowser b (catalogue);

    b.clickSort();
    b.clickCategory (2);
    b.search ("e");
    b.press (juce::KeyPress (juce::KeyPress::downKey));
    b.press (juce::KeyPress (juce::KeyPress::downKey));
    b.clickAudition (4);

    const auto names = b.shownNames();
    const auto selected = b.list->selectedRow;
    const auto scroll = b.list->scrollOffset;
    const auto before = b.picture();
    saveSnapshot (before, "browse-view-recent-reese-search-audition");
    // The marked AUDITION box wears the lime wash.
    const auto auditionMark = composite (theme::background, { theme::accent.withAlpha (static_cast<juce::uint8> (0x2E)) });
    EXPECT_TRUE (pixelIs (before, listLeft + 503, 104 + 66 * 4 + 4, auditionMark));

    b.view.setVisible (false);
    dispatchUntil ([] { return false; }, 30);
    b.view.setVisible (true);

    EXPECT_EQ (b.sidebar->selectedRow, 2);
    EXPECT_EQ (b.list->searchEditor->getText(), "e");
    EXPECT_EQ (b.list->sortButton->getButtonText(), sortRecentText);
    EXPECT_EQ (b.shownNames(), names);
    EXPECT_EQ (b.list->selectedRow, selected);
    EXPECT_EQ (b.list->scrollOffset, scroll);
    EXPECT_EQ (b.list->auditionRow, 4);
    EXPECT_TRUE (sameImage (b.picture(), before));

}
