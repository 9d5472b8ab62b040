#pragma once

// Two renders of the same performance that differ only in how their math is
// rounded (the vector kernels against the scalar reference, SSE2 against AVX2,
// one processor against another): how far apart they are, and how far apart
// they may be. Math functions rounded differently may drift an oscillator's
// phase slowly, so the samples must agree tightly only at the start; over the
// whole render the difference must stay far below the sound, and the level
// must not move.

#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rendercomparison
{
constexpr int startLength = 2400;             // the first 50 ms at 48 kHz
constexpr float startTolerance = 1.0e-5f;     // per sample, there
constexpr double differenceBelowDb = 60.0;    // RMS of the difference under the reference's, over the render
constexpr double levelToleranceDb = 0.05;

inline double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); }

struct Comparison
{
    float worstStart = 0.0f; // largest difference in the first startLength samples
    double differenceDb = 0.0, levelDb = 0.0;

    bool withinLimits() const noexcept
    {
        return worstStart <= startTolerance && differenceDb <= -differenceBelowDb && std::abs (levelDb) <= levelToleranceDb;
    }
};

// `other` must be at least as long as `reference`.
inline Comparison compare (const std::vector<float>& reference, const std::vector<float>& other)
{
    Comparison c;
    double differenceEnergy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const float difference = other[i] - reference[i];
        if (i < static_cast<size_t> (startLength))
            c.worstStart = std::max (c.worstStart, std::abs (difference));
        differenceEnergy += static_cast<double> (difference) * difference;
    }

    const double referenceRms = analysis::rms (reference);
    c.differenceDb = decibels (std::sqrt (differenceEnergy / static_cast<double> (reference.size())) / referenceRms);
    c.levelDb = decibels (analysis::rms (other.data(), static_cast<int> (reference.size())) / referenceRms);
    return c;
}
} // namespace rendercomparison
