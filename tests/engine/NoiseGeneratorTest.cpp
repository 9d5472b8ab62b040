#include "engine/NoiseGenerator.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using vestrel::NoiseGenerator;

namespace
{
constexpr int white = 0, pink = 1, brown = 2;

NoiseGenerator preparedNoise (int colour, double sampleRate = 44100.0, uint32_t seed = vestrel::noiseSeedLeft)
{
    NoiseGenerator noise;
    noise.prepare (sampleRate, seed);
    noise.colour = colour;
    return noise;
}

std::vector<float> render (NoiseGenerator& noise, int count)
{
    std::vector<float> samples (static_cast<size_t> (count));
    for (auto& sample : samples)
        sample = noise.nextSample();
    return samples;
}

// Power spectrum averaged over `frames` consecutive Hann-windowed frames of
// 2^order samples, returned as magnitudes so analysis::bandPower reads it.
std::vector<double> averagedSpectrum (NoiseGenerator& noise, int order, int frames)
{
    std::vector<double> power;
    for (int frame = 0; frame < frames; ++frame)
    {
        const auto samples = render (noise, 1 << order);
        const auto spectrum = analysis::magnitudeSpectrum (samples.data(), static_cast<int> (samples.size()), order);
        power.resize (spectrum.size(), 0.0);
        for (size_t i = 0; i < spectrum.size(); ++i)
            power[i] += spectrum[i] * spectrum[i] / frames;
    }
    for (auto& bin : power)
        bin = std::sqrt (bin);
    return power;
}

double bandDecibels (const std::vector<double>& spectrum, double sampleRate, double lowHz, double highHz)
{
    return analysis::toDecibels (analysis::bandPower (spectrum, sampleRate, lowHz, highHz));
}

// Straight line through the levels of octave bands starting at lowestHz, by
// least squares: its slope (0 dB per octave for white noise, -3 for pink, -6 for
// brown) and how far the worst band strays from it.
struct OctaveFit
{
    double decibelsPerOctave = 0.0;
    double largestDeviation = 0.0;
};

OctaveFit fitOctaves (const std::vector<double>& spectrum, double sampleRate, double lowestHz, int octaves)
{
    std::vector<double> levels;
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (int octave = 0; octave < octaves; ++octave)
    {
        const double low = lowestHz * std::pow (2.0, octave);
        const double x = octave;
        const double y = bandDecibels (spectrum, sampleRate, low, 2.0 * low);
        levels.push_back (y);
        sumX += x; sumY += y; sumXX += x * x; sumXY += x * y;
    }
    OctaveFit fit;
    fit.decibelsPerOctave = (octaves * sumXY - sumX * sumY) / (octaves * sumXX - sumX * sumX);
    const double intercept = (sumY - fit.decibelsPerOctave * sumX) / octaves;
    for (int octave = 0; octave < octaves; ++octave)
        fit.largestDeviation = std::max (fit.largestDeviation,
                                         std::abs (levels[static_cast<size_t> (octave)] - (intercept + fit.decibelsPerOctave * octave)));
    return fit;
}

double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += double (a[i]) * b[i];
        aa += double (a[i]) * a[i];
        bb += double (b[i]) * b[i];
    }
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST (NoiseGenerator, WhiteNoiseFollowsTheXorshiftSequenceFromEachChannelsSeed)
{
    // The seeds advanced by shifts of 13, 17 and 5, read as signed 32-bit numbers over 2^31.
    auto left = preparedNoise (white, 44100.0, vestrel::noiseSeedLeft);
    EXPECT_FLOAT_EQ (left.nextSample(), -1060120272.0f / 2147483648.0f);
    EXPECT_EQ (left.state, 0xC0CFD930u);
    EXPECT_FLOAT_EQ (left.nextSample(), 1188125764.0f / 2147483648.0f);
    EXPECT_FLOAT_EQ (left.nextSample(), -966477848.0f / 2147483648.0f);

    auto right = preparedNoise (white, 44100.0, vestrel::noiseSeedRight);
    EXPECT_FLOAT_EQ (right.nextSample(), -261112150.0f / 2147483648.0f);
    EXPECT_FLOAT_EQ (right.nextSample(), -253406313.0f / 2147483648.0f);

    // The two channels are independent noise: no correlation to speak of.
    auto l = preparedNoise (white, 44100.0, vestrel::noiseSeedLeft);
    auto r = preparedNoise (white, 44100.0, vestrel::noiseSeedRight);
    const auto leftRun = render (l, 1 << 16);
    const auto rightRun = render (r, 1 << 16);
    EXPECT_LT (std::abs (correlation (leftRun, rightRun)), 0.02);
    // Uniform over -1..1: rms 1/sqrt(3).
    EXPECT_NEAR (analysis::rms (leftRun), 1.0 / std::sqrt (3.0), 0.005);

    // A zero seed would lock the generator at 0; prepare refuses to be silenced by it.
    auto zeroSeeded = preparedNoise (white, 44100.0, 0u);
    EXPECT_GT (analysis::rms (render (zeroSeeded, 4096)), 0.5);
}

TEST (NoiseGenerator, ColoursHaveTheirSpectralSlopes)
{
    constexpr double sampleRate = 44100.0;
    struct Case { int colour; double lowestHz; int octaves; double slope; };
    const Case cases[] = {
        { white, 25.0, 9, 0.0 },  // 25 Hz .. 12.8 kHz
        { pink, 25.0, 9, -3.01 },
        { brown, 100.0, 5, -6.0 }, // above the 16 Hz leak, up to 3.2 kHz
    };

    for (const auto& c : cases)
    {
        auto noise = preparedNoise (c.colour, sampleRate);
        const auto spectrum = averagedSpectrum (noise, 14, 160);
        const auto fit = fitOctaves (spectrum, sampleRate, c.lowestHz, c.octaves);
        EXPECT_NEAR (fit.decibelsPerOctave, c.slope, 0.15) << "colour " << c.colour;
        EXPECT_LT (fit.largestDeviation, 0.3) << "colour " << c.colour << ": a band bulges or dips";
    }
}

