/*
 * Sets the DC blocker's rate and corner; prepare clears the filter history before it derives the
 * coefficient from the corner.
 */
#include "DcBlocker.h"

#include <algorithm>
#include <cmath>

namespace vestrel
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

void DcBlocker::prepare (double newSampleRate, float newCutoffHz) noexcept
{
    sampleRate = newSampleRate;
    previousInput = 0.0f;
    previousOutput = 0.0f;
    setCutoff (newCutoffHz);
}

void DcBlocker::setCutoff (float hz) noexcept
{
    const bool hasRate = sampleRate > 0.0;
    const double limit = hasRate ? maximumCutoffRatio * sampleRate : static_cast<double> (fallbackCutoffLimit);
    cutoffHz = static_cast<float> (std::clamp (static_cast<double> (hz), 0.0, limit));
    // The pole sits at exp(-2π fc / fs): a 10 Hz corner at 44.1 kHz gives a coefficient of about
    // 0.99858.
    coefficient = hasRate ? static_cast<float> (std::exp (-twoPi * cutoffHz / sampleRate)) : 0.0f;
}
} // namespace vestrel
