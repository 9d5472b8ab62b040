#include <gtest/gtest.h>

#include "engine/SwitchingPerformance.h"

namespace
{
// Renders a busy performance through a processor whose engine either takes its
// shortcuts (one set of filter coefficients per control step computing only what
// the heard models need, no settings for the idle drive/filter set, one render
// for two voices or two sub oscillators that play alike, no LFO settings handed
// over again unchanged, no upsampling of the silent work buffer) or does
// everything the long way. Both compute with the scalar kernels, so the
// shortcuts alone are compared.
enginetest::Stereo renderPerformance (bool referencePath)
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

    return enginetest::renderSwitchingPerformance (processor, [] (int block, auto change)
    {
        if (block % 33 == 7)
            change ("filterCutoff", 200.0f + 300.0f * static_cast<float> (block % 7));
    });
}

TEST (EngineShortcuts, SoundBitForBitLikeTheLongWay)
{
    const auto shared = renderPerformance (false);
    const auto reference = renderPerformance (true);

    ASSERT_EQ (shared.size(), reference.size());
    double energy = 0.0;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (size_t i = 0; i < shared.left.size(); ++i)
        {
            ASSERT_EQ (shared.channel (channel)[i], reference.channel (channel)[i]) << "channel " << channel << ", sample " << i;
            energy += shared.channel (channel)[i] * shared.channel (channel)[i];
        }
    }
    EXPECT_GT (energy, 1.0) << "the performance must actually sound";
}
} // namespace
