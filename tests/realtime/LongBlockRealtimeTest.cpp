#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/RealtimeGuard.h"

#include <string>

namespace
{
// Under the VST3 wrapper the processor writes into the wrapper's own buffer, which
// holds the block the host prepared for whatever length the host then sends. A
// longer block must stay inside it, and neither allocate nor lock on the way,
// whether played or, with the wrapper's bypass on, handed over as bypassed.
TEST (RealtimeGuard, ABlockLongerThanTheWrapperPreparedForStaysInsideItsBufferWithoutAllocating)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    VestrelAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    constexpr int prepared = 256;
    processor.setRateAndBufferSizeDetails (48000.0, prepared);
    processor.prepareToPlay (48000.0, prepared);

    // Each channel of the wrapper's buffer, followed by what lies beyond it: a value
    // no block writes.
    constexpr float beyond = 12345.0f;

    // The last is longer even than the room the processor keeps for long blocks.
    for (const bool bypassed : { false, true })
    {
        for (const int length : { 4096, vestrel::longBlockRoomSamples, vestrel::longBlockRoomSamples + 1 })
        {
            SCOPED_TRACE (std::string (bypassed ? "a bypassed" : "a") + " block of " + std::to_string (length));
            juce::AudioBuffer<float> memory (2, length);
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (memory.getWritePointer (channel), beyond, length);

            juce::AudioBuffer<float> claimed (memory.getArrayOfWritePointers(), 2, length);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (100)), 0);

            if (bypassed)
                EXPECT_REALTIME_SAFE (processor.processBlockBypassed (claimed, midi), "the bypassed long block");
            else
                EXPECT_REALTIME_SAFE (processor.processBlock (claimed, midi), "the long block");

            EXPECT_EQ (processor.getLastNote(), 57) << "the key is taken";
            const bool played = ! bypassed && length <= vestrel::longBlockRoomSamples;
            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_EQ (memory.getMagnitude (channel, 0, prepared), 0.0f) << "the wrapper's own samples are silent";
                const auto past = juce::FloatVectorOperations::findMinAndMax (memory.getReadPointer (channel, prepared), length - prepared);
                EXPECT_TRUE (past.getStart() == beyond && past.getEnd() == beyond)
                    << "written past the prepared block on channel " << channel << ": " << past.getStart() << " to " << past.getEnd();
                EXPECT_EQ (claimed.getMagnitude (channel, 0, claimed.getNumSamples()) > 0.1f, played)
                    << "channel " << channel << " of what the wrapper copies out";
            }

            midi.clear();
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            juce::AudioBuffer<float> next (2, prepared);
            processor.processBlock (next, midi);
        }
    }
}
} // namespace
