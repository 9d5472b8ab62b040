/*
 * Tests the settings panel, which holds a close button, a title, three captioned sections, four
 * editor-scale buttons, a reveal-folder button and about lines. The Panel fixture builds one panel
 * in the editor's look, and each test drives it through its public getters, setScale and its three
 * callbacks. The panel only reports clicks through onScaleChosen, onRevealUserFolder and onClose.
 * Which scale shows as selected changes only when the owner calls setScale, so the tests wire
 * small owners in lambdas. Other tests check layout numbers at two sizes, the texts and fonts of
 * every child, and colours read from snapshots.
 */
#include <gtest/gtest.h>

#include "ui/DisplayScale.h"
#include "ui/platform/FolderReveal.h"
#include "ui/LookAndFeel.h"
#include "ui/SettingsFile.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/SettingsPanel.h"

#include <string>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::ui::widgets;

namespace
{
// A panel in the editor's look.
struct Panel : public ::testing::Test
{
    // Every test sees the panel drawn with this LookAndFeel, so fonts and colours compare against
    // the theme; the destructor clears the pointer before the fixture's members go away.
    Panel() { panel.setLookAndFeel (&lookAndFeel); }
    ~Panel() override { panel.setLookAndFeel (nullptr); }

    // Clicks a child the way a button click arrives, and lets the message loop run it.
    static void click (juce::Button& button)
    {
        // triggerClick posts the click as a message instead of running it at once, so the loop
        // below has to run before a callback can have fired.
        button.triggerClick();
        // The predicate never holds, so this always runs the message loop up to the given limit;
        // that is long enough for the posted click to be handled.
        dispatchUntil ([] { return false; }, 30);
    }

    // Reads the four scale buttons in order from 75 % to 150 %, so comparisons can name the
    // selected one by its position.
    std::vector<bool> toggles()
    {
        std::vector<bool> states;
        for (int i = 0; i < 4; ++i)
            states.push_back (panel.getScaleButton (i).getToggleState());
        return states;
    }

    // Declared before the panel, so it is destroyed after the panel that points at it.
    LookAndFeel lookAndFeel;
    SettingsPanel panel;
};

using Toggles = std::vector<bool>;

// A folder of this test's own under the temporary directory, removed afterwards.
struct TemporaryFolder
{
    // A fresh Uuid in the name keeps runs and tests from sharing or clobbering one folder.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-settings-panel-" + juce::Uuid().toString());

    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// Maps a panel rectangle into a snapshot taken at scale 4, e.g. { 16, 56, 328, 16 } becomes { 64,
// 224, 1312, 64 }.
juce::Rectangle<int> zoomed (juce::Rectangle<int> area, int scale = 4) { return area * scale; }
} // namespace

//==============================================================================
TEST_F (Panel, ChildrenLandOnTheirPlacesAndAShortPanelSqueezesTheLastOnes)
{
    // The panel's default size, before any setSize call.
    EXPECT_EQ (panel.getWidth(), 360);
    EXPECT_EQ (panel.getHeight(), 568);
    EXPECT_TRUE (panel.isOpaque());

    struct Layout
    {
        int w, h;
        juce::Rectangle<int> close, title, scales[4], reveal, product, framework, tagline;
    };

    // At 360 wide the content is 360 - 2 * 16 = 328 px, split into four 79 px buttons with 4 px
    // gaps: 4 * 79 + 3 * 4 = 328. At 201 wide it is 169 px: 3 * 39 + 40 + 12 = 169, with the last
    // button taking the leftover pixel. At 130 high the content ends at 130 - 16 = 114. The scale
    // row ends at 80 + 28 = 108, so each later row collapses to zero height at y 114.
    const Layout layouts[] = {
        { 360, 568, { 322, 18, 20, 20 }, { 16, 20, 304, 16 },
          { { 16, 80, 79, 28 }, { 99, 80, 79, 28 }, { 182, 80, 79, 28 }, { 265, 80, 79, 28 } },
          { 16, 148, 328, 28 }, { 16, 216, 328, 16 }, { 16, 232, 328, 16 }, { 16, 252, 328, 16 } },
        // 98 px of room below the margin: the scale row is the last piece that fits.
        { 201, 130, { 163, 18, 20, 20 }, { 16, 20, 145, 16 },
          { { 16, 80, 39, 28 }, { 59, 80, 39, 28 }, { 102, 80, 39, 28 }, { 145, 80, 40, 28 } },
          { 16, 114, 169, 0 }, { 16, 114, 169, 0 }, { 16, 114, 169, 0 }, { 16, 114, 169, 0 } },
    };

    for (const auto& l : layouts)
    {
        // Tags any failure inside the loop with the width being laid out.
        SCOPED_TRACE (l.w);
        panel.setSize (l.w, l.h);
        EXPECT_EQ (panel.getCloseButton().getBounds(), l.close);
        EXPECT_EQ (panel.getTitleLabel().getBounds(), l.title);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (panel.getScaleButton (i).getBounds(), l.scales[i]) << i;
        EXPECT_EQ (panel.getRevealButton().getBounds(), l.reveal);
        EXPECT_EQ (panel.getProductLabel().getBounds(), l.product);
        EXPECT_EQ (panel.getFrameworkLabel().getBounds(), l.framework);
        EXPECT_EQ (panel.getTaglineLabel().getBounds(), l.tagline);
    }

    // The section captions, found by their texts.
    panel.setSize (360, 568);
    // The captions have no getters, so they are found among the children by their texts and
    // collected in child order.
    std::vector<juce::Rectangle<int>> captions;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->getText() == "DISPLAY" || label->getText() == "PRESETS" || label->getText() == "ABOUT")
                captions.push_back (label->getBounds());
    // Each caption sits 68 px below the previous one: 56, 124, 192, each followed by its section's
    // row.
    EXPECT_EQ (captions, (std::vector<juce::Rectangle<int>> { { 16, 56, 328, 16 }, { 16, 124, 328, 16 }, { 16, 192, 328, 16 } }));
}

