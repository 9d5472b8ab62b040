#include <gtest/gtest.h>

#include "e2e/RealInputSupport.h"

#include <functional>
#include <memory>

// The hosted editor used as a person uses it, with the mouse and the keyboard through
// the X server: renaming the preset from its name, and the shortcuts after menus,
// drop-downs and dialogs. Each setting runs on a display of its own through
// tests/e2e/run-with-openbox.sh: with openbox managing the host's window (a window
// the manager never focused, and one that asked for the focus as a digital audio
// workstation does), and with no window manager at all (--no-window-manager).
using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

// Where things are on the editor's page at its default scale (editor pixels), and
// where the items of the menus they open land.
const juce::Point<int> footer { 550, 664 }; // takes no clicks: the page itself
const juce::Point<int> presetName { 190, 41 };
const juce::Rectangle<int> previousArrow { 128, 14, 30, 36 };
const juce::Point<int> filterModelBox { 427, 353 };
const juce::Point<int> diodeItem { 400, 401 };
const juce::Point<int> expandMatrix { 980, 617 };
const juce::Point<int> firstDestinationBox { 307, 401 };
const juce::Point<int> cutoffDestinationItem { 270, 458 };
const juce::Point<int> dcwKnob { 56, 213 };
const juce::Point<int> modulateFromItem { 84, 251 }; // opens a submenu, closes nothing
const juce::Point<int> copyValueItem { 76, 326 };
// The Save dialog's Cancel button, from the dialog's top left.
const juce::Point<int> cancelInSaveDialog { 216, 167 };
// The filter graph's round handle (cutoff 20 kHz, resonance 0) and its attack
// handle, the LFO preview, and the noise routing bar, as the page opens.
const juce::Point<int> cutoffHandle { 848, 484 };
const juce::Point<int> attackHandle { 375, 376 };
const juce::Point<int> lfoPreview { 980, 183 };
const juce::Point<int> routingBar { 140, 614 };
// The cutoff's value chip, and the browser's button and search box.
const juce::Point<int> cutoffChip { 430, 522 };
const juce::Point<int> browseButton { 450, 32 };
const juce::Point<int> searchBox { 470, 48 };
// Where the first matrix row's destination box lies, top to bottom.
const juce::Range<int> firstDestinationRow { 384, 420 };
// Part of the oscillator 2 card, which the matrix covers while it is open.
const juce::Rectangle<int> underTheMatrix { 24, 420, 250, 100 };

struct Setting
{
    const char* name;
    const char* windowManager; // as run-with-openbox.sh names it
    bool hostTakesFocus;
};

void PrintTo (const Setting& setting, std::ostream* out) { *out << setting.name; }

class HostedEditorByHand : public ::testing::TestWithParam<Setting>
{
protected:
    void SetUp() override
    {
        const auto* running = std::getenv ("VESTREL_WINDOW_MANAGER");

        if (running == nullptr || juce::String (running) != GetParam().windowManager)
            GTEST_SKIP() << "runs through tests/e2e/run-with-openbox.sh";

        if (juce::String (running) != "none")
        {
            ASSERT_TRUE (dispatchUntil (windowManagerRuns)) << "no window manager came up";
        }

        loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
        view.reset (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);
        window = std::make_unique<HostWindow> (*view, juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (*window)); }));

        if (GetParam().hostTakesFocus)
        {
            window->toFront (true);
            ASSERT_TRUE (dispatchUntil ([&] { return holdsTheFocus (*window); }));
        }
    }

    void TearDown() override
    {
        view.reset();
        window.reset();
    }

    juce::String currentPresetName() { return presetRecordOf (plugin()).getStringAttribute ("presetName"); }
    juce::AudioPluginInstance& plugin() { return *loaded.instance; }
    bool widthBecomes (int width) { return dispatchUntil ([&] { return view->getWidth() == width; }, 3000); }

    const ScopedHome home;
    vestrel::host::LoadedPlugin loaded;
    std::unique_ptr<juce::AudioProcessorEditor> view;
    std::unique_ptr<HostWindow> window;
};
} // namespace

TEST_P (HostedEditorByHand, AClickOnThePresetNameOpensTheRenameField)
{
    User user { *window };
    const auto before = grabScreen (*window);

    user.click (presetName);
    user.type ("Night Bass");
    user.key ("Return");
    EXPECT_TRUE (dispatchUntil ([&] { return currentPresetName() == "Night Bass"; }, 3000))
        << "the preset is called " << currentPresetName();

    // Neither the click nor the rename left the focus on the previous arrow: it shows
    // no focus ring, and a Return doesn't step back to the first preset.
    const auto after = grabScreen (*window);
    saveSnapshot (after, juce::String ("hosted-editor-renamed-") + GetParam().name);
    EXPECT_LE (largestDifference (before, after, previousArrow), grainTolerance) << "the previous arrow changed";
    user.key ("Return");
    settle (200);
    EXPECT_EQ (currentPresetName(), "Night Bass");
}

