#include <gtest/gtest.h>

#include "host/VestrelHost.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <vector>

// The plug-in's switches and choices as a host meets them through the built
// Vestrel.vst3. A host may write any value between two steps (an automation curve
// passing through, a randomising host); the plug-in then takes the nearest step.
// The host keeps what it wrote and hears nothing back, however long it waits: its
// text is the step taken, and a saved project brings back that step.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

vestrel::host::LoadedPlugin loadFresh()
{
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error.toStdString();
    return loaded;
}

// The switches and choices, as the host sees them: the parameters with steps.
juce::Array<juce::AudioProcessorParameter*> steppedParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> found;
    for (auto* parameter : vestrel::host::automatableParameters (plugin))
        if (parameter->isDiscrete())
            found.add (parameter);
    return found;
}

// Counts what the host's parameters hear after its own writes.
struct HostListener final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++heard; }
    void parameterGestureChanged (int, bool) override { ++heard; }

    std::atomic<int> heard { 0 };
};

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

TEST (HostedSwitches, AnInBetweenValueIsKeptByTheHostShowsTheStepTakenAndASavedProjectBringsThatStepBack)
{
    RunningTransport transport;

    for (const bool playing : { false, true })
    {
        for (const float written : { 0.103f, 0.6f, 0.4999f })
        {
            SCOPED_TRACE (juce::String (playing ? "transport running, " : "transport stopped, ") + "wrote "
                          + juce::String (written));

            auto original = loadFresh();
            ASSERT_TRUE (original);
            auto& plugin = *original.instance;
            plugin.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            plugin.prepareToPlay (sampleRate, blockSize);
            if (playing)
                plugin.setPlayHead (&transport);
            renderOneBlock (plugin);

            const auto stepped = steppedParameters (plugin);
            ASSERT_EQ (stepped.size(), 35) << "six switches and 29 choices";
            std::vector<juce::String> shown;
            for (auto* parameter : stepped)
            {
                parameter->setValueNotifyingHost (written);
                shown.push_back (parameter->getText (written, 100));
            }

            HostListener listener;
            for (auto* parameter : stepped)
                parameter->addListener (&listener);

            // The host's next blocks carry what it wrote, and the plug-in's message
            // loop has time to send anything it would; nothing comes back.
            for (int block = 0; block < 20; ++block)
            {
                renderOneBlock (plugin);
                vestrel::testing::settle (10);
            }

            for (auto* parameter : stepped)
                parameter->removeListener (&listener);
            EXPECT_EQ (listener.heard.load(), 0) << "values sent back to the host";

            for (auto* parameter : stepped)
                EXPECT_EQ (parameter->getValue(), written) << parameter->getName (100);

            juce::MemoryBlock state;
            plugin.getStateInformation (state);
            plugin.releaseResources();

            // The plug-in's chunk keeps a switch as 0 or 1 and a choice as its index,
            // as it always has.
            const auto chunk = vestrel::host::componentStream (state);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
            ASSERT_NE (xml, nullptr);
            for (const char* id : { "syncOsc1", "syncOsc2", "driveEnabled", "driveAutoMakeup", "filterEnabled", "legato" })
            {
                const auto* saved = xml->getChildByAttribute ("id", id);
                ASSERT_NE (saved, nullptr) << id;
                EXPECT_EQ (saved->getDoubleAttribute ("value", -1.0), written >= 0.5f ? 1.0 : 0.0) << id;
            }
            const auto* octave = xml->getChildByAttribute ("id", "octave");
            ASSERT_NE (octave, nullptr);
            EXPECT_EQ (octave->getDoubleAttribute ("value", -1.0), std::round (written * 4.0f));

            auto restored = loadFresh();
            ASSERT_TRUE (restored);
            restored.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            vestrel::testing::settle (50);
            const auto restoredSteps = steppedParameters (*restored.instance);
            ASSERT_EQ (restoredSteps.size(), 35);
            for (int i = 0; i < restoredSteps.size(); ++i)
            {
                auto* parameter = restoredSteps[i];
                const auto steps = static_cast<float> (parameter->getNumSteps() - 1);
                const auto value = parameter->getValue();
                EXPECT_NEAR (value * steps, std::round (value * steps), 1.0e-4f) << parameter->getName (100) << ": a step's own value";
                EXPECT_EQ (parameter->getText (value, 100), shown[static_cast<size_t> (i)]) << parameter->getName (100) << " restored";
            }
        }
    }
}
} // namespace
