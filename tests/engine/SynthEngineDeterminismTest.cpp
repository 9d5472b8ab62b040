#include <gtest/gtest.h>

#include "engine/BusyPerformance.h"

namespace
{
using namespace enginetest;

constexpr int length = busyLength;

// The busy patch in each drive position, and once more with the other shapes,
// models and routings, switched while notes sound so their crossfades and
// glides run too.
struct Variant
{
    const char* name;
    std::function<void (Synth&)> patch;
    std::function<void (Performance&)> changes;
};

const Variant variants[] = {
    { "drive before the filter", [] (Synth&) {}, [] (Performance&) {} },
    { "drive after the filter", [] (Synth& synth) { synth.set ("drivePosition", 1.0f); }, [] (Performance&) {} },
    { "other shapes, models and routings, switched while playing",
      [] (Synth& synth)
      {
          synth.set ("driveMode", 2.0f)
              .set ("filterModel", 3.0f)
              .set ("subRouting", 1.0f)
              .set ("mode", 1.0f)
              .set ("noiseColour", 2.0f)
              .set ("osc1Wave", 8.0f)
              .set ("osc1PulseWidth", 0.3f)
              .set ("syncOsc1", 1.0f)
              .set ("lfo1Shape", 3.0f)
              .set ("lfo1Sync", 1.0f)
              .set ("lfo1Retrig", 1.0f);
      },
      [] (Performance& p)
      {
          p.change (3001, "drivePosition", 1.0f)
              .change (7003, "filterModel", 1.0f)
              .change (11005, "driveMode", 0.0f)
              .change (13007, "subRouting", 0.0f)
              .change (17009, "filterCutoff", 2500.0f)
              .change (21011, "outputGain", -12.0f)
              .change (23013, "filterModel", 2.0f)
              .change (37015, "drivePosition", 0.0f)
              .change (41017, "driveMode", 1.0f)
              .change (51019, "noiseRouting", 0.9f)
              // The filter envelope's own settings, during notes and a release.
              .change (5021, "filterSustain", 0.8f)
              .change (9500, "filterAttack", 0.2f)
              .change (19023, "filterDecay", 0.05f)
              .change (30401, "filterRelease", 0.9f)
              .change (46025, "filterSustain", 0.1f);
      } },
    // Without sync the four oscillator voices share the vector kernels' lanes.
    { "unsynced oscillators, drive after the filter, switched while playing",
      [] (Synth& synth) { synth.set ("syncOsc2", 0.0f).set ("drivePosition", 1.0f).set ("osc2Wave", 7.0f); },
      [] (Performance& p)
      {
          p.change (4001, "driveMode", 0.0f)
              .change (8003, "filterModel", 2.0f)
              .change (12007, "oscDrift", 0.0f)
              .change (16011, "stereoMode", 1.0f)
              .change (22013, "drivePosition", 0.0f)
              .change (38017, "osc1Wave", 8.0f)
              .change (42019, "oscDrift", 0.9f)
              .change (52021, "filterReso", 0.0f);
      } },
    { "unsynced oscillators into the fold, and out of it",
      [] (Synth& synth) { synth.set ("syncOsc2", 0.0f).set ("driveMode", 2.0f).set ("drive", 6.0f); },
      [] (Performance& p)
      {
          p.change (6007, "driveMode", 1.0f)
              .change (10009, "driveMode", 2.0f)
              .change (26011, "drivePosition", 1.0f)
              .change (47013, "driveMode", 0.0f);
      } },
};

// The vector kernels with the best instructions this processor has, and with
// the baseline ones (SSE2) every x86-64 processor has.
struct KernelChoice
{
    const char* name;
    bool baseline;
};
const KernelChoice kernelChoices[] = { { "best instructions", false }, { "baseline instructions", true } };

Stereo renderVariant (const Variant& variant, const KernelChoice& kernels, const std::function<int()>& nextBlockSize = {},
                      int preparedBlockSize = 512)
{
    Synth synth (48000.0, preparedBlockSize);
    synth.engine().useBaselineInstructions = kernels.baseline;
    makeBusy (synth);
    variant.patch (synth);
    auto performance = busyPerformance();
    variant.changes (performance);
    return synth.render (performance, length, nextBlockSize);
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

class SynthEngineDeterminism : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (SynthEngineDeterminism, TheSamePerformanceRendersBitIdenticallyWhateverTheBlocks)
{
    const auto& variant = variants[static_cast<size_t> (std::get<0> (GetParam()))];
    const auto& kernels = kernelChoices[static_cast<size_t> (std::get<1> (GetParam()))];
    {
        SCOPED_TRACE (::testing::Message() << variant.name << ", " << kernels.name);
        const auto render = [&] (const std::function<int()>& nextBlockSize = {}, int preparedBlockSize = 512)
        { return renderVariant (variant, kernels, nextBlockSize, preparedBlockSize); };

        const auto reference = render();
        ASSERT_GT (rmsOf (reference.left, 0, length), 0.05);
        ASSERT_GT (rmsOf (reference.right, 0, length), 0.05);
        ASSERT_EQ (reference.left[static_cast<size_t> (34000)], 0.0f) << "the voice should be silent between the phrases";

        EXPECT_EQ (firstDifference (render(), reference), -1) << "a second fresh processor";

        for (const int blockSize : { 1, 64, 512 })
            EXPECT_EQ (firstDifference (render ([=] { return blockSize; }), reference), -1) << "blocks of " << blockSize;

        juce::Random random (0x5EED);
        EXPECT_EQ (firstDifference (render ([&] { return 1 + random.nextInt (512); }), reference), -1) << "random blocks";

        // Prepared for 16 (so for 64 inside), then handed blocks of 1000 all the same.
        EXPECT_EQ (firstDifference (render ([] { return 1000; }, 16), reference), -1) << "blocks beyond the prepared size";
    }
}

// Drift holds each random target for well over a second before it draws the next,
// so only a note longer than that shows whether the draws fall on the same sample
// whatever the blocks: synced and unsynced, with either set of instructions.
TEST (SynthEngineDeterminism, ANoteHeldPastSeveralDriftDrawsRendersTheSameWhateverTheBlocks)
{
    constexpr int heldLength = 48000 * 4; // past the second draw, ~1.7 s in, and the third

    for (const bool synced : { true, false })
    {
        for (const auto& kernels : kernelChoices)
        {
            SCOPED_TRACE (::testing::Message() << (synced ? "synced, " : "unsynced, ") << kernels.name);
            const auto render = [&] (const std::function<int()>& nextBlockSize, int preparedBlockSize = 512)
            {
                Synth synth (48000.0, preparedBlockSize);
                synth.engine().useBaselineInstructions = kernels.baseline;
                makeBusy (synth);
                synth.set ("oscDrift", 1.0f).set ("syncOsc2", synced ? 1.0f : 0.0f);
                Performance p;
                p.noteOn (0, 50, 100).noteOff (heldLength - 4000, 50);
                return synth.render (p, heldLength, nextBlockSize);
            };

            const auto reference = render ({});
            ASSERT_GT (rmsOf (reference.left, heldLength - 8000, 4000), 0.05) << "the note must still sound";

            juce::Random random (0xD21F7);
            EXPECT_EQ (firstDifference (render ([&] { return 1 + random.nextInt (512); }), reference), -1) << "random blocks";
            EXPECT_EQ (firstDifference (render ([] { return 1000; }, 16), reference), -1) << "blocks beyond the prepared size";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (VariantsAndKernels, SynthEngineDeterminism,
                          ::testing::Combine (::testing::Range (0, static_cast<int> (std::size (variants))),
                                              ::testing::Range (0, static_cast<int> (std::size (kernelChoices)))));
} // namespace
