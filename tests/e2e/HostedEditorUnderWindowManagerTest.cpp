#include <gtest/gtest.h>

#include "e2e/RealInputSupport.h"

#include <memory>

// The hosted editor used with the mouse and the keyboard in a host window that a
// reparenting window manager (openbox) manages, on a display of the test's own:
// run through tests/e2e/run-with-openbox.sh, which starts both. Clicks and keys go
// through the X server (xdotool), as a user's do.
using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

// Where things are on the editor's page at its default scale (editor pixels).
const juce::Point<int> cutoffChip { 430, 522 };
const juce::Point<int> resonanceChip { 540, 522 };
const juce::Point<int> footer { 550, 664 }; // takes no clicks: the page itself is "elsewhere"
const juce::Point<int> presetName { 190, 41 };
const juce::Point<int> browseButton { 450, 32 };
const juce::Point<int> searchBox { 470, 48 };
// The browser list's AUDITION buttons, one per row while any preset matches.
const juce::Rectangle<int> auditionColumn { 718, 150, 72, 500 };

struct HostKind
{
    const char* name;
    bool takesFocus;
};

class HostedEditorUnderWindowManager : public ::testing::TestWithParam<HostKind>
{
protected:
    void SetUp() override
    {
        if (std::getenv ("VESTREL_WINDOW_MANAGER") == nullptr)
            GTEST_SKIP() << "runs through tests/e2e/run-with-openbox.sh";

        ASSERT_TRUE (dispatchUntil (windowManagerRuns)) << "no window manager came up";
    }

    // A host parameter's value as the plug-in writes it (a plain number).
    static double valueOf (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter->getCurrentValueAsText().getDoubleValue();

        ADD_FAILURE() << "no parameter " << name;
        return 0.0;
    }
};
} // namespace

TEST_P (HostedEditorUnderWindowManager, TypedTextReachesTheFieldsAndOneInlineEditorOpensAtATime)
{
    const ScopedHome home;
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    ASSERT_TRUE (loaded) << loaded.error.toStdString();
    auto& plugin = *loaded.instance;
    std::unique_ptr<juce::AudioProcessorEditor> view (plugin.createEditorIfNeeded());
    ASSERT_NE (view, nullptr);

    {
        HostWindow window (*view, juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (window)); }));

        // A digital audio workstation's window is the one the user works in: it
        // asks for the focus, and the manager gives it.
        if (GetParam().takesFocus)
        {
            window.toFront (true);
            ASSERT_TRUE (dispatchUntil ([&] { return holdsTheFocus (window); }));
        }

        User user { window };
        const auto cutoffBefore = valueOf (plugin, "cutoff");

        // A double tap opens the cutoff's editor; typing and Return set the value.
        user.tap (cutoffChip, 2);
        user.type ("4500");
        user.key ("Return");
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (valueOf (plugin, "cutoff") - 4500.0) < 0.5; }, 3000))
            << "the cutoff stayed at " << valueOf (plugin, "cutoff") << " (from " << cutoffBefore << ")";

        // Opening the resonance's editor closes the cutoff's, keeping what was typed
        // there; a click on the page outside both closes the resonance's.
        user.click (cutoffChip, 2);
        user.type ("1000");
        user.click (resonanceChip, 2);
        user.type ("0.5");
        user.click (footer);
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (valueOf (plugin, "cutoff") - 1000.0) < 0.5; }, 3000))
            << "the cutoff is " << valueOf (plugin, "cutoff");
        EXPECT_TRUE (dispatchUntil ([&] { return std::abs (valueOf (plugin, "resonance") - 0.5) < 1.0e-3; }, 3000))
            << "the resonance is " << valueOf (plugin, "resonance");

        // Save as...: the name typed into the dialog names the file.
        const auto saved = home.folder.getChildFile (".config/Vestrel/User/Pad.xml");
        user.click (presetName, 1, 3);
        user.key ("Down");
        user.key ("Down");
        user.key ("Return");
        settle (300);
        user.type ("Pad");
        user.key ("Return");
        EXPECT_TRUE (dispatchUntil ([&] { return saved.existsAsFile(); }, 3000))
            << "saved instead: "
            << home.folder.getChildFile (".config/Vestrel/User").findChildFiles (juce::File::findFiles, false).size()
            << " other file(s)";

        // The browser's search box takes typing: a search nothing matches empties the list.
        const auto auditionInk = [&]
        {
            const auto shot = grabScreen (window);
            int ink = 0;

            for (int y = auditionColumn.getY(); y < auditionColumn.getBottom(); ++y)
                for (int x = auditionColumn.getX(); x < auditionColumn.getRight(); ++x)
                    ink += rgbDistance (shot.getPixelAt (x, y), pageBackground) > 40 ? 1 : 0;

            return ink;
        };

        user.click (browseButton);
        ASSERT_TRUE (dispatchUntil ([&] { return auditionInk() > 300; }, 3000)) << "the browser didn't open";
        user.click (searchBox);
        user.type ("zzqq");
        EXPECT_TRUE (dispatchUntil ([&] { return auditionInk() < 20; }, 3000)) << "the list still shows presets";
        saveSnapshot (grabScreen (window), juce::String ("hosted-editor-openbox-") + (GetParam().takesFocus ? "focused" : "unfocused"));

        view.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (HostWindows, HostedEditorUnderWindowManager,
                          ::testing::Values (HostKind { "NeverFocusedByTheManager", false },
                                             HostKind { "TakesTheFocusAsADawDoes", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
