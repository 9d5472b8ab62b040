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
const juce::Point<int> lfoSyncChip { 981, 258 };
const juce::Point<int> glideKnob { 857, 32 };
// Where the GLIDE knob's value read-out shows, under the knob.
const juce::Rectangle<int> glideReadout { 830, 59, 54, 20 };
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

    // The host's parameter of that name.
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    // A host parameter's value as the plug-in writes it (a plain number).
    static double valueOf (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        auto* parameter = parameterNamed (plugin, name);
        return parameter != nullptr ? parameter->getCurrentValueAsText().getDoubleValue() : 0.0;
    }

    // The built plug-in with its editor in a host window on the screen, the window
    // focused when the host kind takes the focus.
    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> view;
        std::unique_ptr<HostWindow> window;
    };

    static void open (Hosted& hosted)
    {
        auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
        hosted.plugin = std::move (loaded.instance);
        hosted.view.reset (hosted.plugin->createEditorIfNeeded());
        ASSERT_NE (hosted.view, nullptr);
        hosted.window = std::make_unique<HostWindow> (*hosted.view, juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (*hosted.window)); }));

        // A digital audio workstation's window is the one the user works in: it
        // asks for the focus, and the manager gives it.
        if (GetParam().takesFocus)
        {
            hosted.window->toFront (true);
            ASSERT_TRUE (dispatchUntil ([&] { return holdsTheFocus (*hosted.window); }));
        }
    }
};
} // namespace

TEST_P (HostedEditorUnderWindowManager, TypedTextReachesTheFieldsAndOneInlineEditorOpensAtATime)
{
    const ScopedHome home;
    Hosted hosted;
    open (hosted);
    ASSERT_FALSE (HasFatalFailure());
    auto& plugin = *hosted.plugin;
    auto& window = *hosted.window;

    {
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
    }
}

TEST_P (HostedEditorUnderWindowManager, TheSyncChipSwitchesLikeAnyOtherSwitchAndTheHeaderKnobsShowTheirValue)
{
    const ScopedHome home;
    Hosted hosted;
    open (hosted);
    ASSERT_FALSE (HasFatalFailure());
    auto& window = *hosted.window;
    auto* sync = parameterNamed (*hosted.plugin, "lfo 1 sync");
    ASSERT_NE (sync, nullptr);
    User user { window };

    // The GLIDE knob's value shows under it while the mouse is over it, and only then.
    const auto readoutInk = [&]
    {
        const auto shot = grabScreen (window);
        int ink = 0;

        for (int y = glideReadout.getY(); y < glideReadout.getBottom(); ++y)
            for (int x = glideReadout.getX(); x < glideReadout.getRight(); ++x)
                ink += rgbDistance (shot.getPixelAt (x, y), pageBackground) > 150 ? 1 : 0;

        return ink;
    };

    user.moveTo (footer);
    EXPECT_TRUE (dispatchUntil ([&] { return readoutInk() == 0; }, 3000));
    user.moveTo (glideKnob);
    EXPECT_TRUE (dispatchUntil ([&] { return readoutInk() > 20; }, 3000)) << "no value under GLIDE";
    saveSnapshot (grabScreen (window), juce::String ("hosted-editor-glide-hovered-") + (GetParam().takesFocus ? "focused" : "unfocused"));
    user.moveTo (footer);
    EXPECT_TRUE (dispatchUntil ([&] { return readoutInk() == 0; }, 3000)) << "the value stayed after the mouse left";

    // SYNC is a choice of two: each click flips it (clicks far enough apart not to
    // make a double-click), so do space and each notch of the wheel.
    const auto syncBecomes = [&] (float expected) { return dispatchUntil ([&] { return sync->getValue() == expected; }, 3000); };
    ASSERT_EQ (sync->getValue(), 0.0f);
    user.click (lfoSyncChip);
    EXPECT_TRUE (syncBecomes (1.0f)) << "a click didn't switch it on";
    settle (600);
    user.click (lfoSyncChip);
    EXPECT_TRUE (syncBecomes (0.0f)) << "a click didn't switch it off";
    user.key ("space");
    EXPECT_TRUE (syncBecomes (1.0f)) << "space didn't flip it";
    user.click (lfoSyncChip, 1, 5); // a notch down
    EXPECT_TRUE (syncBecomes (0.0f)) << "the wheel didn't flip it";
    user.click (lfoSyncChip, 1, 4); // a notch up
    EXPECT_TRUE (syncBecomes (1.0f)) << "the wheel didn't flip it back";

    // A double-click flips it twice and opens its editor, which takes the name.
    settle (600);
    user.tap (lfoSyncChip, 2);
    user.type ("free");
    user.key ("Return");
    EXPECT_TRUE (syncBecomes (0.0f)) << "typing \"free\" didn't set it";
    settle (600);
    user.tap (lfoSyncChip, 2);
    user.type ("Sync");
    user.key ("Return");
    EXPECT_TRUE (syncBecomes (1.0f)) << "typing \"Sync\" didn't set it";
}

INSTANTIATE_TEST_SUITE_P (HostWindows, HostedEditorUnderWindowManager,
                          ::testing::Values (HostKind { "NeverFocusedByTheManager", false },
                                             HostKind { "TakesTheFocusAsADawDoes", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
