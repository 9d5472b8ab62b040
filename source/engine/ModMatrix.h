#pragma once

#include "processor/ParameterVocabularies.h"

#include <array>

namespace vestrel
{
// One slot of the modulation matrix as read at the start of a chunk.
struct ModSlot
{
    int source = 0;      // ModSource
    int destination = 0; // ModDest
    float amount = 0.0f; // -1..1
    int curve = 0;       // ModCurve
};

constexpr int numModSlots = 4;

// Source values of one control step, indexed by ModSource.
using ModSources = std::array<float, numModSources>;

// One accumulated value per destination, indexed by ModDest, in the
// destination's own unit (semitones, dB, cents, Hz, degrees or plain depth).
// Every entry starts at 0 except "amp", a product that starts at 1.
struct ModResults
{
    std::array<float, numModDestinations> values {};

    float operator[] (ModDest destination) const noexcept { return values[static_cast<size_t> (destination)]; }
};

// Routes the four slots' sources to their destinations for one control step.
ModResults evaluateModMatrix (const std::array<ModSlot, numModSlots>& slots, const ModSources& sources) noexcept;
} // namespace vestrel
