#pragma once

// The phase-distortion waveforms. Every tone except the sub oscillator's plain
// sine is a cosine read through a bent phase, or a cosine burst at a higher
// resonance frequency under a window. The DCW amount (0..1) moves each shape from
// a plain cosine (0) to its fully distorted form (1).
//
// pdWaveSample and pdWaveGain are free and stateless so the editor's displays can
// draw the shapes exactly as the engine plays them, without an engine.

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vestrel
{
// Resonance factor every caller passes: at full DCW the resonant shapes ring at
// sixteen times the fundamental.
constexpr float pdResonance = 16.0f;

namespace pd
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float fourPi = 12.566371f;

// The knee of the saw, sinepulse and halfsine: the phase that is bent onto the
// middle of the cosine. Half a cycle is an undistorted cosine; the lowest knee
// keeps the steep edge one hundredth of a cycle wide.
constexpr float centreKnee = 0.5f;
constexpr float lowestKnee = 0.01f;

// The sinepulse's knee travels a little less far than the saw's, so its steep
// part never becomes quite as narrow.
constexpr float sinepulseKneeSlope = 0.49f;

// The square's DCW curve: a fourth root makes the edges steepen early in the
// knob's travel, and the upper clamps keep the flat parts from becoming a true
// (infinitely steep) square or pulse.
constexpr float squareDcwExponent = 0.25f;
constexpr float squareSteepest = 0.999f;
constexpr float pulseSteepest = 0.99f;

inline float fractionalPart (float x) noexcept { return x - std::floor (x); }
} // namespace pd

// What a shape's bend depends on apart from the phase, worked out once for a
// given shape, DCW amount and resonance. An oscillator whose DCW holds still
// keeps it from sample to sample instead of recomputing its powers and quotients;
// evaluating it gives exactly what pdWaveSample gives.
struct PdShape
{
    int shape = 0;
    float knee = 0.5f;   // saw, sinepulse, halfsine
    float rise = 0.0f;   // saw and sinepulse: (0.5 - knee) / (1 - knee); square and pulse: q / (1 - q)
    float fall = 0.0f;   // saw and sinepulse: (0.5 - knee) / knee
    float ratio = 1.0f;  // resonant shapes: burst frequency over the fundamental
};

inline PdShape preparePdShape (int shape, float dcw, float resonance) noexcept
{
    using namespace pd;
    const float d = std::clamp (dcw, 0.0f, 1.0f);
    PdShape prepared;
    prepared.shape = shape;

    switch (shape)
    {
        case 0: // saw
        case 3: // sinepulse
        case 4: // halfsine
        {
            const float slope = shape == 3 ? sinepulseKneeSlope : 0.5f;
            prepared.knee = std::clamp (centreKnee - slope * d, lowestKnee, centreKnee);
            // The piecewise-linear map sending the knee to the middle of the cycle
            // while keeping 0 and 1 fixed.
            prepared.rise = (centreKnee - prepared.knee) / (1.0f - prepared.knee);
            prepared.fall = (centreKnee - prepared.knee) / prepared.knee;
            break;
        }
        case 1: // square
        {
            const float q = std::clamp (std::pow (d, squareDcwExponent), 0.0f, squareSteepest);
            prepared.rise = q / (1.0f - q);
            break;
        }
        case 2: // pulse
        {
            const float q = std::clamp (d, 0.0f, pulseSteepest);
            prepared.rise = q / (1.0f - q);
            break;
        }
        case 5: // ressaw
        case 6: // restriangle
        case 7: // restrapezoid
            // The burst rings at up to `resonance` times the pitch, never below it.
            prepared.ratio = std::max ((resonance - 1.0f) * d + 1.0f, 1.0f);
            break;
        default:
            break;
    }
    return prepared;
}

inline float evaluatePdShape (const PdShape& prepared, float p) noexcept
{
    using namespace pd;

    switch (prepared.shape)
    {
        case 0: // saw
            return std::cos (twoPi * (p + std::min (prepared.rise * (1.0f - p), prepared.fall * p)));

        case 1: // square
        {
            const float u = fractionalPart (2.0f * p + 1.0f);
            const float bent = u - std::min (prepared.rise * (1.0f - u), u);
            const float halfCycle = p >= 0.5f ? 1.0f : 0.0f;
            return std::cos (pi * (bent + halfCycle));
        }

        case 2: // pulse
            return std::cos (twoPi * (p - std::min (prepared.rise * (1.0f - p), p)));

        case 3: // sinepulse: two cosine periods per cycle
            return std::cos (fourPi * (p + std::min (prepared.rise * (1.0f - p), prepared.fall * p)));

        case 4: // halfsine
        {
            const float bent = p >= 0.5f ? std::min ((p - 0.5f) * 0.5f / prepared.knee + 0.5f, 1.0f) : p;
            return std::cos (twoPi * bent);
        }

        case 5: // ressaw
        {
            const float f = fractionalPart (prepared.ratio * p);
            return 1.0f - (0.5f - 0.5f * std::cos (twoPi * f)) * 2.0f * (1.0f - p);
        }

        case 6: // restriangle
        {
            const float f = fractionalPart (prepared.ratio * p);
            const float t = p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
            return 2.0f * t * (0.5f * std::cos (twoPi * f) + 0.5f) - 1.0f;
        }

        case 7: // restrapezoid
        {
            const float f = fractionalPart (prepared.ratio * p);
            return std::sin (twoPi * f) * std::min (2.0f * (1.0f - p), 1.0f);
        }

        case 8: // pwm: a plain pulse; the DCW amount has no effect
            return p < 0.5f ? 1.0f : -1.0f;

        default:
            return 0.0f;
    }
}

// One sample of `shape` (a `Waveform` index) at `phase` (turns, normally 0..1).
// `dcw` is clamped to 0..1. Returns a value in -1..1; a shape outside 0..8 gives 0.
inline float pdWaveSample (int shape, float phase, float dcw, float resonance) noexcept
{
    return evaluatePdShape (preparePdShape (shape, dcw, resonance), phase);
}

// A shape prepared for the last (shape, DCW) pair asked for: while an
// oscillator's DCW holds still, its powers and quotients aren't worked out again
// every sample. The DCW is compared bit for bit, so the result is always exactly
// what preparing afresh would give.
class PdShapeCache
{
public:
    const PdShape& get (int shape, float dcw) noexcept
    {
        if (! valid || prepared.shape != shape || std::memcmp (&preparedDcw, &dcw, sizeof (float)) != 0)
        {
            prepared = preparePdShape (shape, dcw, pdResonance);
            preparedDcw = dcw;
            valid = true;
        }
        return prepared;
    }

private:
    PdShape prepared;
    float preparedDcw = 0.0f;
    bool valid = false;
};

// Nine loudness-matching gains, indexed by `Waveform`: each brings its shape at
// full DCW to the level of the fully distorted saw. Computed once per process on
// first use (thread-safe); the table never changes afterwards.
const float* pdWaveGain() noexcept;
} // namespace vestrel
