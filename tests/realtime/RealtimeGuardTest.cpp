#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/RealtimeGuard.h"

#include <algorithm>
#include <mutex>

namespace
{
int* volatile escaped = nullptr; // keeps the compiler from eliding the allocation below

TEST (RealtimeGuard, SeesAllocationsAndLocks)
{
    std::mutex mutex;
    realtime::RealtimeGuard guard;

    escaped = new int (3);
    delete escaped;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }

    EXPECT_GE (guard.counts().allocations, 2);
    EXPECT_GE (guard.counts().locks, 2);
}

// The guard names each call by its stack: a lock the plug-in's code takes (the
// preset name sits behind the processor's lock) is the plug-in's, even when it is
// the framework's lock class that does it; one taken by the framework on its own
// (asking which thread is the message thread) is the framework's.
TEST (RealtimeGuard, TellsThePluginsLocksFromTheFrameworks)
{
    VestrelAudioProcessor processor;
    realtime::Attribution attribution;
    {
        realtime::RealtimeGuard guard (true);
        const auto name = processor.getPresetName();
        juce::ignoreUnused (name, juce::MessageManager::existsAndIsCurrentThread());
        attribution = guard.attribute();
    }

    EXPECT_EQ (attribution.project.locks, 1) << attribution.describe (true);
    EXPECT_EQ (attribution.framework.locks, 1) << attribution.describe (false);
    EXPECT_EQ (attribution.project.allocations + attribution.framework.allocations, 0);
    EXPECT_EQ (attribution.unrecorded, 0);

    // The stacks read as names, local functions included.
    const auto named = [&] (const char* function)
    {
        return std::any_of (attribution.sites.begin(), attribution.sites.end(), [&] (const realtime::Site& site)
                            { return std::any_of (site.frames.begin(), site.frames.end(), [&] (const std::string& frame)
                                                  { return frame.find (function) != std::string::npos; }); });
    };
    EXPECT_TRUE (named ("vestrel::ProcessorBase::getPresetName()")) << attribution.describe (true);
    EXPECT_TRUE (named ("juce::MessageManager::existsAndIsCurrentThread()")) << attribution.describe (false);
}

// Plays a long, busy performance through the real processor and checks that no
// block allocates or locks. Between blocks (outside the guard, as a host or the
// editor would) every parameter is moved: each choice through all its entries and
// the continuous ones to random places, so every mode of the engine is visited
// and its crossfades run while notes sound.
TEST (RealtimeGuard, ProcessBlockNeitherAllocatesNorLocks)
{
    VestrelAudioProcessor processor;
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlock = 512;
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    processor.prepareToPlay (sampleRate, maximumBlock);

    juce::AudioBuffer<float> buffer (2, maximumBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (1234);

    const auto& parameters = processor.getParameters();
    int key = 48;
    long blocks = 0;

    const auto playBlock = [&] (int length)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (30 + random.nextInt (97))), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::noteOff (1, key - 5), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, random.nextInt (128)), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, random.nextInt (128)), random.nextInt (length));
        if (blocks % 17 == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), random.nextInt (length));
        key = 36 + (key + 7) % 48;

        buffer.setSize (2, length, false, false, true);
        EXPECT_REALTIME_SAFE (processor.processBlock (buffer, midi), "block " << blocks);
        ++blocks;
    };

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const int steps = juce::jlimit (2, 24, ranged->getNumSteps());

        for (int step = 0; step < steps; ++step)
        {
            ranged->setValueNotifyingHost (static_cast<float> (step) / static_cast<float> (steps - 1));
            playBlock (1 + random.nextInt (maximumBlock));
            playBlock (maximumBlock);
        }
        ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }

    for (int round = 0; round < 200; ++round)
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];
        parameter->setValueNotifyingHost (random.nextFloat());
        playBlock (1 + random.nextInt (maximumBlock));
    }
}

// The engine's own paths, one by one: every waveform on both oscillators and on
// the sub in "pd" mode, every filter model with every drive mode, the LFO synced
// in all its shapes, and the crossfades of drive mode, filter model, drive
// position and sub routing running across short blocks while a note sounds,
// including a new note in the middle of one and a start from silence.
// The engine's vector kernels run with the best instructions the processor has,
// or with the baseline ones; the scalar kernels are the reference they are held to.
struct EngineKernels
{
    const char* name;
    bool baseline, scalar;
};

class RealtimeGuardKernels : public ::testing::TestWithParam<EngineKernels>
{
};

