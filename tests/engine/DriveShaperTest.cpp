/*
 * Checks the DriveShaper's three transfer modes against closed-form values, its exact pass-through
 * at 0 dB, the diode's bounds on huge inputs, and its spectra at the 88.2 kHz oversampled rate. It
 * also checks the equal-power crossfade on a mode change and how snapMode and clearState end that
 * fade. Every shaper is built by makeShaper, which prepares it, snaps the mode without a fade and
 * writes the amount directly.
 */
#include <gtest/gtest.h>

#include "engine/DriveShaper.h"
#include "processor/ParameterVocabularies.h"
#include "support/SignalAnalysis.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using vestrel::DriveMode;
using vestrel::DriveShaper;

// Modes are passed as plain ints, so out-of-range values such as 3 and -1 can also be tried.
constexpr int soft = static_cast<int> (DriveMode::soft);
constexpr int diode = static_cast<int> (DriveMode::diode);
constexpr int fold = static_cast<int> (DriveMode::fold);

constexpr double twoPi = 6.283185307179586;
constexpr double oversampledRate = 88200.0;
constexpr float fullDrive = 15.848932f; // 24 dB

// The fade length is in samples; the default of 441 is 5 ms at the oversampled rate.
DriveShaper makeShaper (int mode, float amount, int fadeLength = 441)
{
    DriveShaper shaper;
    shaper.prepare (fadeLength);
    shaper.snapMode (mode);
    shaper.amount = amount;
    return shaper;
}

float sine (int i, double hz, float level) { return level * static_cast<float> (std::sin (twoPi * hz * i / oversampledRate)); }

// Inputs are fed in order and only the last output is checked, because fold's output depends on
// the previous input too.
struct TransferCase
{
    const char* name;
    int mode;
    float amount;
    std::vector<float> inputs;
    double expectedLast;
};

TEST (DriveShaper, ModesGiveTheirTransferAtKnownPoints)
{
    // For amount 2 the fold gain is (2 - 1) * 6 + 1 = 7, so an input of 0.1 folds at 0.7. The
    // averaged value is (cos(prev) - cos(cur)) / (cur - prev) * 0.7, with prev starting at 0; two
    // equal inputs leave the plain sin(0.7) * 0.7.
    const std::vector<TransferCase> cases {
        { "soft saturates towards 1/amount", soft, 10.0f, { 1.0f }, std::tanh (10.0) / 10.0 },
        { "soft is odd", soft, 10.0f, { -0.05f }, -std::tanh (0.5) / 10.0 },
        { "fold of a constant is the plain sine", fold, 2.0f, { 0.1f, 0.1f }, std::sin (0.7) * 0.7 },
        { "fold's first sample averages from silence", fold, 2.0f, { 0.1f }, (1.0 - std::cos (0.7)) / 0.7 * 0.7 },
        { "fold averages the sine across a jump", fold, 2.0f, { 0.0f, 1.0f }, (std::cos (0.0) - std::cos (7.0)) / 7.0 * 0.7 },
    };

    for (const auto& c : cases)
    {
        auto shaper = makeShaper (c.mode, c.amount);
        float output = 0.0f;
        for (const auto x : c.inputs)
            output = shaper.process (x);
        EXPECT_NEAR (output, c.expectedLast, 1.0e-6) << c.name;
    }
}

TEST (DriveShaper, ZeroDecibelsPassesTheSignalUnchangedInEveryMode)
{
    // 1.000001 is the float 0x3F800008, the last amount that still counts as 0 dB.
    const float unityLimit = 1.000001f;
    // memcpy reads the float's bit pattern without breaking aliasing rules.
    uint32_t bits = 0;
    std::memcpy (&bits, &unityLimit, sizeof (bits));
    ASSERT_EQ (bits, 0x3F800008u);

    for (const float amount : { 1.0f, unityLimit })
    {
        for (const int mode : { soft, diode, fold, 3, -1 })
        {
            auto shaper = makeShaper (mode, amount);
            for (int i = 0; i < 1000; ++i)
            {
                // A level of 3 lies well past ±1, so any shaping at all would change the sample.
                const float x = sine (i, 1234.0, 3.0f);
                ASSERT_EQ (shaper.process (x), x) << "mode " << mode << " amount " << amount;
            }
        }
    }

    // Just above the limit the diode shapes, and the display's transfer shapes at 0 dB too.
    auto shaper = makeShaper (diode, std::nextafter (unityLimit, 2.0f));
    EXPECT_NE (shaper.process (0.3f), 0.3f);
    EXPECT_GT (std::abs (vestrel::diodeTransfer (0.3f, 1.0f) - 0.3f), 1.0e-3f);
}

