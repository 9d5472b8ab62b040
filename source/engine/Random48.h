#pragma once

#include <algorithm>
#include <cstdint>

namespace vestrel
{
// The engine's one random source: a 48-bit linear congruential generator. The
// oscillator drift and the LFO's sample-and-hold both draw from it, each with a
// state of its own, so a given seed always plays back the same wander.
constexpr uint64_t random48Multiplier = 0x5DEECE66Dull; // 25214903917
constexpr uint64_t random48Increment = 11;
constexpr uint64_t random48Mask = (uint64_t (1) << 48) - 1;

// Largest value the unit draw may take: the float 0x3F7FFFFE, so 2u - 1 stays below 1.
constexpr float random48UnitCap = 0.9999999f;

// Advances the state and returns a uniform value in [-1, 1).
inline float nextBipolarRandom (uint64_t& state) noexcept
{
    state = (state * random48Multiplier + random48Increment) & random48Mask;
    const auto bits = static_cast<uint32_t> (state >> 16);
    const float unit = std::min (static_cast<float> (bits) * 0x1p-32f, random48UnitCap);
    return 2.0f * unit - 1.0f;
}
} // namespace vestrel