TEST_P (HostedEditorByHand, KeysReachTheEditorOnceAMenuADropDownOrADialogCloses)
{
    User user { *window };
    const auto synthPage = grabScreen (*window);
    const auto userFolder = home.folder.getChildFile (".config/Vestrel/User");
    const auto matrixShows = [&] { return largestDifference (synthPage, grabScreen (*window), underTheMatrix) > 40; };
    // The plug-in's window has caught up with a size change: its page reaches the
    // host window's bottom right corner, which shows magenta around a smaller one.
    const auto pageFillsTheWindow = [&]
    { return rgbDistance (grabScreen (*window).getPixelAt (1095, 675), juce::Colours::magenta) > 100; };

    // A menu takes no choice in its first quarter of a second, and a person takes
    // longer than that to read it anyway.
    const auto readTheMenu = [&]
    {
        ASSERT_TRUE (dispatchUntil ([] { return windowShows ("menu"); }, 3000)) << "no menu opened";
        settle (300);
    };

    const auto openSaveAsDialog = [&]
    {
        user.click (presetName, 1, 3);
        readTheMenu();
        user.key ("Down");
        user.key ("Down");
        user.key ("Return");
        ASSERT_TRUE (dispatchUntil ([] { return windowShows ("Save preset"); }, 3000)) << "no dialog opened";
        settle (300);
    };

    // Wherever the window manager put the dialog.
    const auto cancelTheDialog = [&]
    {
        const auto dialog = windowOnScreen ("Save preset");
        ASSERT_TRUE (dialog.has_value());
        user.clickOnScreen (dialog->getPosition() + cancelInSaveDialog);
    };

    // Each popup is used with the matrix open where the matrix leaves its opener in
    // reach (the filter model box is under it): Esc must then close the matrix.
    struct Popup
    {
        const char* name;
        std::function<void()> useAndClose;
        bool withTheMatrixOpen;
    };

    const Popup popups[] = {
        { "a filter model picked with the mouse", [&] { user.click (filterModelBox); readTheMenu(); user.click (diodeItem); }, false },
        { "a matrix destination picked with the mouse",
          [&] { user.click (firstDestinationBox); readTheMenu(); user.click (cutoffDestinationItem); }, true },
        { "a knob's context menu", [&] { user.click (dcwKnob, 1, 3); readTheMenu(); user.click (copyValueItem); }, true },
        { "a menu dismissed with Esc after a click in it",
          [&]
          {
              user.click (dcwKnob, 1, 3);
              readTheMenu();
              user.click (modulateFromItem);
              settle (300);
              user.key ("Escape");
          },
          true },
        { "the Save dialog answered with Save", [&] { openSaveAsDialog(); user.type ("Pad"); user.key ("Return"); }, true },
        { "the Save dialog closed with Cancel", [&] { openSaveAsDialog(); cancelTheDialog(); }, true },
    };

    for (const auto& popup : popups)
    {
        SCOPED_TRACE (popup.name);

        // Each starts on the synth page at 100 %, with the keyboard in the editor.
        ASSERT_EQ (view->getWidth(), 1100);
        ASSERT_TRUE (dispatchUntil (pageFillsTheWindow, 3000));
        user.click (footer);
        ASSERT_FALSE (matrixShows());

        if (popup.withTheMatrixOpen)
        {
            user.click (expandMatrix);
            ASSERT_TRUE (dispatchUntil (matrixShows, 3000)) << "the matrix didn't open";
        }

        popup.useAndClose();

        // The keys come once the menus and the dialog have gone, as a person's do.
        ASSERT_TRUE (dispatchUntil ([] { return ! windowShows ("menu") && ! windowShows ("Save preset"); }, 3000))
            << "a menu or the dialog stayed open";

        if (popup.withTheMatrixOpen)
        {
            ASSERT_TRUE (matrixShows());
            user.key ("Escape");
            EXPECT_TRUE (dispatchUntil ([&] { return ! matrixShows(); }, 3000)) << "Esc left the matrix open";
        }

        user.key ("ctrl+equal");
        EXPECT_TRUE (widthBecomes (1375)) << "Ctrl + = left the width at " << view->getWidth();
        user.key ("ctrl+minus");
        EXPECT_TRUE (widthBecomes (1100)) << "Ctrl + - left the width at " << view->getWidth();
        user.key ("ctrl+minus");
        EXPECT_TRUE (widthBecomes (825)) << "Ctrl + - left the width at " << view->getWidth();
        user.key ("ctrl+0");
        EXPECT_TRUE (widthBecomes (1100)) << "Ctrl + 0 left the width at " << view->getWidth();

        // Whatever failed above, the next popup starts from the page as it was.
        if (view->getWidth() != 1100 || matrixShows())
        {
            user.click (footer * (static_cast<float> (view->getWidth()) / 1100.0f));
            user.key ("Escape");
            user.key ("ctrl+0");
            ASSERT_TRUE (widthBecomes (1100));
        }
    }

    // The menus picked what was clicked, and the dialogs did what they were told.
    const auto textOf = [&] (const juce::String& name)
    {
        for (auto* parameter : plugin().getParameters())
            if (parameter->getName (64) == name)
                return parameter->getCurrentValueAsText();

        return juce::String();
    };

    EXPECT_EQ (textOf ("filter model"), "diode");
    EXPECT_EQ (textOf ("mod 1 dst"), "cutoff");
    EXPECT_TRUE (userFolder.getChildFile ("Pad.xml").existsAsFile());
    EXPECT_EQ (userFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
    saveSnapshot (grabScreen (*window), juce::String ("hosted-editor-keys-after-popups-") + GetParam().name);
}

TEST_P (HostedEditorByHand, TheHostHearsOneGesturePerDragAndNothingFromAPressThatChangesNothing)
{
    User user { *window };
    const juce::StringArray watched { "cutoff", "resonance", "filter attack", "lfo 1 rate", "lfo 1 depth", "noise routing" };
    HostEditLog host (plugin(), watched);

    // Presses held and let go without moving, far enough apart not to make a double-click.
    for (const auto at : { cutoffHandle, attackHandle, lfoPreview })
    {
        user.click (at);
        settle (500);
    }

    EXPECT_TRUE (host.events.isEmpty()) << "a press that moved nothing reached the host: " << host.events.joinIntoString (", ");

    // A 25 px drag along the routing bar, a few pixels at a time: one gesture.
    user.drag (routingBar, routingBar + juce::Point<int> { 25, 0 }, 12);
    EXPECT_EQ (host.gesturesOf ("noise routing"), 1) << host.events.joinIntoString (", ");
    settle (500);

    // A second click where the drag ended sets the value it already has: nothing.
    const auto heard = host.events.size();
    user.click (routingBar + juce::Point<int> { 25, 0 });
    settle (300);
    EXPECT_EQ (host.events.size(), heard) << host.events.joinIntoString (", ");

    // A drag of each handle and of the preview: one gesture for each parameter it changed.
    host.events.clear();
    user.drag (attackHandle, attackHandle + juce::Point<int> { 0, -20 }, 5);
    user.drag (lfoPreview, lfoPreview + juce::Point<int> { 30, -20 }, 5);
    user.drag (cutoffHandle, cutoffHandle + juce::Point<int> { -60, -30 }, 5);

    for (const auto& name : { "filter attack", "lfo 1 rate", "lfo 1 depth", "cutoff", "resonance" })
        EXPECT_EQ (host.gesturesOf (name), 1) << name << ": " << host.events.joinIntoString (", ");
}

TEST_P (HostedEditorByHand, EscLeavesTheBrowserFromItsSearchBoxAndTheSearchStays)
{
    User user { *window };
    const auto browserShows = [&] { return ! looksLikeTheEditor (grabScreen (*window)); };

    user.click (browseButton);
    ASSERT_TRUE (dispatchUntil (browserShows, 3000)) << "the browser didn't open";
    user.click (searchBox);
    user.type ("zzqq");
    const auto searched = grabScreen (*window);

    user.key ("Escape");
    EXPECT_TRUE (dispatchUntil ([&] { return ! browserShows(); }, 3000)) << "Esc in the search box left the browser open";

    // The keys are the editor's again, and the browser opens on the same search.
    user.key ("ctrl+equal");
    EXPECT_TRUE (widthBecomes (1375)) << "Ctrl + = left the width at " << view->getWidth();
    user.key ("ctrl+0");
    ASSERT_TRUE (widthBecomes (1100));
    user.click (browseButton);
    ASSERT_TRUE (dispatchUntil (browserShows, 3000));
    EXPECT_TRUE (dispatchUntil ([&] { return largestDifference (searched, grabScreen (*window), { 0, 72, 1100, 600 }) <= grainTolerance; }, 3000))
        << "the browser came back without its search";
}

TEST_P (HostedEditorByHand, TheZoomKeysZoomFromAnInlineEditorAndTypeNothingThere)
{
    User user { *window };
    auto* cutoff = [&]() -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : plugin().getParameters())
            if (parameter->getName (64) == "cutoff")
                return parameter;

        return nullptr;
    }();
    ASSERT_NE (cutoff, nullptr);

    // "1", then Ctrl + =, then "2": the page zooms and the chip's editor reads "12",
    // 12 kHz in the unit it showed, never "1=2".
    user.tap (cutoffChip, 2);
    user.type ("1");
    user.key ("ctrl+equal");
    EXPECT_TRUE (widthBecomes (1375)) << "Ctrl + = in the editor left the width at " << view->getWidth();
    user.type ("2");
    user.key ("Return");
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (cutoff->getCurrentValueAsText().getDoubleValue() - 12000.0) < 1.0; }, 3000))
        << "the cutoff is " << cutoff->getCurrentValueAsText();
    user.key ("ctrl+0");
    EXPECT_TRUE (widthBecomes (1100));
}

