#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vestrel
{
// The last few thousand samples of the plug-in's own output, mixed to mono, handed
// from the audio thread to the voice scope without a lock. Each slot carries the
// number of the sample it holds (plus one, zero while it is being replaced), so the
// reader can tell a finished sample from one the writer is overwriting and never
// returns a sample twice, out of order or torn between two generations.
//
// One writer (the audio thread) and one reader (the scope's timer). `reset` runs
// while no block is being processed.
class ScopeRing
{
public:
    // Slots in the ring, and the most samples kept from one block: about 85 ms at
    // 48 kHz, more than the scope ever shows at once.
    static constexpr int scopeRingSize = 4096;
    // The most samples one read returns: one scope frame's worth.
    static constexpr int scopeMaxRead = 1024;

    ScopeRing() noexcept { reset(); }

    // Appends the block's samples, (left + right) / 2, or the only channel of a mono
    // buffer. Of a block longer than the ring only the last `scopeRingSize` samples
    // are stored, but all of them are counted. Audio thread: no lock, no allocation.
    void write (const juce::AudioBuffer<float>& buffer) noexcept;

    // Copies the samples the reader hasn't seen yet, oldest first, at most
    // `scopeMaxRead` of them, into `destination` (room for `scopeMaxRead` floats).
    // Returns how many were copied; 0 for a null destination.
    int read (float* destination) noexcept;

    // Like `read`, but takes only the newest `scopeMaxRead` of the unseen samples and
    // skips the older ones: a display that shows one frame per tick keeps up with
    // the audio however many samples arrived since its last tick.
    int readNewest (float* destination) noexcept;

    // Empties the ring and starts the sample count again from 0.
    void reset() noexcept;

    uint64_t getWriteCount() const noexcept { return scopeWriteCount.load (std::memory_order_acquire); }

private:
    int readFrom (float* destination, bool newestOnly) noexcept;

    static constexpr uint64_t slotMask = scopeRingSize - 1;
    static_assert ((scopeRingSize & (scopeRingSize - 1)) == 0, "the slot is the sample number masked");

    std::array<std::atomic<float>, scopeRingSize> scopeSamples;
    std::array<std::atomic<uint64_t>, scopeRingSize> scopeSequence;
    std::atomic<uint64_t> scopeWriteCount { 0 }; // number of the next sample to be written
    std::atomic<uint64_t> scopeReadCount { 0 };  // number of the next sample the reader wants
};
} // namespace vestrel