TEST (DriveShaper, DiodeStaysFiniteAndBoundedForHugeInputs)
{
    // Without the exponent limit the diode term overflows to inf and the
    // Newton step turns the output into NaN.
    for (const float amount : { 1.01f, 4.0f, fullDrive })
    {
        // The bound of 0.9 |x| carries a tiny slack factor for rounding, and the sign must match
        // that of the input.
        for (const float x : { 1.0e6f, -1.0e6f, 1.0e30f, -1.0e30f, 50.0f, -50.0f })
        {
            const float y = makeShaper (diode, amount).process (x);
            ASSERT_TRUE (std::isfinite (y)) << "x " << x << " amount " << amount;
            EXPECT_LE (std::abs (y), 0.9f * std::abs (x) * 1.000001f) << "x " << x << " amount " << amount;
            EXPECT_EQ (std::signbit (y), std::signbit (x)) << "x " << x << " amount " << amount;
        }
    }
}

// Power of the partials at whole multiples of f0 against everything else.
struct HarmonicSplit
{
    double harmonic = 0.0, other = 0.0;
};

// With 2^15 samples the bin width is 88200 / 32768 ≈ 2.69 Hz, and bins below 4 are skipped to
// leave out DC. A bin counts as harmonic when it lies within 4 bins (≈10.8 Hz) of a whole multiple
// of f0 of at least 1. For example, bin 980 at ≈2637.9 Hz rounds to partial 1 of 2637 Hz.
HarmonicSplit splitHarmonics (const std::vector<float>& signal, double f0)
{
    constexpr int order = 15;
    const auto spectrum = analysis::magnitudeSpectrum (signal.data(), static_cast<int> (signal.size()), order);
    const double binWidth = oversampledRate / (1 << order);
    HarmonicSplit split;
    for (size_t bin = 4; bin < spectrum.size(); ++bin)
    {
        const double hz = static_cast<double> (bin) * binWidth;
        const double partial = std::round (hz / f0);
        const double power = spectrum[bin] * spectrum[bin];
        (partial >= 1.0 && std::abs (hz - partial * f0) < 4.0 * binWidth ? split.harmonic : split.other) += power;
    }
    return split;
}

TEST (DriveShaper, DiodeAddsEvenHarmonicsWhereSoftStaysOdd)
{
    // The diode pair conducts unevenly around zero, so a quiet sine picks up a
    // second harmonic; tanh is odd and adds none.
    constexpr double f0 = 441.0;
    // Returns the level of the second harmonic relative to the fundamental in dB, with each
    // partial read as the power within ±5 Hz of it.
    const auto secondHarmonic = [&] (int mode)
    {
        auto shaper = makeShaper (mode, 4.0f);
        std::vector<float> out (1 << 15);
        for (int i = 0; i < static_cast<int> (out.size()); ++i)
            out[static_cast<size_t> (i)] = shaper.process (sine (i, f0, 0.05f));
        const auto spectrum = analysis::magnitudeSpectrum (out.data(), static_cast<int> (out.size()), 15);
        const auto fundamental = analysis::bandPower (spectrum, oversampledRate, f0 - 5, f0 + 5);
        const auto second = analysis::bandPower (spectrum, oversampledRate, 2 * f0 - 5, 2 * f0 + 5);
        return analysis::toDecibels (second) - analysis::toDecibels (fundamental);
    };

    EXPECT_GT (secondHarmonic (diode), -35.0);
    EXPECT_LT (secondHarmonic (soft), -100.0);
}

