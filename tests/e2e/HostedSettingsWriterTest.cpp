#include <gtest/gtest.h>

#include "e2e/HostedEditorSupport.h"
#include "support/StoredSetting.h"

#include <memory>

// The settings file as a host's plug-in writes it: by a thread of the plug-in's own
// that lives while an editor is open and is gone, joined, once the last one closes.
using vestrel::testing::storedSetting;
using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

// How many threads of this process carry `name`.
int threadsNamed (const juce::String& name)
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}
} // namespace

TEST (HostedSettings, AScaleTheHostSetsIsWrittenByAThreadThatEndsWithTheEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    constexpr const char* writerName = "VestrelSettings";
    ASSERT_EQ (threadsNamed (writerName), 0);

    const ScopedHome home;
    const auto settings = home.folder.getChildFile (".Vestrel").getChildFile ("Vestrel.settings");
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    ASSERT_TRUE (loaded) << loaded.error.toStdString();

    {
        std::unique_ptr<juce::AudioProcessorEditor> view (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);
        HostWindow window (*view, juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (window)); }));
        EXPECT_EQ (threadsNamed (writerName), 1) << "one writer for the open editor";

        // The host makes the window about 125 % as large: the editor takes that scale
        // and stores it.
        view->setSize (1400, 860);
        ASSERT_TRUE (dispatchUntil ([&] { return storedSetting (settings, "displayScale") == juce::String ("1.25"); }, 10000))
            << "the scale never reached " << settings.getFullPathName();
        view.reset();
    }

    EXPECT_EQ (threadsNamed (writerName), 0) << "the writer outlived the editor";
    loaded.instance.reset();
    EXPECT_EQ (threadsNamed (writerName), 0);
    EXPECT_EQ (storedSetting (settings, "displayScale"), juce::String ("1.25"));
}
