#include <gtest/gtest.h>

#include "e2e/HostedEditorByHandFixture.h"

#include <functional>

// The hosted editor used as a person uses it, with the mouse and the keyboard through
// the X server: renaming the preset from its name, and the shortcuts after menus,
// drop-downs and dialogs.
using namespace vestrel::e2e;

namespace
{
// Where things are on the editor's page at its default scale (editor pixels), and
// where the items of the menus they open land.
const juce::Point<int> footer { 550, 664 }; // takes no clicks: the page itself
const juce::Point<int> presetName { 190, 41 };
const juce::Rectangle<int> previousArrow { 128, 14, 30, 36 };
const juce::Point<int> filterModelBox { 427, 353 };
const juce::Point<int> diodeItem { 400, 393 };
const juce::Point<int> expandMatrix { 980, 617 };
const juce::Point<int> firstDestinationBox { 307, 401 };
const juce::Point<int> cutoffDestinationItem { 270, 332 };
const juce::Point<int> dcwKnob { 56, 213 };
const juce::Point<int> modulateFromItem { 84, 251 }; // opens a submenu, closes nothing
const juce::Point<int> copyValueItem { 76, 305 };
// The Save dialog's Cancel button, from the dialog's top left.
const juce::Point<int> cancelInSaveDialog { 216, 167 };
// Part of the oscillator 2 card, which the matrix covers while it is open.
const juce::Rectangle<int> underTheMatrix { 24, 420, 250, 100 };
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

    // The dialogs did what they were told.
    EXPECT_TRUE (userFolder.getChildFile ("Pad.xml").existsAsFile());
    EXPECT_EQ (userFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
    saveSnapshot (grabScreen (*window), juce::String ("hosted-editor-keys-after-popups-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (Settings, HostedEditorByHand,
                          ::testing::Values (Setting { "NoWindowManager", "none", false },
                                             Setting { "OpenboxNeverFocusedTheHost", "openbox", false },
                                             Setting { "OpenboxFocusedTheHostAsADawAsks", "openbox", true }),
                          [] (const auto& parameter) { return std::string (parameter.param.name); });
