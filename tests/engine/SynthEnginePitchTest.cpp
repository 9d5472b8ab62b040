#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

// The default patch with the sub fully off: oscillator 1 plays a saw at DCW 0,
// which is a plain cosine, and oscillator 2 (at -60 dB) sits on the same pitch,
// so every cycle crosses zero upwards exactly once.
void makePure (Synth& synth) { synth.set ("subLevel", -120.0f); }

constexpr int octaveNone = 2; // index of "0" in the octave choices

TEST (SynthEnginePitch, HeldNoteSoundsItsKeyWithinOneCent)
{
    struct Case
    {
        double rate;
        int key;
        int octave;
        int soundingKey;
    };
    const Case cases[] = {
        { 44100.0, 21, octaveNone, 21 }, { 44100.0, 69, octaveNone, 69 }, { 44100.0, 100, octaveNone, 100 },
        { 48000.0, 33, octaveNone, 33 }, { 48000.0, 60, octaveNone, 60 }, { 48000.0, 96, octaveNone, 96 },
        { 96000.0, 45, octaveNone, 45 }, { 96000.0, 81, octaveNone, 81 }, { 96000.0, 108, octaveNone, 108 },
        // Octave shifts, and the clamps at both ends of the MIDI range.
        { 48000.0, 60, 0, 36 },          { 48000.0, 60, 1, 48 },          { 48000.0, 60, 3, 72 },
        { 48000.0, 60, 4, 84 },          { 44100.0, 120, 4, 127 },        { 48000.0, 3, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, key " << c.key << ", octave index " << c.octave);
        Synth synth (c.rate);
        makePure (synth);
        synth.set ("octave", static_cast<float> (c.octave));

        const double expected = noteFrequency (c.soundingKey);
        // Half a second to settle, then at least 20 cycles or half a second.
        const int settle = synth.samples (0.5);
        const int span = std::max (synth.samples (0.5), synth.samples (20.0 / expected));
        const auto out = synth.render (Performance().noteOn (0, c.key), settle + span);

        EXPECT_NEAR (analysis::cents (frequencyOf (out.left, settle, span, c.rate), expected), 0.0, 1.0);
        EXPECT_NEAR (analysis::cents (frequencyOf (out.right, settle, span, c.rate), expected), 0.0, 1.0);
    }
}

TEST (SynthEnginePitch, PitchWheelBendsUpToTwoSemitonesEachWay)
{
    const std::pair<int, double> cases[] = {
        { 0, -2.0 }, { 4096, -1.0 }, { 8192, 0.0 }, { 12288, 1.0 }, { 16383, 2.0 * 8191.0 / 8192.0 },
    };

    for (const auto& [wheel, semitones] : cases)
    {
        SCOPED_TRACE (::testing::Message() << "wheel " << wheel);
        Synth synth;
        makePure (synth);
        const int bendAt = synth.samples (0.1);
        const auto out = synth.render (Performance().noteOn (0, 69).at (bendAt, juce::MidiMessage::pitchWheel (1, wheel)),
                                       synth.samples (0.6));

        // Before the bend the note is unbent; 50 ms after it, fully bent.
        EXPECT_NEAR (analysis::cents (frequencyOf (out.left, synth.samples (0.02), bendAt - synth.samples (0.02), synth.sampleRate), 440.0),
                     0.0, 1.0);
        EXPECT_NEAR (analysis::cents (frequencyOf (out.left, synth.samples (0.15), synth.samples (0.45), synth.sampleRate), 440.0),
                     100.0 * semitones, 1.0);
    }
}

// Glide moves exponentially in note numbers: the distance to the new key shrinks
// as e^(-t / glideTime), with the time capped at 2 s; 0 jumps.
TEST (SynthEnginePitch, GlideApproachesTheNewKeyWithItsTimeConstant)
{
    struct Case
    {
        float glideTime; // raw parameter value
        double timeConstant;
    };
    const Case cases[] = { { 0.05f, 0.05 }, { 0.4f, 0.4 }, { 3.0f, 2.0 } };

    constexpr int from = 72, to = 84;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "glide " << c.glideTime);
        Synth synth;
        makePure (synth);
        synth.set ("glideTime", c.glideTime);

        const int glideStart = synth.samples (0.2);
        const double window = std::min (3.0 * c.timeConstant, 0.6);
        const auto out = synth.render (Performance().noteOn (0, from).noteOn (glideStart, to),
                                       glideStart + synth.samples (window));

        // Fit log(distance) against time: slope -1/tau, intercept log(12).
        double n = 0.0, sumT = 0.0, sumY = 0.0, sumTT = 0.0, sumTY = 0.0;
        std::vector<std::pair<double, double>> points;
        // The note's phase reset falls into the first cycle after it; the track starts past it.
        const int trackStart = glideStart + synth.samples (0.002);
        for (const auto& reading : cycleTrack (out.left, trackStart, out.size() - trackStart, synth.sampleRate))
        {
            const double distance = to - keyOfFrequency (reading.hz);
            if (distance < 0.3)
                continue;
            const double t = reading.seconds - glideStart / synth.sampleRate;
            const double y = std::log (distance);
            points.emplace_back (t, y);
            n += 1.0, sumT += t, sumY += y, sumTT += t * t, sumTY += t * y;
        }
        ASSERT_GT (points.size(), 50u);

        const double slope = (n * sumTY - sumT * sumY) / (n * sumTT - sumT * sumT);
        const double intercept = (sumY - slope * sumT) / n;
        EXPECT_NEAR (-1.0 / slope, c.timeConstant, 0.02 * c.timeConstant);
        EXPECT_NEAR (std::exp (intercept), 12.0, 0.2) << "the glide starts from the previous key";

        double worst = 0.0;
        for (const auto& [t, y] : points)
            worst = std::max (worst, std::abs (y - (intercept + slope * t)));
        EXPECT_LT (worst, 0.02) << "not an exponential approach in note numbers";
    }
}

TEST (SynthEnginePitch, WithoutGlideTheNewKeySoundsAtOnce)
{
    Synth synth;
    makePure (synth);
    const int second = synth.samples (0.2);
    const auto out = synth.render (Performance().noteOn (0, 72).noteOn (second, 84), second + synth.samples (0.2));

    // Every full cycle from the second one after the new note on is at its pitch.
    const auto track = cycleTrack (out.left, second, out.size() - second, synth.sampleRate);
    ASSERT_GT (track.size(), 100u);
    for (size_t i = 1; i < track.size(); ++i)
        ASSERT_NEAR (keyOfFrequency (track[i].hz), 84.0, 0.02) << "cycle " << i;
}

TEST (SynthEnginePitch, OctaveChangeReachesAHeldNote)
{
    Synth synth;
    makePure (synth);
    const int change = synth.samples (0.2);
    const auto out = synth.render (Performance().noteOn (0, 57).change (change, "octave", 3.0f), synth.samples (0.5));

    EXPECT_NEAR (analysis::cents (frequencyOf (out.left, synth.samples (0.05), synth.samples (0.14), synth.sampleRate), 220.0), 0.0, 1.0);
    EXPECT_NEAR (analysis::cents (frequencyOf (out.left, synth.samples (0.25), synth.samples (0.25), synth.sampleRate), 440.0), 0.0, 1.0);
}
} // namespace
