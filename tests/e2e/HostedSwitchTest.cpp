#include <gtest/gtest.h>

#include "host/VestrelHost.h"
#include "support/MessageLoop.h"

#include <vector>

// The plug-in's on/off switches as a host meets them through the built
// Vestrel.vst3. A host may write any value between 0 and 1 to a switch (an
// automation curve passing through, a randomising host); the switch is then on or
// off, and what the host reads back, and what a saved project brings back, is that.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* const switchNames[] = { "osc 1 sync", "osc 2 sync", "drive enabled", "auto makeup", "filter enabled", "legato" };

vestrel::host::LoadedPlugin loadFresh()
{
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error.toStdString();
    return loaded;
}

juce::Array<juce::AudioProcessorParameter*> switches (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> found;
    for (auto* parameter : vestrel::host::automatableParameters (plugin))
        for (const char* name : switchNames)
            if (parameter->getName (100) == name)
                found.add (parameter);
    return found;
}

// A host whose transport runs: the plug-in then takes parameter changes only with
// the audio it renders, never from the controller on the side.
struct RunningTransport final : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (true);
        position.setBpm (120.0);
        return position;
    }
};

void renderOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

TEST (HostedSwitches, AnInBetweenValueReadsBackOnOrOffAndASavedProjectBringsThatBack)
{
    RunningTransport transport;

    for (const bool playing : { false, true })
    {
        for (const float written : { 0.103f, 0.6f, 0.4999f })
        {
            SCOPED_TRACE (juce::String (playing ? "transport running, " : "transport stopped, ") + "wrote "
                          + juce::String (written));
            const float expected = written >= 0.5f ? 1.0f : 0.0f;

            auto original = loadFresh();
            ASSERT_TRUE (original);
            auto& plugin = *original.instance;
            plugin.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            plugin.prepareToPlay (sampleRate, blockSize);
            if (playing)
                plugin.setPlayHead (&transport);
            renderOneBlock (plugin);

            const auto onOff = switches (plugin);
            ASSERT_EQ (onOff.size(), 6);
            for (auto* parameter : onOff)
                parameter->setValueNotifyingHost (written);
            renderOneBlock (plugin);

            // The plug-in answers on its message thread, as it reports any value it
            // set itself.
            const auto allRead = [&]
            {
                for (auto* parameter : onOff)
                    if (parameter->getValue() != expected)
                        return false;
                return true;
            };
            vestrel::testing::dispatchUntil (allRead, 5000);
            std::vector<float> readBack;
            for (auto* parameter : onOff)
            {
                readBack.push_back (parameter->getValue());
                EXPECT_EQ (parameter->getValue(), expected) << parameter->getName (100);
                EXPECT_EQ (parameter->getText (parameter->getValue(), 100), expected > 0.5f ? "On" : "Off");
            }

            // The host's next blocks carry what it now holds; nothing moves again.
            renderOneBlock (plugin);
            vestrel::testing::settle (100);
            for (auto* parameter : onOff)
                EXPECT_EQ (parameter->getValue(), expected) << parameter->getName (100) << " after rendering on";

            juce::MemoryBlock state;
            plugin.getStateInformation (state);
            plugin.releaseResources();

            // The plug-in's chunk keeps a switch as 0 or 1, as it always has.
            const auto chunk = vestrel::host::componentStream (state);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
            ASSERT_NE (xml, nullptr);
            for (const char* id : { "syncOsc1", "syncOsc2", "driveEnabled", "driveAutoMakeup", "filterEnabled", "legato" })
            {
                const auto* saved = xml->getChildByAttribute ("id", id);
                ASSERT_NE (saved, nullptr) << id;
                EXPECT_EQ (saved->getDoubleAttribute ("value", -1.0), static_cast<double> (expected)) << id;
            }

            auto restored = loadFresh();
            ASSERT_TRUE (restored);
            restored.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            const auto restoredSwitches = switches (*restored.instance);
            ASSERT_EQ (restoredSwitches.size(), 6);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (restoredSwitches[i]->getValue(), readBack[static_cast<size_t> (i)])
                    << restoredSwitches[i]->getName (100) << " restored";
        }
    }
}
} // namespace
