#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;
using vestrel::ModDest;
using vestrel::ModSource;

// Everything that keeps state or reads a parameter per chunk is on: both
// oscillators (one synced), the sub in "pd" mode, pink noise on both sides of the
// chain, drive, the ladder with its envelope, the LFO on the cutoff, the mod
// wheel on the DCW, drift, glide and wide stereo.
void makeBusy (Synth& synth)
{
    synth.set ("osc1Wave", 5.0f)
        .set ("osc1DcwDepth", 0.8f)
        .set ("osc2Wave", 1.0f)
        .set ("osc2DcwDepth", 0.5f)
        .set ("osc2Level", -4.0f)
        .set ("osc2Detune", 9.0f)
        .set ("syncOsc2", 1.0f)
        .set ("stereoMode", 0.0f)
        .set ("oscDrift", 0.7f)
        .set ("subMode", 1.0f)
        .set ("subWave", 2.0f)
        .set ("subDcwDepth", 0.6f)
        .set ("subLevel", -8.0f)
        .set ("noiseColour", 1.0f)
        .set ("noiseLevel", -20.0f)
        .set ("noiseRouting", 0.4f)
        .set ("drive", 14.0f)
        .set ("driveMode", 1.0f)
        .set ("driveAutoMakeup", 1.0f)
        .set ("filterCutoff", 700.0f)
        .set ("filterReso", 0.55f)
        .set ("filterEnvAmount", 30.0f)
        .set ("filterDecay", 0.3f)
        .set ("filterSustain", 0.3f)
        .set ("ampRelease", 0.05f)
        .set ("glideTime", 0.08f)
        .set ("legato", 1.0f)
        .set ("lfo1Depth", 0.8f)
        .set ("lfo1Rate", 4.5f)
        .set ("mod2Source", static_cast<float> (ModSource::lfo1))
        .set ("mod2Dest", static_cast<float> (ModDest::cutoff))
        .set ("mod2Amount", 0.3f)
        .set ("mod3Source", static_cast<float> (ModSource::modWheel))
        .set ("mod3Dest", static_cast<float> (ModDest::osc1Dcw))
        .set ("mod3Amount", -0.6f);
}

// Legato runs with glide, releases into silence and a fresh start after one,
// a retrigger after a release that hasn't ended, bends and mod-wheel moves.
Performance busyPerformance()
{
    Performance p;
    p.noteOn (0, 48, 100)
        .modWheel (5003, 90)
        .noteOn (9000, 55, 70) // legato: glides
        .at (12345, juce::MidiMessage::pitchWheel (1, 12000))
        .noteOff (15000, 48)
        .noteOn (20017, 60, 127)
        .modWheel (25000, 10)
        .noteOff (30000, 55)
        .noteOff (30000, 60) // released: silent from about 32400
        .noteOn (36000, 52, 90)
        .at (40001, juce::MidiMessage::pitchWheel (1, 3000))
        .noteOff (45000, 52)
        .noteOn (46000, 57, 60) // while the release still sounds
        .noteOn (50000, 64, 110)
        .noteOff (60000, 64)
        .noteOff (60000, 57);
    return p;
}

constexpr int length = 66000;

Stereo renderBusy (const std::function<int()>& nextBlockSize = {}, int preparedBlockSize = 512)
{
    Synth synth (48000.0, preparedBlockSize);
    makeBusy (synth);
    return synth.render (busyPerformance(), length, nextBlockSize);
}

// Index of the first sample where two renders differ, or -1.
int firstDifference (const Stereo& a, const Stereo& b)
{
    for (int i = 0; i < a.size(); ++i)
        if (a.left[static_cast<size_t> (i)] != b.left[static_cast<size_t> (i)]
            || a.right[static_cast<size_t> (i)] != b.right[static_cast<size_t> (i)])
            return i;
    return -1;
}

TEST (SynthEngineDeterminism, TheSamePerformanceRendersBitIdenticallyWhateverTheBlocks)
{
    const auto reference = renderBusy();
    ASSERT_GT (rmsOf (reference.left, 0, length), 0.05);
    ASSERT_GT (rmsOf (reference.right, 0, length), 0.05);
    ASSERT_EQ (reference.left[static_cast<size_t> (34000)], 0.0f) << "the voice should be silent between the phrases";

    EXPECT_EQ (firstDifference (renderBusy(), reference), -1) << "a second fresh processor";

    for (const int blockSize : { 1, 64, 512 })
        EXPECT_EQ (firstDifference (renderBusy ([=] { return blockSize; }), reference), -1) << "blocks of " << blockSize;

    juce::Random random (0x5EED);
    EXPECT_EQ (firstDifference (renderBusy ([&] { return 1 + random.nextInt (512); }), reference), -1) << "random blocks";

    // Prepared for 16 (so for 64 inside), then handed blocks of 1000 all the same.
    EXPECT_EQ (firstDifference (renderBusy ([] { return 1000; }, 16), reference), -1) << "blocks beyond the prepared size";
}
} // namespace