TEST_P (RealtimeGuardKernels, EveryEnginePathAndCrossfadeRunsWithoutAllocatingOrLocking)
{
    VestrelAudioProcessor processor;
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlock = 256;
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    processor.prepareToPlay (sampleRate, maximumBlock);
    processor.engine.useBaselineInstructions = GetParam().baseline;
    processor.engine.useScalarKernels = GetParam().scalar;

    const auto set = [&] (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); };
    set ("osc2Level", -3.0f);
    set ("osc1DcwDepth", 0.8f);
    set ("osc2DcwDepth", 0.8f);
    set ("oscDrift", 0.6f);
    set ("subMode", static_cast<float> (vestrel::SubMode::pd));
    set ("subDcwDepth", 0.7f);
    set ("subLevel", -6.0f);
    set ("noiseLevel", -20.0f);
    set ("noiseColour", static_cast<float> (vestrel::NoiseColour::pink));
    set ("noiseRouting", 0.5f);
    set ("drive", 12.0f);
    set ("driveAutoMakeup", 1.0f);
    set ("filterCutoff", 900.0f);
    set ("filterReso", 0.6f);
    set ("filterEnvAmount", 24.0f);
    set ("stereoMode", static_cast<float> (vestrel::StereoMode::wide));
    set ("lfo1Depth", 1.0f);
    set ("lfo1Sync", static_cast<float> (vestrel::LfoSyncMode::sync));
    set ("mod2Source", static_cast<float> (vestrel::ModSource::lfo1));
    set ("mod2Dest", static_cast<float> (vestrel::ModDest::cutoff));
    set ("mod2Amount", 0.4f);

    juce::AudioBuffer<float> buffer (2, maximumBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    long blocks = 0;

    const auto play = [&] (int length, std::initializer_list<juce::MidiMessage> events = {}, int eventSample = 0)
    {
        midi.clear();
        for (const auto& message : events)
            midi.addEvent (message, eventSample);
        buffer.setSize (2, length, false, false, true);
        EXPECT_REALTIME_SAFE (processor.processBlock (buffer, midi), "block " << blocks);
        ++blocks;
    };

    const auto on = [] (int key) { return juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (100)); };
    const auto off = [] (int key) { return juce::MidiMessage::noteOff (1, key); };

    play (maximumBlock, { on (45) });
    ASSERT_TRUE (processor.engine.isSounding());

    for (int wave = 0; wave < vestrel::numWaveforms; ++wave)
    {
        set ("osc1Wave", static_cast<float> (wave));
        set ("osc2Wave", static_cast<float> (vestrel::numWaveforms - 1 - wave));
        set ("subWave", static_cast<float> (wave));
        play (maximumBlock);
        play (97);
    }

    for (int shape = 0; shape < 4; ++shape)
    {
        set ("lfo1Shape", static_cast<float> (shape));
        set ("lfo1Rate", 0.1f + 0.25f * static_cast<float> (shape));
        play (maximumBlock);
    }

    // Each switch starts a 5 ms (240 sample) crossfade that runs over several blocks.
    const auto crossfade = [&] (const char* id, float value)
    {
        set (id, value);
        for (int i = 0; i < 5; ++i)
            play (64);
    };

    int position = 0, routing = 0;
    for (int model = 0; model < 4; ++model)
        for (int mode = 0; mode < 3; ++mode)
        {
            crossfade ("filterModel", static_cast<float> (model));
            crossfade ("driveMode", static_cast<float> (mode));
            crossfade ("drivePosition", static_cast<float> (position = 1 - position));
            crossfade ("subRouting", static_cast<float> (routing = 1 - routing));
        }

    // A new note in the middle of a crossfade, then a release into silence and a
    // start from it.
    set ("drivePosition", static_cast<float> (position = 1 - position));
    set ("filterModel", 1.0f);
    play (64);
    play (64, { on (52) }, 17);
    play (64, { off (45), off (52) }, 3);
    for (int i = 0; i < 50; ++i) // past the 0.2 s release
        play (maximumBlock);
    EXPECT_FALSE (processor.engine.isSounding());
    play (maximumBlock, { on (40) }, 100);
    EXPECT_TRUE (processor.engine.isSounding());
}
INSTANTIATE_TEST_SUITE_P (EngineKernels, RealtimeGuardKernels,
                          ::testing::Values (EngineKernels { "vector", false, false }, EngineKernels { "baselineVector", true, false },
                                             EngineKernels { "scalar", false, true }),
                          [] (const ::testing::TestParamInfo<EngineKernels>& kernels) { return std::string (kernels.param.name); });
} // namespace
