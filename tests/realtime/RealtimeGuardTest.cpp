#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/RealtimeGuard.h"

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
        {
            realtime::RealtimeGuard guard;
            processor.processBlock (buffer, midi);
            const auto counts = guard.counts();
            ASSERT_EQ (counts.allocations, 0) << "block " << blocks;
            ASSERT_EQ (counts.locks, 0) << "block " << blocks;
        }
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
} // namespace
