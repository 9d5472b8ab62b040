#include <gtest/gtest.h>

#include "processor/InspectableProcessor.h"
#include "processor/ScopeRing.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using vestrel::ScopeRing;

constexpr int ringSize = ScopeRing::scopeRingSize;
constexpr int maxRead = ScopeRing::scopeMaxRead;

// A stereo block whose mono mix is the absolute sample number, so every value read
// back says which sample it is. The channels differ so the mix is really taken.
void fillNumbered (juce::AudioBuffer<float>& block, uint64_t firstNumber)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto number = static_cast<float> (firstNumber + static_cast<uint64_t> (i));
        block.setSample (0, i, number - 0.5f);
        if (block.getNumChannels() > 1)
            block.setSample (1, i, number + 0.5f);
    }
}

struct Written
{
    ScopeRing ring;
    uint64_t count = 0;

    void block (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        fillNumbered (buffer, count);
        ring.write (buffer);
        count += static_cast<uint64_t> (numSamples);
    }

    std::vector<float> read()
    {
        std::vector<float> destination (maxRead, -1.0f);
        destination.resize (static_cast<size_t> (ring.read (destination.data())));
        return destination;
    }

    std::vector<float> readNewest()
    {
        std::vector<float> destination (maxRead, -1.0f);
        destination.resize (static_cast<size_t> (ring.readNewest (destination.data())));
        return destination;
    }
};

std::vector<float> numbers (uint64_t first, int count)
{
    std::vector<float> result;
    for (int i = 0; i < count; ++i)
        result.push_back (static_cast<float> (first + static_cast<uint64_t> (i)));
    return result;
}

TEST (ScopeRing, AReaderGetsABlockOnceThenNothing)
{
    Written ring;
    ring.block (512);

    EXPECT_EQ (ring.read(), numbers (0, 512));
    EXPECT_TRUE (ring.read().empty());

    ring.block (100);
    EXPECT_EQ (ring.read(), numbers (512, 100));
}

TEST (ScopeRing, ALongBlockKeepsItsLastRingfulAndDrainsInFullReads)
{
    Written ring;
    ring.block (300);
    ASSERT_EQ (ring.read().size(), 300u); // up to date

    ring.block (10000);
    EXPECT_EQ (ring.ring.getWriteCount(), 10300u);

    const uint64_t firstKept = 10300 - ringSize;
    for (int call = 0; call < 4; ++call)
        EXPECT_EQ (ring.read(), numbers (firstKept + static_cast<uint64_t> (call * maxRead), maxRead)) << call;
    EXPECT_TRUE (ring.read().empty());
}

TEST (ScopeRing, AReaderFarBehindResumesAtTheOldestSampleStillHeld)
{
    Written ring;
    for (int i = 0; i < 5; ++i)
        ring.block (1000);

    const auto first = ring.read();
    ASSERT_FALSE (first.empty());
    EXPECT_EQ (first.front(), static_cast<float> (5000 - ringSize));
    EXPECT_EQ (first, numbers (5000 - ringSize, maxRead));
}

TEST (ScopeRing, ANewestReadSkipsTheBacklogAndNeverGoesBack)
{
    Written ring;
    ring.block (3000);

    // A frame's worth of the newest samples, then only what came after them.
    EXPECT_EQ (ring.readNewest(), numbers (3000 - maxRead, maxRead));
    EXPECT_TRUE (ring.readNewest().empty());

    ring.block (200);
    EXPECT_EQ (ring.readNewest(), numbers (3000, 200));

    // Far behind, past the ring's end, it still starts at the newest frame.
    ring.block (10000);
    EXPECT_EQ (ring.readNewest(), numbers (13200 - maxRead, maxRead));
    EXPECT_TRUE (ring.read().empty()) << "the skipped samples are gone for the plain read as well";
}

TEST (ScopeRing, MonoBuffersStoreTheirOnlyChannel)
{
    Written ring;
    juce::AudioBuffer<float> mono (1, 3);
    mono.setSample (0, 0, 0.25f);
    mono.setSample (0, 1, -0.75f);
    mono.setSample (0, 2, 1.0f);
    ring.ring.write (mono);

    EXPECT_EQ (ring.read(), (std::vector<float> { 0.25f, -0.75f, 1.0f }));
}

