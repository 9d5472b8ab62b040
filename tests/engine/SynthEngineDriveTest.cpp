#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

constexpr int key = 45; // 110 Hz
constexpr int fftOrder = 15;

// A sine (the saw at no DCW) with the sub off and velocity out of the level.
void makePure (Synth& synth) { synth.set ("subLevel", -120.0f).set ("mod1Amount", 0.0f); }

Stereo playHeld (Synth& synth) { return synth.render (Performance().noteOn (0, key), synth.samples (0.9)); }

// A drive before a low-pass filter has its overtones taken away again; after it,
// the drive adds them to what the filter let through. Heavy drive on a sine, the
// ladder at 200 Hz: in every mode the note is far purer with the drive before
// the filter than after it.
TEST (SynthEngineDrive, DriveBeforeALowPassSoundsCleanerThanDriveAfterIt)
{
    const auto harmonicsDb = [] (float drivePosition, float driveMode)
    {
        Synth synth;
        makePure (synth);
        synth.set ("drive", 24.0f)
            .set ("driveMode", driveMode)
            .set ("filterCutoff", 200.0f)
            .set ("drivePosition", drivePosition);
        const auto out = playHeld (synth);
        return harmonicDistortionDb (spectrumFrom (out.left, synth.samples (0.2), fftOrder), synth.sampleRate, noteFrequency (key));
    };

    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (::testing::Message() << "drive mode " << mode);
        const double before = harmonicsDb (0.0f, mode);
        const double after = harmonicsDb (1.0f, mode);
        EXPECT_GT (after - before, 15.0) << "overtones against the fundamental, dB: " << before << " with the drive before the filter, "
                                         << after << " after it";
    }
}

// Auto makeup gives back a fixed share of the drive's dB gain, one per drive
// mode. Nothing after the shaper bends the signal (the filter is open and
// without resonance), so switching the makeup on raises the output by exactly
// that share.
TEST (SynthEngineDrive, AutoMakeupGivesBackEachModesShareOfTheDrive)
{
    struct Case
    {
        float mode;
        const char* name;
        float share;
    };
    const Case cases[] = { { 0.0f, "soft", 0.5f }, { 1.0f, "diode", 0.55f }, { 2.0f, "fold", 0.4f } };

    for (const float driveDb : { 6.0f, 18.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << c.name << " at " << driveDb << " dB");
            const auto level = [&] (bool makeup)
            {
                Synth synth;
                makePure (synth);
                synth.set ("osc1Level", -12.0f)
                    .set ("drive", driveDb)
                    .set ("driveMode", c.mode)
                    .set ("driveAutoMakeup", makeup ? 1.0f : 0.0f);
                const auto out = playHeld (synth);
                return rmsOf (out.left, synth.samples (0.2), synth.samples (0.5));
            };

            EXPECT_NEAR (decibels (level (true) / level (false)), c.share * driveDb, 0.01);
        }
}
} // namespace
