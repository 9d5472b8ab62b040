#include <gtest/gtest.h>

#include "engine/BusyPerformance.h"

namespace
{
using namespace enginetest;

constexpr int length = busyLength;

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
