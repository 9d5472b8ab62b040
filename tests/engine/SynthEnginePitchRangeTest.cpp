#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;
using vestrel::ModDest;
using vestrel::ModSource;

constexpr float pwmWave = 8.0f;
constexpr float octaveDownTwo = 0.0f; // index of "-2"

float peakOf (const Stereo& out) { return std::max (analysis::peak (out.left), analysis::peak (out.right)); }

// A hertz detune larger than a low note's own frequency would put oscillator 2
// below 0 Hz. At the bottom of the keyboard that patch must still sound like a
// synthesizer: a low note, then a high one, at an ordinary level.
TEST (SynthEnginePitchRange, NegativeHertzDetuneAtTheBottomOfTheKeyboardStaysBelowFullScale)
{
    const std::pair<int, int> keys[] = { { 31, 101 }, { 24, 96 } };

    for (const auto& [low, high] : keys)
    {
        SCOPED_TRACE (::testing::Message() << "keys " << low << " then " << high);
        Synth synth (48000.0);
        synth.set ("detuneMode", 1.0f) // "hz"
            .set ("osc2DetuneHz", -19.37f)
            .set ("osc2Level", -7.5f)
            .set ("osc2Wave", pwmWave)
            .set ("phaseMode", 1.0f) // "first"
            .set ("octave", octaveDownTwo);

        const int change = synth.samples (0.64);
        const auto out = synth.render (Performance().noteOn (0, low, 100).noteOff (change, low).noteOn (change, high, 100),
                                       change + synth.samples (1.5));

        EXPECT_LT (peakOf (out), 1.0f);
        EXPECT_GT (rmsOf (out.left, change + synth.samples (0.5), synth.samples (0.5)), 0.01) << "the high note sounds";
    }
}

// Pushed below 0 Hz, oscillator 2 stops at its lowest frequency, far below
// hearing, instead of running backwards: turning the detune further down never
// brings its pitch back up. Alone (oscillator 1 and the sub silenced) it leaves
// only what the voice's DC blocker lets through of a standing wave.
TEST (SynthEnginePitchRange, OscillatorPushedBelowZeroHertzFallsSilentInsteadOfRunningBackwards)
{
    constexpr int key = 7; // 12.2 Hz with the octave at "0"

    for (const float wave : { 0.0f, 5.0f, pwmWave })
        for (const float stereo : { 0.0f, 1.0f }) // wide: voice B gets the opposite detune, so it detunes the other way
        {
            SCOPED_TRACE (::testing::Message() << "wave " << wave << ", stereo mode " << stereo);
            const auto play = [&] (float detuneHz)
            {
                Synth synth (48000.0);
                synth.set ("osc1Level", -60.0f)
                    .set ("subLevel", -120.0f)
                    .set ("osc2Level", 0.0f)
                    .set ("osc2Wave", wave)
                    .set ("osc2DcwDepth", 1.0f)
                    .set ("stereoMode", stereo)
                    .set ("detuneMode", 1.0f)
                    .set ("osc2DetuneHz", detuneHz)
                    .set ("ampRelease", 0.01f);
                return synth.render (Performance().noteOn (0, key), synth.samples (3.0));
            };

            // -19 Hz would be 6.8 Hz backwards; +19 Hz is 31.2 Hz forwards.
            const auto below = play (-19.0f);
            const auto above = play (19.0f);
            const int from = 48000, count = 96000;
            EXPECT_LT (rmsOf (below.left, from, count), 0.01 * rmsOf (above.left, from, count));
            if (stereo == 1.0f)
            {
                EXPECT_LT (rmsOf (below.right, from, count), 0.01 * rmsOf (above.right, from, count));
            }
        }
}

// A pitch modulated beyond half the oversampled rate would fold back into the
// audible band as a ghost tone; the oscillators stop at the top of their range
// instead, where the downsampler removes them. At 44.1 kHz the voice runs at
// 88.2 kHz: key 127 raised 46.24 semitones is 181.4 kHz, which would alias to
// 5 kHz, and the sub an octave below would alias to 2.5 kHz.
TEST (SynthEnginePitchRange, PitchAboveTheOversampledNyquistDoesNotFoldBackIntoHearing)
{
    struct Case
    {
        const char* what;
        float osc1Level, subLevel, wave;
    };
    const Case cases[] = {
        { "saw", 0.0f, -120.0f, 0.0f },
        { "pwm", 0.0f, -120.0f, pwmWave },
        { "sub", -60.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Synth synth (44100.0);
        synth.set ("osc1Level", c.osc1Level)
            .set ("osc1Wave", c.wave)
            .set ("subLevel", c.subLevel)
            .set ("octave", 4.0f) // "+2"
            .set ("mod2Source", static_cast<float> (ModSource::modWheel))
            .set ("mod2Dest", static_cast<float> (ModDest::pitch))
            .set ("mod2Amount", 46.24f / 48.0f);

        const auto out = synth.render (Performance().modWheel (0, 127).noteOn (0, 127), synth.samples (0.5));
        const int from = synth.samples (0.2);
        EXPECT_LT (rmsOf (out.left, from, synth.samples (0.25)), 0.001);
    }
}
} // namespace
