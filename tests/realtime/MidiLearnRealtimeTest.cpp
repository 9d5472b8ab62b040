#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/RealtimeGuard.h"

namespace
{
// Learning a controller, applying learnt controllers and feeding the scope all run
// inside processBlock: none of it may allocate or lock. The editor's side (arming,
// the host reports, reading the scope) runs between blocks, as it would on the
// message thread.
TEST (RealtimeGuard, LearningAndLearntControllersNeitherAllocateNorLock)
{
    VestrelAudioProcessor processor;
    constexpr int blockSize = 256;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<float> scope (1024);
    juce::Random random (77);

    const char* targets[] = { "filterCutoff", "octave", "legato", "filterReso", "osc1Wave", "lfo1Rate" };
    int controller = 2;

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

        EXPECT_REALTIME_SAFE (processor.processBlock (buffer, midi), "round " << round);

        processor.timerCallback();
        processor.readScopeSamples (scope.data());
    }

    EXPECT_FALSE (processor.isLearningParameter ("lfo1Rate")) << "the last learn was taken";
}
} // namespace
