#pragma once

#include "e2e/RealInputSupport.h"

#include <memory>

// The built bundle's editor in a host's window on a display of its own, used by hand
// (see RealInputSupport.h). The settings, instantiated in HostedEditorByHandTest.cpp
// for every test of the suite, each run on a display of their own through
// tests/e2e/run-with-openbox.sh: with openbox managing the host's window (a window the
// manager never focused, and one that asked for the focus as a digital audio
// workstation does), and with no window manager at all (--no-window-manager).
namespace vestrel::e2e
{
inline constexpr double handSampleRate = 48000.0;

struct Setting
{
    const char* name;
    const char* windowManager; // as run-with-openbox.sh names it
    bool hostTakesFocus;
};

inline void PrintTo (const Setting& setting, std::ostream* out) { *out << setting.name; }

class HostedEditorByHand : public ::testing::TestWithParam<Setting>
{
protected:
    void SetUp() override
    {
        if (! runsOnThisDisplay (GetParam().windowManager))
            GTEST_SKIP() << "runs through tests/e2e/run-with-openbox.sh";

        ASSERT_TRUE (windowManagerIsReady (GetParam().windowManager)) << "no window manager came up";

        loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), handSampleRate, 512);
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

} // namespace vestrel::e2e
