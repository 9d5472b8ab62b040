#include <gtest/gtest.h>

#include "host/VestrelHost.h"

#include <cmath>
#include <vector>

// A host that prepares the plug-in for short blocks and then sends far longer ones
// breaks the format's contract, yet some do (a JUCE-based host passes the length
// through as it comes). The built bundle, hosted as such a host hosts it: nothing
// is written past any buffer, and the long block sounds as blocks of the prepared
// size would have.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int prepared = 256;

// Blocks of the given lengths, one after another, through a fresh instance
// prepared for `prepared` samples: a key pressed at the very start and let go at
// `noteOffAt`, with the wrapper's "Bypass" on for the block `bypassedBlock` alone.
// The output of all the blocks in a row.
juce::AudioBuffer<float> play (const std::vector<int>& blockLengths, int noteOffAt, int bypassedBlock = -1)
{
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, prepared);
    if (! loaded)
    {
        ADD_FAILURE() << loaded.error;
        return {};
    }

    auto& plugin = *loaded.instance;
    plugin.setPlayConfigDetails (0, 2, sampleRate, prepared);
    plugin.prepareToPlay (sampleRate, prepared);

    int total = 0;
    for (const auto length : blockLengths)
        total += length;

    juce::AudioBuffer<float> output (2, total);
    int start = 0;
    auto* bypass = plugin.getBypassParameter();
    if (bypass == nullptr)
    {
        ADD_FAILURE() << "the wrapper offers no bypass";
        return {};
    }

    for (int index = 0; index < static_cast<int> (blockLengths.size()); ++index)
    {
        const auto length = blockLengths[static_cast<size_t> (index)];
        // Reaches the plug-in with the block, as a host's change of the parameter.
        bypass->setValue (index == bypassedBlock ? 1.0f : 0.0f);
        juce::AudioBuffer<float> block (2, length);
        block.clear();
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (100)), 0);
        if (noteOffAt >= start && noteOffAt < start + length)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), noteOffAt - start);

        plugin.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
        start += length;
    }

    plugin.releaseResources();
    return output;
}

TEST (OversizedBlocks, ABlockLongerThanPreparedSoundsAsBlocksOfThePreparedSize)
{
    for (const int length : { 4096, 65536 })
    {
        SCOPED_TRACE ("a block of " + std::to_string (length) + " after preparing for " + std::to_string (prepared));

        // The key is let go inside the long block, on a boundary of the prepared size
        // so both renders slice the sound alike; two blocks of the prepared size follow.
        const int noteOff = length / 2;
        const std::vector<int> inPreparedBlocks (static_cast<size_t> (length / prepared + 2), prepared);
        const auto expected = play (inPreparedBlocks, noteOff);
        const auto heard = play ({ length, prepared, prepared }, noteOff);
        ASSERT_EQ (heard.getNumSamples(), expected.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto peak = expected.getMagnitude (channel, 0, expected.getNumSamples());
            ASSERT_GT (peak, 0.1f) << "the reference plays";
            EXPECT_NEAR (heard.getMagnitude (channel, 0, heard.getNumSamples()), peak, 1.0e-4f) << "channel " << channel;

            float largestDifference = 0.0f;
            int at = -1;
            for (int i = 0; i < heard.getNumSamples(); ++i)
            {
                const auto difference = std::abs (heard.getSample (channel, i) - expected.getSample (channel, i));
                if (! (difference <= largestDifference))
                {
                    largestDifference = difference;
                    at = i;
                }
            }
            EXPECT_LT (largestDifference, 1.0e-4f) << "channel " << channel << " at sample " << at;
        }
    }
}
// With the host's bypass on, the wrapper hands the same long block to the plug-in
// as bypassed. It stays silent and inside the wrapper's buffer, and the key let go
// during it is let go: once the bypass is off, the voice releases as it would have.
TEST (OversizedBlocks, ABypassedBlockLongerThanPreparedIsSilentAndTakesItsKeys)
{
    const int length = 16384;
    const int noteOff = length / 2;
    // A third of a second after the bypass: longer than the amp's release.
    std::vector<int> blocks (62, prepared);
    blocks[1] = length;
    const auto heard = play (blocks, prepared + noteOff, 1);
    const auto held = play (blocks, -1, 1);
    ASSERT_EQ (heard.getNumSamples(), prepared * 61 + length);

    const int last = heard.getNumSamples() - prepared;
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        ASSERT_GT (heard.getMagnitude (channel, 0, prepared), 0.1f) << "the key sounds before the bypass";
        EXPECT_EQ (heard.getMagnitude (channel, prepared, length), 0.0f) << "the bypassed block is silent";
        EXPECT_EQ (held.getMagnitude (channel, prepared, length), 0.0f);

        // The key held through the bypass sounds on; the one let go during it has
        // faded out.
        const auto heldLevel = held.getRMSLevel (channel, last, prepared);
        const auto releasedLevel = heard.getRMSLevel (channel, last, prepared);
        EXPECT_GT (heldLevel, 0.05f);
        EXPECT_LT (releasedLevel, heldLevel * 0.1f) << "held " << heldLevel << ", let go " << releasedLevel;
    }
}
} // namespace
