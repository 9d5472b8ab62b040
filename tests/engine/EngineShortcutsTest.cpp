#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
// Renders a busy performance through a processor whose engine either takes its
// shortcuts (one set of filter coefficients per control step computing only what
// the heard models need, no settings for the idle drive/filter set, one render
// for two voices or two sub oscillators that play alike, no LFO settings handed
// over again unchanged, no upsampling of the silent work buffer) or does
// everything the long way. Both compute with the scalar kernels, so the
// shortcuts alone are compared.
std::vector<float> renderPerformance (bool referencePath)
{
    VestrelAudioProcessor processor;
    processor.engine.useReferencePaths = referencePath;
    processor.engine.useScalarKernels = true;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    const auto set = [&] (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); };
    set ("osc2Level", 0.0f);
    set ("osc2Detune", 9.0f);
    set ("osc1Wave", 5.0f);
    set ("osc1DcwDepth", 0.7f);
    set ("subMode", 1.0f);
    set ("subLevel", -8.0f);
    set ("noiseLevel", -30.0f);
    set ("noiseColour", 1.0f);
    set ("drive", 12.0f);
    set ("filterCutoff", 900.0f);
    set ("filterReso", 0.6f);
    set ("filterEnvAmount", 30.0f);
    set ("lfo1Depth", 0.8f);
    set ("lfo1Rate", 3.0f);
    set ("mod2Source", 5.0f); // lfo -> cutoff
    set ("mod2Dest", 1.0f);
    set ("mod2Amount", 0.5f);
    set ("oscDrift", 0.4f);
    processor.prepareToPlay (sampleRate, blockSize);

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Every filter model and drive position in turn, switched while notes sound,
    // so model crossfades, drive-position crossfades with the set exchange, and
    // a phase model that falls silent and returns all happen.
    const float models[] = { 0, 3, 1, 3, 2, 0, 3, 3, 1 };
    for (int block = 0; block < 360; ++block)
    {
        midi.clear();
        if (block % 40 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 40) * 5, (juce::uint8) 100), 17);
        if (block % 40 == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block / 40) * 5), 3);
        if (block % 20 == 10)
            set ("filterModel", models[(block / 20) % 9]);
        if (block % 27 == 5)
            set ("drivePosition", (block / 27) % 2 == 0 ? 1.0f : 0.0f);
        if (block % 33 == 7)
            set ("filterCutoff", 200.0f + 300.0f * static_cast<float> (block % 7));

        // Voices that play alike and stop doing so: drift off and back on, the
        // pair going wide and mono, detune to nothing, hard sync both ways.
        if (block % 45 == 12)
            set ("oscDrift", (block / 45) % 2 == 0 ? 0.0f : 0.4f);
        if (block % 50 == 20)
            set ("stereoMode", (block / 50) % 2 == 0 ? 0.0f : 1.0f);
        if (block % 60 == 25)
            set ("osc2Detune", (block / 60) % 3 == 0 ? 0.0f : 9.0f);
        if (block % 80 == 39)
        {
            set ("syncOsc2", (block / 80) % 2 == 0 ? 1.0f : 0.0f);
            set ("syncOsc1", (block / 80) % 3 == 1 ? 1.0f : 0.0f);
        }

        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }
    return output;
}

TEST (EngineShortcuts, SoundBitForBitLikeTheLongWay)
{
    const auto shared = renderPerformance (false);
    const auto reference = renderPerformance (true);

    ASSERT_EQ (shared.size(), reference.size());
    double energy = 0.0;
    for (size_t i = 0; i < shared.size(); ++i)
    {
        ASSERT_EQ (shared[i], reference[i]) << "sample " << i;
        energy += shared[i] * shared[i];
    }
    EXPECT_GT (energy, 1.0) << "the performance must actually sound";
}
} // namespace