TEST_P (HostedEditorByHand, TheMatrixDestinationListFitsBesideItsRowAtEveryScale)
{
    User user { *window };
    const auto screen = juce::Rectangle<int> (0, 0, 1920, 1200);

    struct Step
    {
        const char* key; // that brings the scale from the one before
        float scale;
        int width;
    };

    for (const auto& step : { Step { nullptr, 1.0f, 1100 }, Step { "ctrl+equal", 1.25f, 1375 }, Step { "ctrl+equal", 1.5f, 1650 },
                              Step { "ctrl+0", 1.0f, 1100 }, Step { "ctrl+minus", 0.75f, 825 } })
    {
        SCOPED_TRACE (step.scale);

        if (step.key != nullptr)
        {
            user.key (step.key);
            ASSERT_TRUE (widthBecomes (step.width));
        }

        // The host's window follows the editor's size, as a host's does, and has caught
        // up once the page reaches its bottom right corner.
        window->setSize (view->getWidth(), view->getHeight());
        const auto corner = (juce::Point<float> (1095.0f, 675.0f) * step.scale).roundToInt();
        ASSERT_TRUE (dispatchUntil ([&]
                                    {
                                        const auto shot = grabScreen (*window);
                                        return shot.getWidth() > corner.x && shot.getHeight() > corner.y
                                            && rgbDistance (shot.getPixelAt (corner.x, corner.y), juce::Colours::magenta) > 100;
                                    }, 3000));

        const auto at = [&] (juce::Point<int> logical) { return (logical.toFloat() * step.scale).roundToInt(); };
        const auto page = grabScreen (*window);
        const auto covered = (underTheMatrix.toFloat() * step.scale).toNearestInt();
        user.click (at (expandMatrix));
        ASSERT_TRUE (dispatchUntil ([&] { return largestDifference (page, grabScreen (*window), covered) > 40; }, 3000))
            << "the matrix didn't open";
        user.click (at (firstDestinationBox));
        const auto opened = dispatchUntil ([] { return windowShows ("menu"); }, 3000);
        saveSnapshot (grabScreen (*window), "hosted-editor-destination-box-" + juce::String (juce::roundToInt (step.scale * 100.0f))
                                                + "-" + GetParam().name);
        ASSERT_TRUE (opened) << "no menu opened";
        settle (300);

        const auto menu = *windowOnScreen ("menu");
        const auto place = *placeOnScreen (*window);
        const auto rowTop = place.y + juce::roundToInt (static_cast<float> (firstDestinationRow.getStart()) * step.scale);
        const auto rowBottom = place.y + juce::roundToInt (static_cast<float> (firstDestinationRow.getEnd()) * step.scale);
        saveSnapshot (grabScreen (*window), "hosted-editor-destination-list-" + juce::String (juce::roundToInt (step.scale * 100.0f))
                                                + "-" + GetParam().name);

        EXPECT_TRUE (screen.contains (menu)) << "the list runs off the screen: " << menu.toString();
        EXPECT_TRUE (menu.getBottom() <= rowTop || menu.getY() >= rowBottom)
            << "the list " << menu.toString() << " covers its row " << rowTop << ".." << rowBottom;

        user.key ("Escape");
        ASSERT_TRUE (dispatchUntil ([] { return ! windowShows ("menu"); }, 3000));
        user.key ("Escape"); // the matrix
        settle (300);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HostedEditorByHand,
                          ::testing::Values (Setting { "NoWindowManager", "none", false },
                                             Setting { "OpenboxNeverFocusedTheHost", "openbox", false },
                                             Setting { "OpenboxFocusedTheHostAsADawAsks", "openbox", true }),
                          [] (const auto& parameter) { return std::string (parameter.param.name); });
