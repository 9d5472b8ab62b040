#pragma once

// The phase-distortion waveforms. Every tone except the sub oscillator's plain
// sine is a cosine read through a bent phase, or a cosine burst at a higher
// resonance frequency under a window. The DCW amount (0..1) moves each shape from
// a plain cosine (0) to its fully distorted form (1).
//
// Both functions are free and stateless so the editor's displays can draw the
// shapes exactly as the engine plays them, without an engine.

namespace vestrel
{
// Resonance factor every caller passes: at full DCW the resonant shapes ring at
// sixteen times the fundamental.
constexpr float pdResonance = 16.0f;

// One sample of `shape` (a `Waveform` index) at `phase` (turns, normally 0..1).
// `dcw` is clamped to 0..1. Returns a value in -1..1; a shape outside 0..8 gives 0.
float pdWaveSample (int shape, float phase, float dcw, float resonance) noexcept;

// Nine loudness-matching gains, indexed by `Waveform`: each brings its shape at
// full DCW to the level of the fully distorted saw. Computed once per process on
// first use (thread-safe); the table never changes afterwards.
const float* pdWaveGain() noexcept;
} // namespace vestrel
