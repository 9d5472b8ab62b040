#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

constexpr int key = 45;       // 110 Hz
constexpr int fftOrder = 15;
constexpr float fullDriveDb = 24.0f;
constexpr float fullEnvelopeSemitones = 36.0f;

// Velocity sensitivity turns a knob down for softer notes: at velocity v (0..1)
// and sensitivity s a note sounds as the knob at (1 + (v - 1) s) of its setting
// would at full velocity. Each patch has both sensitivities set, so one read for
// the other, or a scaling the wrong way round, shows.
struct Row
{
    int velocity;
    float velToDrive, velToFilterEnv;
};

const Row rows[] = {
    { 127, 1.0f, 1.0f }, { 32, 1.0f, 0.0f }, { 32, 0.0f, 1.0f }, { 64, 0.5f, 0.25f },
    { 96, 0.25f, 0.75f }, { 1, 1.0f, 1.0f }, { 16, 0.0f, 0.0f },
};

float scaleFor (int velocity, float sensitivity) { return 1.0f + (static_cast<float> (velocity) / 127.0f - 1.0f) * sensitivity; }

// Velocity reaches the sound only through the two sensitivities here: the
// default velocity-to-level slot is switched off.
Stereo play (Synth& synth, int velocity)
{
    synth.set ("mod1Amount", 0.0f).set ("subLevel", -120.0f);
    return synth.render (Performance().noteOn (0, key, velocity), synth.samples (0.9));
}

// A quiet sine (the saw at no DCW, at -20 dB) through up to 24 dB of soft drive,
// the filter switched off: its harmonic content follows the drive.
double driveHarmonicsDb (const Row& row, float driveDb)
{
    Synth synth;
    synth.set ("osc1Level", -20.0f)
        .set ("drive", driveDb)
        .set ("filterEnabled", 0.0f)
        .set ("filterEnvAmount", fullEnvelopeSemitones)
        .set ("velToDrive", row.velToDrive)
        .set ("velToFilterEnv", row.velToFilterEnv);
    const auto out = play (synth, row.velocity);
    return harmonicDistortionDb (spectrumFrom (out.left, synth.samples (0.2), fftOrder), synth.sampleRate, noteFrequency (key));
}

// A bright saw through the ladder at 200 Hz, opened by the filter envelope held
// at its sustain of 1, the drive set but transparent: its brightness follows the
// envelope amount.
double filterBrightnessHz (const Row& row, float envelopeSemitones)
{
    Synth synth;
    synth.set ("osc1DcwDepth", 1.0f)
        .set ("osc1DcwSustain", 1.0f)
        .set ("filterCutoff", 200.0f)
        .set ("filterEnvAmount", envelopeSemitones)
        .set ("filterAttack", 0.001f)
        .set ("filterSustain", 1.0f)
        .set ("driveEnabled", 0.0f)
        .set ("drive", fullDriveDb)
        .set ("velToDrive", row.velToDrive)
        .set ("velToFilterEnv", row.velToFilterEnv);
    const auto out = play (synth, row.velocity);
    return analysis::spectralCentroid (spectrumFrom (out.left, synth.samples (0.2), fftOrder), synth.sampleRate);
}

TEST (SynthEngineVelocity, SofterNotesSoundAsIfDriveAndFilterEnvelopeWereTurnedDownBySensitivity)
{
    // The measurements have teeth: the two settings span clearly different sounds.
    ASSERT_GT (driveHarmonicsDb ({ 127, 0.0f, 0.0f }, fullDriveDb) - driveHarmonicsDb ({ 127, 0.0f, 0.0f }, 6.0f), 10.0);
    ASSERT_GT (filterBrightnessHz ({ 127, 0.0f, 0.0f }, fullEnvelopeSemitones)
                   / filterBrightnessHz ({ 127, 0.0f, 0.0f }, 9.0f),
               2.0);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (::testing::Message() << "velocity " << row.velocity << ", vel->drive " << row.velToDrive
                                           << ", vel->filter " << row.velToFilterEnv);
        const Row knobsOnly { 127, 0.0f, 0.0f };

        const double harmonics = driveHarmonicsDb (row, fullDriveDb);
        const double expectedHarmonics = driveHarmonicsDb (knobsOnly, fullDriveDb * scaleFor (row.velocity, row.velToDrive));
        EXPECT_NEAR (harmonics, expectedHarmonics, 0.5) << "harmonic content, dB against the fundamental";

        const double brightness = filterBrightnessHz (row, fullEnvelopeSemitones);
        const double expectedBrightness
            = filterBrightnessHz (knobsOnly, fullEnvelopeSemitones * scaleFor (row.velocity, row.velToFilterEnv));
        EXPECT_NEAR (brightness / expectedBrightness, 1.0, 0.02) << "spectral centroid " << brightness << " Hz";
    }
}
} // namespace
