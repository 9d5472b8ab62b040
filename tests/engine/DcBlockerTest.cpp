#include "engine/DcBlocker.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vestrel::DcBlocker;

namespace
{
DcBlocker preparedBlocker (double sampleRate, float cutoffHz)
{
    DcBlocker blocker;
    blocker.prepare (sampleRate, cutoffHz);
    return blocker;
}

// Steady-state gain in dB of a sine at `hz`, after the filter has settled.
double gainDecibels (double sampleRate, float cutoffHz, double hz)
{
    auto blocker = preparedBlocker (sampleRate, cutoffHz);
    const int settle = static_cast<int> (20.0 * sampleRate / cutoffHz);
    const int measure = static_cast<int> (std::round (sampleRate / hz * std::ceil (20.0 * hz / cutoffHz)));
    std::vector<float> in, out;
    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = static_cast<float> (std::sin (2.0 * M_PI * hz * i / sampleRate));
        const float y = blocker.process (x);
        if (i >= settle)
        {
            in.push_back (x);
            out.push_back (y);
        }
    }
    return 20.0 * std::log10 (analysis::rms (out) / analysis::rms (in));
}
} // namespace

TEST (DcBlocker, CutoffSetsTheCoefficientWithinSafeLimits)
{
    struct Case { double sampleRate; float hz; float cutoff; double coefficient; };
    const Case cases[] = {
        { 88200.0, 15.0f, 15.0f, 0.9989320018 },                   // exp(-2 pi 15 / 88200)
        { 44100.0, 10.0f, 10.0f, std::exp (-2.0 * M_PI * 10.0 / 44100.0) },
        { 88200.0, 50000.0f, 39690.0f, std::exp (-2.0 * M_PI * 0.45) }, // held at 0.45 x the rate
        { 44100.0, -5.0f, 0.0f, 1.0 },                               // no negative corner
        { 0.0, 30000.0f, 20000.0f, 0.0 },                            // no rate yet: silent, not NaN
    };

    for (const auto& c : cases)
    {
        const auto blocker = preparedBlocker (c.sampleRate, c.hz);
        EXPECT_FLOAT_EQ (blocker.cutoffHz, c.cutoff) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_NEAR (blocker.coefficient, c.coefficient, 1.0e-7) << c.hz << " Hz at " << c.sampleRate;
    }
}

TEST (DcBlocker, ConstantInputDecaysWithTheCornersTimeConstant)
{
    constexpr double sampleRate = 88200.0;
    constexpr float cutoff = 15.0f;
    auto blocker = preparedBlocker (sampleRate, cutoff);

    // One time constant is 1 / (2 pi fc) seconds: the output of a step has fallen to 1/e.
    const int timeConstant = static_cast<int> (std::round (sampleRate / (2.0 * M_PI * cutoff)));
    std::vector<float> out;
    for (int i = 0; i < 20 * timeConstant; ++i)
        out.push_back (blocker.process (0.5f));

    EXPECT_NEAR (out.front(), 0.5f, 0.001f);
    EXPECT_NEAR (out[static_cast<size_t> (timeConstant)], 0.5f / M_E, 0.002);
    EXPECT_NEAR (out[static_cast<size_t> (3 * timeConstant)], 0.5f * std::exp (-3.0), 0.001);
    // It settles at float precision: the remainder is far below hearing (-80 dB).
    EXPECT_LT (std::abs (out.back()), 0.5f * 1.0e-4f);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE (out[i], out[i - 1] + 1.0e-7f) << "the decay is smooth, never rebounding";

    // Prepare clears the memory of the old input.
    blocker.prepare (sampleRate, cutoff);
    EXPECT_FLOAT_EQ (blocker.process (0.0f), 0.0f);
}

TEST (DcBlocker, HalfPowerPointSitsAtTheCutoff)
{
    struct Case { double sampleRate; float cutoff; double hz; double expectedDb; double tolerance; };
    const Case cases[] = {
        { 88200.0, 15.0f, 15.0, -3.01, 0.1 },
        { 44100.0, 10.0f, 10.0, -3.01, 0.1 },
        { 44100.0, 10.0f, 1.0, -20.04, 0.3 }, // a decade below: first-order slope
        { 44100.0, 10.0f, 100.0, -0.04, 0.03 }, // a decade above: the bass passes
        { 88200.0, 15.0f, 1000.0, 0.0, 0.01 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (gainDecibels (c.sampleRate, c.cutoff, c.hz), c.expectedDb, c.tolerance)
            << c.hz << " Hz through a " << c.cutoff << " Hz blocker at " << c.sampleRate;
}
