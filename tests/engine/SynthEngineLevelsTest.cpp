#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;
using vestrel::ModDest;
using vestrel::ModSource;

// The sub's level knob reaches further down than the other levels: it is still
// heard at -100 dB and only falls silent at -110 dB. The oscillators are muted
// outright (two full-velocity slots of -60 dB each on each level take them below
// the -90 dB floor), so the sub is all there is.
TEST (SynthEngineLevels, TheSubFallsSilentOnlyAtMinus110Decibels)
{
    const auto level = [] (float subDb)
    {
        Synth synth;
        for (int slot = 1; slot <= 4; ++slot)
        {
            const auto n = juce::String (slot);
            synth.set ("mod" + n + "Source", static_cast<float> (ModSource::velocity))
                .set ("mod" + n + "Dest", static_cast<float> (slot <= 2 ? ModDest::osc1Level : ModDest::osc2Level))
                .set ("mod" + n + "Amount", -1.0f);
        }
        synth.set ("subLevel", subDb);
        const auto out = synth.render (Performance().noteOn (0, 57), synth.samples (0.5));
        return rmsOf (out.left, synth.samples (0.2), synth.samples (0.3));
    };

    const double reference = level (-80.0f);
    ASSERT_GT (reference, 1.0e-5);

    EXPECT_NEAR (decibels (level (-100.0f) / reference), -20.0, 0.1);
    EXPECT_NEAR (decibels (level (-109.0f) / reference), -29.0, 0.1);
    EXPECT_EQ (level (-110.0f), 0.0);
    EXPECT_EQ (level (-120.0f), 0.0);
}
} // namespace