TEST_F (Panel, LabelsAndButtonsCarryTheirTextsFontsAndNames)
{
    struct LabelCase
    {
        juce::String text;
        FontRole role;
        juce::Colour colour;
        juce::Justification justification;
    };

    // Three labels with getters and their expected texts, roles, colours and justification; the
    // short captions are added below.
    std::vector<std::pair<juce::Label*, LabelCase>> labels { { &panel.getTitleLabel(), { "SETTINGS", FontRole::label, theme::text, juce::Justification::centredLeft } },
                                                             { &panel.getProductLabel(), { "Vestrel 0.2.10", FontRole::bodySmall, theme::textDim, juce::Justification::topLeft } },
                                                             { &panel.getFrameworkLabel(), { "JUCE v7.0.5", FontRole::bodySmall, theme::textDim, juce::Justification::topLeft } } };

    // Labels under 8 characters other than the title are the captions. SETTINGS is 8 long and
    // excluded anyway, and the product and tagline labels are longer.
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().length() < 8 && label != &panel.getTitleLabel())
            labels.push_back ({ label, { label->getText(), FontRole::label, theme::text, juce::Justification::centredLeft } });

    // Three labels with getters plus exactly three captions; a stray short label or a missing
    // caption changes this count.
    ASSERT_EQ (labels.size(), 6u);
    for (const auto& [label, c] : labels)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (label->getText(), c.text);
        // Fonts are compared through their descriptions against the font the theme builds for the
        // role.
        EXPECT_EQ (describeFont (label->getFont()), describeFont (makeFont (fontSpecFor (c.role))));
        EXPECT_EQ (label->findColour (juce::Label::textColourId), c.colour);
        EXPECT_EQ (label->getJustificationType(), c.justification);
        bool clicksOnLabel = true, clicksOnChildren = true;
        // Labels must let clicks pass through to whatever lies below them.
        label->getInterceptsMouseClicks (clicksOnLabel, clicksOnChildren);
        EXPECT_FALSE (clicksOnLabel || clicksOnChildren);
        EXPECT_TRUE (label->isVisible());
    }

    // The tagline: one line on what this synth is, fitting its 328 px.
    const auto& tagline = panel.getTaglineLabel();
    EXPECT_TRUE (tagline.getText().containsIgnoreCase ("phase distortion"));
    EXPECT_TRUE (tagline.getText().containsIgnoreCase ("filter"));
    EXPECT_TRUE (tagline.getText().containsIgnoreCase ("sub"));
    EXPECT_LE (tagline.getFont().getStringWidthFloat (tagline.getText()), 328.0f - 10.0f); // less the label's border
    EXPECT_EQ (describeFont (tagline.getFont()), describeFont (makeFont (fontSpecFor (FontRole::bodySmall))));

    struct ButtonCase
    {
        juce::Button* button;
        const char* text;
        const char* title;
        const char* help;
    };

    // The close button's text is a UTF-8 byte sequence, so it is built with fromUTF8 before
    // comparing.
    const ButtonCase buttons[] = {
        { &panel.getCloseButton(), "\xe2\x9c\x95", "Close settings", "Close the settings panel." },
        { &panel.getRevealButton(), "Reveal user folder", "Reveal user preset folder", "Open the folder used for user presets." },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.title);
        EXPECT_EQ (b.button->getButtonText(), juce::String::fromUTF8 (b.text));
        EXPECT_EQ (b.button->getTitle(), b.title);
        // The tooltip repeats the accessible title.
        EXPECT_EQ (b.button->getTooltip(), b.title);
        EXPECT_EQ (b.button->getHelpText(), b.help);
        EXPECT_TRUE (b.button->getWantsKeyboardFocus());
        EXPECT_TRUE (b.button->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    const char* const percents[] = { "75", "100", "125", "150" };
    for (int i = 0; i < 4; ++i)
    {
        auto& button = panel.getScaleButton (i);
        SCOPED_TRACE (percents[i]);
        EXPECT_EQ (button.getButtonText(), percents[i]);
        EXPECT_EQ (button.getTitle(), juce::String (percents[i]) + "% editor scale");
        EXPECT_EQ (button.getTooltip(), juce::String (percents[i]) + "% editor scale");
        // All four scale buttons share one radio group id.
        EXPECT_EQ (button.getRadioGroupId(), 7331);
        // Clicking must not toggle a scale button by itself; selection comes only from setScale.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_FALSE (button.getToggleState());
    }
}

