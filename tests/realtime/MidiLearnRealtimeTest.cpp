#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/ParameterMachinery.h"
#include "realtime/RealtimeGuard.h"

#include <atomic>
#include <iostream>

namespace
{
// Counts what the framework's parameter machinery is told on the audio thread:
// changes of a parameter, and changes the tree passes on because the plain value
// moved. Counting neither locks nor allocates.
struct MachineryCount final : juce::AudioProcessorParameter::Listener,
                              juce::AudioProcessorValueTreeState::Listener
{
    void parameterValueChanged (int, float) override { changes.fetch_add (1, std::memory_order_relaxed); }
    void parameterGestureChanged (int, bool) override {}
    void parameterChanged (const juce::String&, float) override { treeMoves.fetch_add (1, std::memory_order_relaxed); }

    long known() const { return changes.load() + treeMoves.load(); }

    std::atomic<long> changes { 0 }, treeMoves { 0 };
};

// Learning a controller, applying learnt controllers and feeding the scope all run
// inside processBlock. None of it allocates, and the plug-in's own code takes no
// lock. A learnt move reaches the parameter's listeners at the end of the block, and
// costs the framework what a change of automation costs: one lock of the parameter's
// listener list, and one of the tree's when the plain value moved, and no other. The
// editor's side (arming, reading the scope) runs between blocks, as it would on the
// message thread.
TEST (RealtimeGuard, LearntControllersAllocateNothingAndLockOnlyAsHostAutomationDoes)
{
    VestrelAudioProcessor processor;
    constexpr int blockSize = 256;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    MachineryCount count;
    for (auto* parameter : processor.getParameters())
    {
        parameter->addListener (&count);
        processor.apvts.addParameterListener (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID, &count);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<float> scope (1024);
    juce::Random random (77);

    const juce::String targets[] = { "filterCutoff", "octave", "legato", "filterReso", "osc1Wave", "lfo1Rate" };
    int controller = 2;
    realtime::Counts counts;
    realtime::Attribution attribution;

    {
        realtime::RealtimeGuard guard (true);

        for (int round = 0; round < 300; ++round)
        {
            if (round % 5 == 0)
            {
                processor.beginMidiLearn (targets[(round / 5) % 6]);
                controller = round % 3 == 0 ? 1 : 2 + random.nextInt (100);
            }

            midi.clear();
            if (round % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (48), 1.0f), random.nextInt (blockSize));
            for (int i = 0; i < 4; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, i == 0 ? controller : 2 + random.nextInt (100), random.nextInt (128)),
                               random.nextInt (blockSize));

            processor.processBlock (buffer, midi);
            processor.readScopeSamples (scope.data());
        }

        counts = guard.counts();
        attribution = guard.attribute();
    }

    EXPECT_EQ (counts.allocations, 0) << attribution.describe (false) << attribution.describe (true);
    EXPECT_EQ (realtime::locksOutsideMachinery (attribution), "");
    EXPECT_EQ (attribution.unrecorded, 0);
    EXPECT_EQ (counts.locks, count.known()) << attribution.describe (false) << attribution.describe (true);

    for (auto* parameter : processor.getParameters())
    {
        parameter->removeListener (&count);
        processor.apvts.removeParameterListener (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID, &count);
    }

    EXPECT_FALSE (processor.isLearningParameter ("lfo1Rate")) << "the last learn was taken";
    const auto moves = count.changes.load();
    EXPECT_GT (moves, 200) << "learnt moves are told on the audio thread";
    std::cout << moves << " learnt moves in 300 blocks: " << counts.locks << " framework locks ("
              << static_cast<double> (counts.locks) / static_cast<double> (juce::jmax (1L, moves)) << " per move)\n";
}

// A controller stream as dense as a fast knob sends: 64 messages a block, each
// moving one learnt parameter. The engine follows every message, while the
// parameter's listeners (the host's wrapper among them) hear each block's last value
// once: the framework's locks are paid once per block for the parameter, not once
// per message.
TEST (RealtimeGuard, ADenseLearntControllerStreamIsToldOnceABlock)
{
    VestrelAudioProcessor processor;
    constexpr int blockSize = 256;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    processor.beginMidiLearn ("filterCutoff");
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 0), 0);
    processor.processBlock (buffer, midi);

    MachineryCount count;
    for (auto* parameter : processor.getParameters())
    {
        parameter->addListener (&count);
        processor.apvts.addParameterListener (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID, &count);
    }

    constexpr int numBlocks = 50;
    constexpr int messagesPerBlock = 64;
    constexpr int lowest = 32, span = 128 - lowest;
    realtime::Counts counts;
    realtime::Attribution attribution;

    {
        realtime::RealtimeGuard guard (true);

        for (int block = 0; block < numBlocks; ++block)
        {
            // Every message moves the value, and each block ends somewhere new. The
            // lowest positions, which all land on 20 Hz at the steep bottom of the
            // cutoff's range, are left out.
            midi.clear();
            for (int i = 0; i < messagesPerBlock; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, lowest + (block + 1 + i * 2) % span), i * 4);

            processor.processBlock (buffer, midi);
        }

        counts = guard.counts();
        attribution = guard.attribute();
    }

    for (auto* parameter : processor.getParameters())
    {
        parameter->removeListener (&count);
        processor.apvts.removeParameterListener (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID, &count);
    }

    EXPECT_EQ (counts.allocations, 0) << attribution.describe (false) << attribution.describe (true);
    EXPECT_EQ (realtime::locksOutsideMachinery (attribution), "");
    EXPECT_EQ (count.changes.load(), numBlocks) << "one change a block for the one parameter moved";
    EXPECT_EQ (count.treeMoves.load(), numBlocks);
    EXPECT_EQ (counts.locks, 2 * numBlocks) << attribution.describe (false) << attribution.describe (true);

    const auto& cutoff = *processor.apvts.getParameter ("filterCutoff");
    const auto last = cutoff.convertTo0to1 (cutoff.convertFrom0to1 (static_cast<float> (lowest + (numBlocks + 126) % span) / 127.0f));
    EXPECT_FLOAT_EQ (cutoff.getValue(), last);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("filterCutoff")->load(), cutoff.convertFrom0to1 (last))
        << "the engine holds the last value";
    std::cout << messagesPerBlock << " learnt messages a block on one parameter: "
              << static_cast<double> (counts.locks) / numBlocks << " framework locks a block\n";
}
} // namespace
