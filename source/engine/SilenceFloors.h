#pragma once

namespace vestrel
{
// Levels in dB at or below which the engine silences a signal outright (a gain of
// 0) rather than turning it down: every level parameter and level modulation.
inline constexpr float silenceFloorDb = -90.0f;
// The sub level's range reaches further down, and the sub still sounds there.
inline constexpr float subSilenceFloorDb = -110.0f;
} // namespace vestrel