//==============================================================================
TEST_F (Panel, SetScaleSelectsTheMatchingButtonOnly)
{
    // Only an exact step selects a button: 1.1, 0.0 and 1.5001 clear all four, and each later
    // scale replaces the earlier selection.
    const std::pair<float, Toggles> cases[] = {
        { 1.25f, { false, false, true, false } },  { 1.1f, { false, false, false, false } },
        { 0.75f, { true, false, false, false } },  { 1.5f, { false, false, false, true } },
        { 1.0f, { false, true, false, false } },   { 0.0f, { false, false, false, false } },
        { 1.5001f, { false, false, false, false } },
    };

    int clicks = 0;
    panel.onScaleChosen = [&] (float) { ++clicks; };

    for (const auto& [scale, expected] : cases)
    {
        panel.setScale (scale);
        EXPECT_EQ (toggles(), expected) << scale;
    }

    // Runs the loop so that any callback posted by setScale would have arrived before the count is
    // checked.
    dispatchUntil ([] { return false; }, 30);
    EXPECT_EQ (clicks, 0); // showing a scale is not choosing one
}

TEST_F (Panel, AClickReportsItsStepAndOnlyTheOwnerSelects)
{
    // Without callbacks the buttons do nothing.
    for (int i = 0; i < 4; ++i)
        click (panel.getScaleButton (i));
    // With onRevealUserFolder and onClose unset, clicks must neither fail nor change anything.
    click (panel.getRevealButton());
    click (panel.getCloseButton());
    EXPECT_EQ (toggles(), (Toggles { false, false, false, false }));

    std::vector<float> chosen;
    std::vector<std::string> fired;
    panel.onScaleChosen = [&] (float s) { chosen.push_back (s); };
    panel.onRevealUserFolder = [&] { fired.push_back ("reveal"); };
    panel.onClose = [&] { fired.push_back ("close"); };

    for (int i = 0; i < 4; ++i)
        click (panel.getScaleButton (i));
    // Button i reports the i-th step, in order 0.75, 1.0, 1.25, 1.5.
    EXPECT_EQ (chosen, (std::vector<float> { 0.75f, 1.0f, 1.25f, 1.5f }));
    // Reporting a choice selects nothing, because this owner never calls setScale.
    EXPECT_EQ (toggles(), (Toggles { false, false, false, false }));

    // The selected button clicked again reports again and stays on.
    panel.setScale (1.25f);
    chosen.clear();
    click (panel.getScaleButton (2));
    EXPECT_EQ (chosen, std::vector<float> { 1.25f });
    EXPECT_EQ (toggles(), (Toggles { false, false, true, false }));

    click (panel.getRevealButton());
    click (panel.getCloseButton());
    EXPECT_EQ (fired, (std::vector<std::string> { "reveal", "close" }));
}