TEST (ScopeRing, EmptyBuffersAndNullDestinationsChangeNothing)
{
    Written ring;
    ring.block (10);

    juce::AudioBuffer<float> noSamples (2, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    ring.ring.write (noSamples);
    ring.ring.write (noChannels);
    EXPECT_EQ (ring.ring.getWriteCount(), 10u);

    EXPECT_EQ (ring.ring.read (nullptr), 0);
    EXPECT_EQ (ring.read(), numbers (0, 10)) << "a null read doesn't move the cursor";
}

TEST (ScopeRing, ResetEmptiesTheRingAndBringsAReaderBack)
{
    Written ring;
    ring.block (3000);
    ASSERT_EQ (ring.read().size(), static_cast<size_t> (maxRead));

    ring.ring.reset();
    EXPECT_TRUE (ring.read().empty()) << "nothing survives a reset";

    ring.count = 0;
    ring.block (20);
    EXPECT_EQ (ring.read(), numbers (0, 20)) << "a cursor beyond the new count starts again at 0";
}

// A real reader thread against a writer thread. Every value is its own sample
// number, so the reader can check that no sample comes twice or out of order and
// that each one is what the writer wrote for that number (a torn read would show
// a number from another lap of the ring).
TEST (ScopeRingConcurrency, TheReaderNeverSeesASampleTwiceOutOfOrderOrTorn)
{
    ScopeRing ring;
    constexpr uint64_t total = 6'000'000; // below 2^23, where the half-sample channel offsets stay exact
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        juce::Random random (99);
        juce::AudioBuffer<float> block (2, 6000);
        for (uint64_t written = 0; written < total;)
        {
            const int length = static_cast<int> (std::min<uint64_t> (total - written, static_cast<uint64_t> (1 + random.nextInt (5999))));
            block.setSize (2, length, false, false, true);
            fillNumbered (block, written);
            ring.write (block);
            written += static_cast<uint64_t> (length);

            // Roughly as fast as the reader, so it sometimes keeps up and sometimes
            // gets lapped in the middle of a block.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (random.nextInt (40));
            while (std::chrono::steady_clock::now() < until) {}
        }
        writerDone = true;
    });

    std::vector<float> destination (maxRead);
    double last = -1.0;
    uint64_t received = 0, reads = 0, gaps = 0;
    bool failed = false;

    const auto check = [&] (int count)
    {
        for (int i = 0; i < count && ! failed; ++i)
        {
            const double value = destination[static_cast<size_t> (i)];
            if (value != std::floor (value) || (i == 0 ? value <= last : value != last + 1.0))
            {
                ADD_FAILURE() << "sample " << value << " after " << last << " (entry " << i << " of " << count << ")";
                failed = true;
            }
            if (i == 0 && value != last + 1.0)
                ++gaps;
            last = value;
        }
        received += static_cast<uint64_t> (count);
    };

    while (! writerDone && ! failed)
    {
        check (ring.read (destination.data()));
        ++reads;
    }
    writer.join();
    for (int count; ! failed && (count = ring.read (destination.data())) > 0;)
        check (count);

    EXPECT_FALSE (failed);
    EXPECT_EQ (last, static_cast<double> (total - 1)) << "the reader ends on the last sample written";
    EXPECT_GT (received, 0u);
    std::cout << "reads " << reads << ", samples received " << received << " of " << total << ", skips " << gaps << "\n";
}

// Through the processor: the scope sees the finished output block, mixed to mono,
// and every prepare starts it afresh.
TEST (ProcessorScope, CapturesTheOutputBlockAndIsEmptiedByPrepare)
{
    vestrel::testing::InspectableProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> output (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    processor.processBlock (output, midi);
    ASSERT_GT (output.getMagnitude (0, 512), 0.0f) << "a sounding note to look at";

    std::vector<float> seen (maxRead);
    ASSERT_EQ (processor.readScopeSamples (seen.data()), 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (seen[static_cast<size_t> (i)], (output.getSample (0, i) + output.getSample (1, i)) * 0.5f) << i;
    EXPECT_EQ (processor.readScopeSamples (seen.data()), 0);

    midi.clear();
    processor.processBlock (output, midi);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.readScopeSamples (seen.data()), 0);
}
} // namespace
