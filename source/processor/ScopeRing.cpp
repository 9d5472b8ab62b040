#include "processor/ScopeRing.h"

#include <algorithm>

namespace vestrel
{
void ScopeRing::write (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);

    // Samples before the last ringful of a long block are counted but not stored.
    const int kept = std::min (numSamples, scopeRingSize);
    const int first = numSamples - kept;
    auto position = scopeWriteCount.load (std::memory_order_relaxed) + static_cast<uint64_t> (first);

    for (int i = first; i < numSamples; ++i, ++position)
    {
        const auto slot = static_cast<size_t> (position & slotMask);
        auto& sequence = scopeSequence[slot];

        sequence.store (0, std::memory_order_relaxed);
        // Keeps the zero above ahead of the new sample: a reader that sees the new
        // sample must then also see that the slot was being rewritten.
        std::atomic_thread_fence (std::memory_order_release);
        scopeSamples[slot].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        sequence.store (position + 1, std::memory_order_release);
    }

    scopeWriteCount.store (position, std::memory_order_release);
}

int ScopeRing::read (float* destination) noexcept { return readFrom (destination, false); }

int ScopeRing::readNewest (float* destination) noexcept { return readFrom (destination, true); }

int ScopeRing::readFrom (float* destination, bool newestOnly) noexcept
{
    if (destination == nullptr)
        return 0;

    constexpr auto ringSize = static_cast<uint64_t> (scopeRingSize);
    constexpr auto maxRead = static_cast<uint64_t> (scopeMaxRead);
    const auto oldestHeld = [] (uint64_t written) { return written > ringSize ? written - ringSize : 0; };

    const auto written = scopeWriteCount.load (std::memory_order_acquire);
    auto start = std::max (scopeReadCount.load (std::memory_order_relaxed), oldestHeld (written));

    if (newestOnly && written > maxRead)
        start = std::max (start, written - maxRead);

    if (start >= written)
    {
        scopeReadCount.store (written, std::memory_order_relaxed);
        return 0;
    }

    const auto wanted = static_cast<int> (std::min<uint64_t> ({ written - start, ringSize,
                                                                static_cast<uint64_t> (scopeMaxRead) }));
    int copied = 0;

    for (; copied < wanted; ++copied)
    {
        const auto number = start + static_cast<uint64_t> (copied);
        const auto slot = static_cast<size_t> (number & slotMask);
        const auto& sequence = scopeSequence[slot];

        if (sequence.load (std::memory_order_acquire) != number + 1)
            break;

        const float sample = scopeSamples[slot].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) != number + 1)
            break;

        destination[copied] = sample;
    }

    if (copied > 0)
    {
        scopeReadCount.store (start + static_cast<uint64_t> (copied), std::memory_order_relaxed);
        return copied;
    }

    // The writer was already replacing the first wanted sample: skip to the oldest
    // one it still holds. Never backwards, though: in the middle of a block the
    // writer has lapped the reader before it publishes its new count, and a cursor
    // set back from the old count would hand out samples the reader already had.
    const auto oldest = oldestHeld (scopeWriteCount.load (std::memory_order_acquire));
    scopeReadCount.store (std::max (start, oldest), std::memory_order_relaxed);
    return 0;
}

void ScopeRing::reset() noexcept
{
    for (auto& sample : scopeSamples)
        sample.store (0.0f, std::memory_order_relaxed);
    for (auto& sequence : scopeSequence)
        sequence.store (0, std::memory_order_relaxed);

    scopeWriteCount.store (0, std::memory_order_release);
    scopeReadCount.store (0, std::memory_order_relaxed);
}
} // namespace vestrel