TEST_F (Panel, AScaleChosenAsTheEditorWiresItReachesTheSettingsFileAtOnce)
{
    TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("Vestrel.settings");
    // Stacks a file of this test's own on top of the whole-run override, so the file below is the
    // one the shared store writes.
    const ScopedSettingsFileOverride override (file);
    auto store = sharedSettingsFile();

    // Choosing writes the store; showing the chosen scale is the owner's answer.
    panel.onScaleChosen = [this, store] (float s)
    {
        writeDisplayScale (*store, s);
        panel.setScale (static_cast<float> (readDisplayScale (*store)));
    };

    EXPECT_FALSE (file.exists()); // building the panel writes nothing

    // Each choice differs from the one before it, so every step has to rewrite the file; values
    // are stored as texts like "1.0".
    const std::pair<int, const char*> choices[] = { { 2, "1.25" }, { 0, "0.75" }, { 3, "1.5" }, { 1, "1.0" } };
    for (const auto& [button, text] : choices)
    {
        SCOPED_TRACE (text);
        click (panel.getScaleButton (button));
        // Blocks, up to the given limit, until the store's write has reached the disk, so the
        // fresh reader below sees it.
        ASSERT_TRUE (store->waitUntilWritten (20000));

        // Read back from the disk, as the next editor will.
        juce::PropertiesFile onDisk (file, settingsFileOptions());
        EXPECT_EQ (onDisk.getValue ("displayScale"), text);
        EXPECT_TRUE (panel.getScaleButton (button).getToggleState());
    }
}

TEST_F (Panel, RevealShowsTheUserFolderThroughTheReplaceableBrowser)
{
    TemporaryFolder temporary;
    const auto userFolder = temporary.folder.getChildFile ("Vestrel").getChildFile ("User");
    std::vector<juce::File> shown;
    // Replaces the system file browser for this scope, recording each folder it is asked to show.
    const ScopedFolderRevealOverride browser ([&] (const juce::File& f)
    {
        EXPECT_TRUE (f.isDirectory()); // created before it is shown
        shown.push_back (f);
    });

    // The folder does not exist yet, so revealing it has to create it before showing it.
    panel.onRevealUserFolder = [&] { revealFolderToUser (userFolder); };
    ASSERT_FALSE (userFolder.exists());
    click (panel.getRevealButton());
    // A second reveal of a folder that now exists shows it again; no duplicate is dropped.
    click (panel.getRevealButton());
    EXPECT_EQ (shown, (std::vector<juce::File> { userFolder, userFolder }));

    // An empty path names no folder: nothing is created or shown.
    revealFolderToUser ({});
    EXPECT_EQ (shown.size(), 2u);
}

//==============================================================================
TEST_F (Panel, PaintsTheWellAccentBarEdgeAndItsTexts)
{
    panel.setScale (1.0f);
    // Snapshot at scale 4, so each panel pixel is a 4 x 4 block.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 4.0f);
    // Samples the centre of the 4 x 4 block for panel pixel (x, y): x * 4 + 2, y * 4 + 2.
    const auto at = [&image] (int x, int y, juce::Colour c) { return pixelIs (image, x * 4 + 2, y * 4 + 2, c); };

    // Rows at the top, middle and bottom edge: a 2 px accent bar at x 0 and 1, the well from x 2
    // to 358, and a hairline in the last column 359.
    for (const int y : { 0, 100, 400, 567 })
    {
        SCOPED_TRACE (y);
        EXPECT_TRUE (at (0, y, theme::modulation));
        EXPECT_TRUE (at (1, y, theme::modulation));
        EXPECT_TRUE (at (2, y, theme::well));
        EXPECT_TRUE (at (358, y, theme::well));
        EXPECT_TRUE (at (359, y, theme::hairline));
    }
    EXPECT_TRUE (at (180, 450, theme::well));

    // Captions in the plain text colour, the about lines dimmed.
    EXPECT_EQ (hex (strongestInk (image, zoomed ({ 16, 56, 328, 16 }), theme::well)), hex (theme::text));
    EXPECT_EQ (hex (strongestInk (image, zoomed ({ 16, 20, 304, 16 }), theme::well)), hex (theme::text));
    for (const int y : { 216, 232, 252 })
        EXPECT_EQ (hex (strongestInk (image, zoomed ({ 16, y, 328, 16 }), theme::well)), hex (theme::textDim)) << y;

    // The close cross is drawn (a face without the glyph would leave the card bare).
    EXPECT_EQ (hex (strongestInk (image, zoomed ({ 326, 22, 12, 12 }), theme::surface)), hex (theme::text));

    // 100 % is the selected card; 75 % a plain one.
    EXPECT_TRUE (at (103, 104, juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow)));
    // Raw coordinates: y 80 * 4 + 6 = 326 lies just inside the selected card's top edge, below its
    // outline.
    EXPECT_TRUE (pixelIs (image, 103 * 4 + 2, 80 * 4 + 6, theme::accentDeep)); // under the outline, in the top strip
    EXPECT_TRUE (at (20, 104, theme::surface));
    // The text area of the 100 % card, 20 px in from its left edge at x 99, read against the
    // selected fill.
    EXPECT_EQ (hex (strongestInk (image, zoomed ({ 99 + 20, 84, 39, 20 }), juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow))),
               hex (theme::textBright));
    EXPECT_EQ (hex (strongestInk (image, zoomed ({ 16 + 20, 84, 39, 20 }), theme::surface)), hex (theme::text));
}

