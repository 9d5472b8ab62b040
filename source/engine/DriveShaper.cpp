/*
 * Implements the drive curves and the per-channel shaper that picks among them. process sends each
 * sample through shapeSample, which picks a curve by mode; during a mode-change fade it shapes the
 * sample with both modes and blends them at equal power. The fold curve reads previousInput, which
 * process updates after every sample, so samples must arrive one at a time and in order.
 */
#include "engine/DriveShaper.h"

#include "engine/Crossfade.h"
#include "processor/ParameterVocabularies.h"

#include <algorithm>
#include <cmath>

namespace vestrel
{
using namespace drive;

float softTransfer (float x, float amount) noexcept
{
    return std::tanh (amount * x) / amount;
}

float diodeTransfer (float x, float amount) noexcept
{
    const float t = amount * x * diodeInputScale;
    float y = t;

    // Exactly two Newton steps from y = t: the curve's character comes from
    // stopping there, not from the converged solution.
    for (int step = 0; step < 2; ++step)
    {
        const float e = std::exp (std::clamp (y * diodeThermalReciprocal, -diodeExponentLimit, diodeExponentLimit));
        const float f = diodeReverseRatio / e;
        // A Newton step on y - t + 0.1(e - 0.7/e) = 0, where f is 0.7/e; the denominator is the
        // slope of that function.
        y -= ((e - f) * diodeCurrentScale + (y - t)) / ((f + e) * diodeSlopeScale + 1.0f);
    }

    // Dividing by the drive, but never by less than 1, keeps high drive from raising the output
    // level.
    return diodeOutputScale / std::max (amount, 1.0f) * y * diodeOutputLevel;
}

float foldTransfer (float x, float previousInput, float amount) noexcept
{
    // An amount of 1 gives g = 1, and an amount of 2 gives g = 7.
    const float g = (amount - 1.0f) * foldGainSlope + 1.0f;
    const float u = g * x;
    const float w = g * previousInput;

    if (std::abs (u - w) < foldFlatStep)
        return std::sin (u) * foldLevel;

    // Mean of sin over [w, u]: the anti-derivative -cos differenced.
    return (std::cos (w) - std::cos (u)) / (u - w) * foldLevel;
}

void DriveShaper::prepare (int newFadeLength) noexcept
{
    previousInput = 0.0f;
    // At least 1, so that crossfadeAngle never divides by zero.
    fadeLength = std::max (1, newFadeLength);
    fadeRemaining = 0;
}

void DriveShaper::setMode (int newMode) noexcept
{
    if (newMode == mode)
        return;

    previousMode = mode;
    // A change during a running fade restarts it from the mode that was fading in.
    fadeRemaining = fadeLength;
    mode = newMode;
}

void DriveShaper::snapMode (int newMode) noexcept
{
    mode = newMode;
    previousMode = newMode;
    fadeRemaining = 0;
}

void DriveShaper::clearState() noexcept
{
    previousInput = 0.0f;
    previousMode = mode;
    fadeRemaining = 0;
}

float DriveShaper::shapeSample (int modeToShape, float x) const noexcept
{
    if (amount <= unityDriveLimit)
        return x;

    switch (static_cast<DriveMode> (modeToShape))
    {
        case DriveMode::soft:  return softTransfer (x, amount);
        case DriveMode::diode: return diodeTransfer (x, amount);
        case DriveMode::fold:  return foldTransfer (x, previousInput, amount);
        default:               return x;
    }
}

float DriveShaper::process (float x) noexcept
{
    float result;

    if (fadeRemaining <= 0)
    {
        result = shapeSample (mode, x);
    }
    else
    {
        const float incoming = shapeSample (mode, x);
        const float outgoing = shapeSample (previousMode, x);
        // With a fade length of 4, the four samples get angles 0, π/8, π/4 and 3π/8.
        const float theta = crossfadeAngle (fadeRemaining, fadeLength);
        --fadeRemaining;
        result = outgoing * std::cos (theta) + incoming * std::sin (theta);
    }

    previousInput = x;
    return result;
}
} // namespace vestrel
