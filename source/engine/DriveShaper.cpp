#include "engine/DriveShaper.h"

#include "engine/Crossfade.h"
#include "processor/ParameterVocabularies.h"

#include <algorithm>
#include <cmath>

namespace vestrel
{
namespace
{
// Amounts up to this (the float just above 1 by eight steps) are 0 dB of drive:
// the shaper then leaves the signal untouched in every mode.
constexpr float unityDriveLimit = 1.000001f;

// The diode pair: the input is halved into the diode equation
// y + 0.1 (e^(y/0.026) - 0.7 e^(-y/0.026)) = t, whose weaker reverse branch (0.7)
// makes the curve lopsided. 38.461536 is 1/0.026 and 3.8461537 is 0.1/0.026,
// the slope of the diode term. The exponent stays within ±30 so that loud
// inputs can't overflow it.
constexpr float diodeInputScale = 0.5f;
constexpr float diodeThermalReciprocal = 38.461536f;
constexpr float diodeExponentLimit = 30.0f;
constexpr float diodeReverseRatio = 0.7f;
constexpr float diodeCurrentScale = 0.1f;
constexpr float diodeSlopeScale = 3.8461537f;
constexpr float diodeOutputScale = 2.0f;
constexpr float diodeOutputLevel = 0.9f;

// The fold's sine runs six times faster than the drive gain grows, so the full
// 24 dB folds the wave over many times; 0.7 keeps its peaks below full scale.
constexpr float foldGainSlope = 6.0f;
constexpr float foldLevel = 0.7f;
// Below this step between samples the anti-derivative difference quotient
// loses its precision, so the plain sine is used.
constexpr float foldFlatStep = 0.0001f;
} // namespace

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
        y -= ((e - f) * diodeCurrentScale + (y - t)) / ((f + e) * diodeSlopeScale + 1.0f);
    }

    return diodeOutputScale / std::max (amount, 1.0f) * y * diodeOutputLevel;
}

float foldTransfer (float x, float previousInput, float amount) noexcept
{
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
    fadeLength = std::max (1, newFadeLength);
    fadeRemaining = 0;
}

void DriveShaper::setMode (int newMode) noexcept
{
    if (newMode == mode)
        return;

    previousMode = mode;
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
        const float theta = crossfadeAngle (fadeRemaining, fadeLength);
        --fadeRemaining;
        result = outgoing * std::cos (theta) + incoming * std::sin (theta);
    }

    previousInput = x;
    return result;
}
} // namespace vestrel