TEST_F (Panel, HoveredButtonsLightUpBesideAPlainPanel)
{
    struct Board : public juce::Component
    {
        // Gives the snapshot a plain backdrop, so each panel's own fill is read against it.
        void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    };

    SettingsPanel hovered;
    hovered.setLookAndFeel (&lookAndFeel);
    hovered.setScale (1.25f);
    // Forces the hover look without a mouse.
    hovered.getRevealButton().setState (juce::Button::buttonOver);
    hovered.getCloseButton().setState (juce::Button::buttonOver);
    hovered.getScaleButton (3).setState (juce::Button::buttonOver);
    panel.setScale (1.0f);

    Board board;
    // Two 360 x 568 panels side by side with 8 px margins and an 8 px gap: 8 + 360 + 8 + 360 + 8 =
    // 744 wide, 8 + 568 + 8 = 584 high.
    board.setSize (2 * 360 + 24, 568 + 16);
    board.addAndMakeVisible (panel);
    board.addAndMakeVisible (hovered);
    panel.setTopLeftPosition (8, 8);
    hovered.setTopLeftPosition (360 + 16, 8);

    const auto image = board.createComponentSnapshot (board.getLocalBounds());
    saveSnapshot (image, "settings-panel");
    // A 2x snapshot of the top 300 rows of the board, where the buttons are.
    saveSnapshot (board.createComponentSnapshot ({ 0, 0, 744, 300 }, true, 2.0f), "settings-panel-top-2x");

    // A button's fill, read beside its text.
    const auto filled = [&] (SettingsPanel& owner, juce::Component& button, juce::Colour expected)
    {
        // Converts the button's bounds from its panel's coordinates into the board's, where the
        // snapshot was taken.
        const auto area = board.getLocalArea (&owner, button.getBounds());
        // Reads 4 px in from the button's left edge at its vertical centre, beside the text
        // instead of on it.
        return pixelIs (image, area.getX() + 4, area.getCentreY(), expected);
    };
    const auto hoveredSurface = theme::surface.overlaidWith (theme::hoverWash);
    const auto selectedFill = juce::Colour (0xFF2A3035).overlaidWith (theme::accentGlow);

    // Under the mouse the reveal button and the 150 % card wash lighter; the 125 %
    // card shows as chosen; on the plain panel only 100 % does.
    EXPECT_TRUE (filled (hovered, hovered.getRevealButton(), hoveredSurface));
    EXPECT_TRUE (filled (hovered, hovered.getScaleButton (3), hoveredSurface));
    EXPECT_TRUE (filled (hovered, hovered.getScaleButton (2), selectedFill));
    EXPECT_TRUE (filled (hovered, hovered.getScaleButton (1), theme::surface));
    EXPECT_TRUE (filled (panel, panel.getScaleButton (1), selectedFill));
    EXPECT_TRUE (filled (panel, panel.getRevealButton(), theme::surface));
    EXPECT_TRUE (filled (panel, panel.getScaleButton (3), theme::surface));

    // Detaches both panels from the board, so the fixture's panel does not keep the board as
    // parent once the board is gone.
    board.removeAllChildren();
    hovered.setLookAndFeel (nullptr);
}