TEST (NoiseGenerator, BrownNoiseLevelsOffBelowItsSixteenHertzCorner)
{
    constexpr double sampleRate = 44100.0;
    auto noise = preparedNoise (brown, sampleRate);
    const auto spectrum = averagedSpectrum (noise, 15, 128); // 1.35 Hz bins

    const double plateau = bandDecibels (spectrum, sampleRate, 2.0, 5.0);
    // A plain integrator would rise by more than 6 dB from 5..10 Hz to 2..5 Hz;
    // the leak holds it flat there.
    EXPECT_NEAR (plateau - bandDecibels (spectrum, sampleRate, 5.0, 10.0), 0.66, 0.6);
    // About -3 dB at the corner.
    EXPECT_NEAR (bandDecibels (spectrum, sampleRate, 14.0, 18.0) - plateau, -2.8, 0.8);
}

TEST (NoiseGenerator, BrownNoiseStaysWithinPlusMinusOneAtAnyRate)
{
    struct Case { double sampleRate; double expectedRms; };
    const Case cases[] = {
        { 44100.0, 0.1906 }, // leak and input gain settle it around -14 dBFS
        { 192000.0, -1.0 },  // slower leak: wider wander
        { 1.0, -1.0 },       // leak clamped to 1: brown is 1.02 x white, pushed past the limits often
    };

    for (const auto& c : cases)
    {
        auto noise = preparedNoise (brown, c.sampleRate);
        const auto samples = render (noise, 1 << 22);
        int atLimit = 0;
        for (const auto sample : samples)
        {
            ASSERT_LE (std::abs (sample), 1.0f) << "rate " << c.sampleRate;
            atLimit += std::abs (sample) == 1.0f ? 1 : 0;
        }
        EXPECT_LT (atLimit, static_cast<int> (samples.size()) / 20) << "rate " << c.sampleRate;
        if (c.expectedRms > 0.0)
        {
            EXPECT_NEAR (analysis::rms (samples), c.expectedRms, c.expectedRms * 0.05);
        }
        if (c.sampleRate == 1.0)
        {
            EXPECT_GT (atLimit, 0);
        }
    }
}

TEST (NoiseGenerator, BrownNoiseSticksAtALimitOnlyWhileTheInputPushesIt)
{
    // A white twin with the same seed tells which way each step pushes.
    auto noise = preparedNoise (brown);
    auto twin = preparedNoise (white);
    const float threshold = noise.leak / (noise.leak + NoiseGenerator::brownInputGain);

    int checked = 0, stayed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const float limit = (i / 100) % 2 == 0 ? 1.0f : -1.0f;
        noise.brown = limit;
        const float w = twin.nextSample();
        const float out = noise.nextSample();
        const float push = limit > 0.0f ? w : -w; // towards the limit when positive
        if (std::abs (push - threshold) < 1.0e-4f)
            continue; // too close to call in float
        ++checked;
        if (push > threshold)
        {
            EXPECT_EQ (out, limit) << "step " << i;
            ++stayed;
        }
        else
        {
            EXPECT_LT (std::abs (out), 1.0f) << "step " << i;
        }
    }
    // Both outcomes occur: sticking and letting go.
    EXPECT_GT (stayed, checked / 4);
    EXPECT_LT (stayed, 3 * checked / 4);
}

TEST (NoiseGenerator, AColourChangeResumesThePinkAndBrownFilters)
{
    auto noise = preparedNoise (brown);
    render (noise, 3000);
    noise.colour = pink;
    render (noise, 3000);
    const NoiseGenerator before = noise;
    ASSERT_GT (std::abs (before.brown), 0.05f);
    ASSERT_NE (before.pink.b0, 0.0f);

    noise.colour = white;
    render (noise, 500);
    // The states stood still while another colour played...
    EXPECT_EQ (noise.pink.b0, before.pink.b0);
    EXPECT_EQ (noise.pink.b5, before.pink.b5);
    EXPECT_EQ (noise.pink.b6, before.pink.b6);
    EXPECT_EQ (noise.brown, before.brown);

    // ...and brown carries on from where it stopped instead of restarting at 0:
    // one step moves it by no more than the leak plus the input gain.
    noise.colour = brown;
    EXPECT_NEAR (noise.nextSample(), before.brown, 0.03f);

    // Pink picks up its slow low-pass states too: compared with a twin whose
    // filters start cleared, the outputs differ by the decaying memory.
    noise.colour = pink;
    NoiseGenerator cleared = noise;
    cleared.pink = {};
    const float resumed = noise.nextSample();
    const float restarted = cleared.nextSample();
    EXPECT_NEAR (resumed - restarted,
                 0.11f * (0.99886f * before.pink.b0 + 0.99332f * before.pink.b1 + 0.969f * before.pink.b2
                          + 0.8665f * before.pink.b3 + 0.55f * before.pink.b4 - 0.7616f * before.pink.b5 + before.pink.b6),
                 1.0e-6f);
}

TEST (NoiseGenerator, AnUnknownColourIsSilentButKeepsTheSequenceMoving)
{
    auto silent = preparedNoise (3);
    auto reference = preparedNoise (white);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (silent.nextSample(), 0.0f);
        reference.nextSample();
    }
    silent.colour = white;
    EXPECT_EQ (render (silent, 100), render (reference, 100));
}