TEST (DriveShaper, FoldAntiAliasingLowersTheInharmonicFoldback)
{
    // A high note folded hard: the plain sine fold's partials run far past
    // Nyquist and fold back between the harmonics.
    constexpr double f0 = 2637.0;
    // g is the fold gain for full drive, (15.85 - 1) * 6 + 1 ≈ 90.1, and `plain` is that fold
    // applied sample by sample with no averaging.
    const float g = (fullDrive - 1.0f) * 6.0f + 1.0f;
    auto shaper = makeShaper (fold, fullDrive);
    std::vector<float> antiAliased (1 << 15), plain (1 << 15);
    for (int i = 0; i < static_cast<int> (plain.size()); ++i)
    {
        const float x = sine (i, f0, 0.5f);
        antiAliased[static_cast<size_t> (i)] = shaper.process (x);
        plain[static_cast<size_t> (i)] = std::sin (g * x) * 0.7f;
    }

    const auto smooth = splitHarmonics (antiAliased, f0);
    const auto raw = splitHarmonics (plain, f0);
    // Anti-aliasing must cut the power between the harmonics by at least 6 dB while losing no more
    // than 3 dB of the harmonics themselves.
    EXPECT_LT (analysis::toDecibels (smooth.other), analysis::toDecibels (raw.other) - 6.0);
    EXPECT_GT (analysis::toDecibels (smooth.harmonic), analysis::toDecibels (raw.harmonic) - 3.0);
}

TEST (DriveShaper, ModeChangeCrossfadesWithEqualPower)
{
    constexpr int fadeLength = 441;
    auto shaper = makeShaper (soft, 4.0f, fadeLength);
    // The copies are fed the same input as the shaper, so each keeps the same previous input as it
    // does and their outputs stay comparable sample by sample.
    auto softAlone = shaper;
    auto foldAlone = makeShaper (fold, 4.0f, fadeLength);

    int i = 0;
    for (; i < 100; ++i)
    {
        const float x = sine (i, 220.0, 0.6f);
        shaper.process (x);
        softAlone.process (x);
        foldAlone.process (x);
    }

    shaper.setMode (fold);
    shaper.setMode (fold); // the same mode again must not restart the fade

    for (int faded = 1; faded <= fadeLength + 50; ++faded, ++i)
    {
        const float x = sine (i, 220.0, 0.6f);
        const float out = shaper.process (x);
        const float oldOut = softAlone.process (x);
        const float newOut = foldAlone.process (x);

        if (faded == 1)
            ASSERT_EQ (out, oldOut) << "the first faded sample is the old mode alone";
        else if (faded > fadeLength)
            ASSERT_EQ (out, newOut) << "after the fade the new mode plays alone, sample " << faded;
        else
        {
            // At faded = 1 theta is 0, giving the old mode alone. At faded = 221 theta ≈ 0.784
            // rad, giving weights of about 0.708 and 0.706; since cos² + sin² = 1, the power stays
            // level.
            const double theta = (faded - 1.0) / fadeLength * twoPi / 4.0;
            ASSERT_NEAR (out, oldOut * std::cos (theta) + newOut * std::sin (theta), 2.0e-6) << "sample " << faded;
        }
    }
}

TEST (DriveShaper, SnapAndClearEndTheFadeAndForgetTheLastInput)
{
    auto shaper = makeShaper (soft, 2.0f);
    // This leaves a last input of 1.0, so the fold after the snap averages from 7.0 down to 0.7.
    shaper.process (1.0f);
    shaper.setMode (fold);
    ASSERT_GT (shaper.fadeRemaining, 0);

    shaper.snapMode (fold);
    EXPECT_EQ (shaper.fadeRemaining, 0);
    EXPECT_NEAR (shaper.process (0.1f), (std::cos (7.0) - std::cos (0.7)) / (0.7 - 7.0) * 0.7, 1.0e-6)
        << "a snap keeps the last input";

    // setMode starts a fade, then clearState ends it, leaves soft as the previous mode and forgets
    // the last input.
    shaper.setMode (soft);
    shaper.clearState();
    EXPECT_EQ (shaper.fadeRemaining, 0);
    EXPECT_EQ (shaper.previousMode, soft);
    shaper.snapMode (fold);
    EXPECT_NEAR (shaper.process (0.1f), (1.0 - std::cos (0.7)) / 0.7 * 0.7, 1.0e-6)
        << "a cleared shaper folds as if from silence";
}

TEST (DriveShaper, FadeLengthBelowOneStillFadesSafely)
{
    // A fade length of 0 is raised to 1, so the fade lasts one sample: the first output is the old
    // mode alone and the second is the new mode alone.
    auto shaper = makeShaper (soft, 4.0f, 0);
    EXPECT_EQ (shaper.fadeLength, 1);
    shaper.setMode (fold);
    EXPECT_EQ (shaper.process (0.5f), vestrel::softTransfer (0.5f, 4.0f));
    EXPECT_EQ (shaper.process (0.5f), vestrel::foldTransfer (0.5f, 0.5f, 4.0f));
}
} // namespace
