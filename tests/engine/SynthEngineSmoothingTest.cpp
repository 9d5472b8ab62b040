#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

// Continuous settings and the pitch wheel glide to a new value over 5 ms: long
// enough not to click, short enough that the change is heard at once. Each step
// is taken while a plain sine (the saw at no DCW) holds still, and compared with
// the same note played with the new value from the start.
constexpr int key = 81; // 880 Hz
constexpr double smoothingSeconds = 0.005;

void makePure (Synth& synth) { synth.set ("subLevel", -120.0f); }

TEST (SynthEngineSmoothing, AStepInOutputGainArrivesWithinFiveMilliseconds)
{
    const auto play = [] (float fromDb, float toDb, int stepAt)
    {
        Synth synth;
        makePure (synth);
        synth.set ("outputGain", fromDb);
        return synth.render (Performance().noteOn (0, key).change (stepAt, "outputGain", toDb), synth.samples (0.4));
    };

    Synth timing;
    const int step = timing.samples (0.3);
    const int cycle = static_cast<int> (std::lround (timing.sampleRate / noteFrequency (key)));
    const auto stepped = play (-30.0f, 0.0f, step);
    const auto steady = play (0.0f, 0.0f, step);
    const auto level = [&] (const Stereo& out, double secondsAfterStep)
    { return rmsOf (out.left, step + timing.samples (secondsAfterStep), cycle); };

    // Half-way through the glide the level is on its way; once it is over, the
    // new level is there.
    const double halfWay = level (stepped, 0.5 * smoothingSeconds) / level (steady, 0.5 * smoothingSeconds);
    EXPECT_GT (halfWay, 0.2);
    EXPECT_LT (halfWay, 0.8);
    EXPECT_NEAR (level (stepped, 1.2 * smoothingSeconds) / level (steady, 1.2 * smoothingSeconds), 1.0, 0.01);
}

TEST (SynthEngineSmoothing, APitchBendArrivesWithinFiveMilliseconds)
{
    Synth synth;
    makePure (synth);
    const int step = synth.samples (0.3);
    const auto out = synth.render (Performance().noteOn (0, key).at (step, juce::MidiMessage::pitchWheel (1, 16383)),
                                   synth.samples (0.4));

    const double before = noteFrequency (key);
    const double after = noteFrequency (key + 2.0 * 8191.0 / 8192.0);
    const double stepSeconds = step / synth.sampleRate;
    for (const auto& reading : cycleTrack (out.left, synth.samples (0.2), synth.samples (0.2), synth.sampleRate))
    {
        const double sinceStep = reading.seconds - stepSeconds;
        // A reading is centred half a cycle after the crossing that starts it.
        const double halfCycle = 0.5 / reading.hz;
        if (sinceStep < -halfCycle)
            EXPECT_NEAR (analysis::cents (reading.hz, before), 0.0, 2.0) << sinceStep << " s after the bend";
        else if (sinceStep > smoothingSeconds + halfCycle)
            EXPECT_NEAR (analysis::cents (reading.hz, after), 0.0, 2.0) << sinceStep << " s after the bend";
        else if (sinceStep > 0.3 * smoothingSeconds && sinceStep < 0.7 * smoothingSeconds)
        {
            EXPECT_GT (reading.hz, before * 1.01) << "on its way " << sinceStep << " s after the bend";
            EXPECT_LT (reading.hz, after / 1.01) << "on its way " << sinceStep << " s after the bend";
        }
    }
}
} // namespace
