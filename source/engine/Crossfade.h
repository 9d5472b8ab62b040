#pragma once

namespace vestrel
{
// Quarter turn of the equal-power crossfades: the old signal is weighted by
// cos θ and the new by sin θ, so the summed power stays level while θ sweeps.
constexpr float crossfadeQuarterTurn = 1.5707964f;

// Angle of a crossfade with `remaining` of `length` samples left, taken before
// the count goes down: 0 on the first faded sample (the old signal alone),
// just under a quarter turn on the last.
inline float crossfadeAngle (int remaining, int length) noexcept
{
    return (1.0f - static_cast<float> (remaining) / static_cast<float> (length)) * crossfadeQuarterTurn;
}
} // namespace vestrel
