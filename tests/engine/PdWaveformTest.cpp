#include <gtest/gtest.h>

#include "engine/PdWaveform.h"
#include "processor/ParameterVocabularies.h"

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using vestrel::pdWaveGain;
using vestrel::pdWaveSample;

constexpr float resonance = vestrel::pdResonance;
constexpr double twoPi = 6.283185307179586;

int shapeIndex (vestrel::Waveform shape) { return static_cast<int> (shape); }

double rmsOverCycle (int shape, float dcw, int points)
{
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double value = pdWaveSample (shape, static_cast<float> (i) / static_cast<float> (points), dcw, resonance);
        sum += value * value;
    }
    return std::sqrt (sum / points);
}

// Magnitude of harmonic `h` of one cycle of the shape, by direct summation.
double harmonicMagnitude (int shape, float dcw, float resonanceFactor, int h)
{
    constexpr int points = 4096;
    std::complex<double> sum;
    for (int i = 0; i < points; ++i)
    {
        const double p = static_cast<double> (i) / points;
        sum += static_cast<double> (pdWaveSample (shape, static_cast<float> (p), dcw, resonanceFactor))
             * std::polar (1.0, -twoPi * h * p);
    }
    return std::abs (sum) / points;
}

int strongestHarmonic (int shape, float dcw, float resonanceFactor, int lowest, int highest)
{
    int best = lowest;
    for (int h = lowest; h <= highest; ++h)
        if (harmonicMagnitude (shape, dcw, resonanceFactor, h) > harmonicMagnitude (shape, dcw, resonanceFactor, best))
            best = h;
    return best;
}

TEST (PdWaveGain, MatchesEveryShapeToTheLevelOfTheFullyDistortedSaw)
{
    // Expected gains, and the level each shape then plays at full DCW: that of the
    // fully distorted saw, which is a cosine's (1/sqrt 2).
    const std::array<float, vestrel::numWaveforms> expected { 1.000f, 0.707f, 0.709f, 1.000f, 0.819f,
                                                              1.000f, 0.998f, 1.225f, 0.707f };
    const float* gains = pdWaveGain();

    for (int shape = 0; shape < vestrel::numWaveforms; ++shape)
    {
        SCOPED_TRACE (vestrel::waveformChoices[shape]);
        EXPECT_NEAR (gains[shape], expected[static_cast<size_t> (shape)], 0.0005f);

        // Measured on a denser grid than the table's own, so a level match that
        // only held at the table's points would show.
        EXPECT_NEAR (rmsOverCycle (shape, 1.0f, 48000) * gains[shape], std::sqrt (0.5), 0.002);
    }
}

TEST (PdWaveGain, IsOneTableForEveryCall)
{
    const float* first = pdWaveGain();
    const std::array<float, vestrel::numWaveforms> copy { first[0], first[1], first[2], first[3], first[4],
                                                          first[5], first[6], first[7], first[8] };
    EXPECT_EQ (pdWaveGain(), first);

    for (int shape = 0; shape < vestrel::numWaveforms; ++shape)
        EXPECT_EQ (pdWaveGain()[shape], copy[static_cast<size_t> (shape)]);
}

// Eight threads ask for the table at the same moment, in a fresh process where no
// one has asked before: every one must get the same, fully computed table.
[[noreturn]] void firstUseFromManyThreadsAtOnce()
{
    constexpr int numThreads = 8;
    std::atomic<bool> go { false };
    std::array<const float*, numThreads> pointers {};
    std::array<std::array<float, vestrel::numWaveforms>, numThreads> values {};
    std::vector<std::thread> threads;

    for (size_t t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
                              {
                                  while (! go.load())
                                      std::this_thread::yield();
                                  pointers[t] = pdWaveGain();
                                  for (size_t shape = 0; shape < vestrel::numWaveforms; ++shape)
                                      values[t][shape] = pointers[t][shape];
                              });

    go = true;
    for (auto& thread : threads)
        thread.join();

    bool same = true;
    for (size_t t = 0; t < numThreads; ++t)
        same = same && pointers[t] == pointers[0] && values[t] == values[0];

    // A table seen half-computed would hold zeros or a gain other than the saw's 1.
    same = same && values[0][0] == 1.0f && values[0][1] > 0.7f && values[0][1] < 0.71f;
    std::_Exit (same ? 0 : 1);
}

TEST (PdWaveGainDeathTest, FirstUseFromManyThreadsAtOnceGivesEveryThreadTheSameTable)
{
    // "threadsafe" runs the statement in a freshly started copy of this program,
    // where the table has not been computed yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (firstUseFromManyThreadsAtOnce(), ::testing::ExitedWithCode (0), "");
}

TEST (PdWaveSample, ZeroDcwGivesPlainCosines)
{
    for (int shape = 0; shape <= shapeIndex (vestrel::Waveform::halfsine); ++shape)
    {
        SCOPED_TRACE (vestrel::waveformChoices[shape]);
        const double cycles = shape == shapeIndex (vestrel::Waveform::sinepulse) ? 2.0 : 1.0;

        for (int i = 0; i < 1000; ++i)
        {
            const float p = static_cast<float> (i) / 1000.0f;
            ASSERT_NEAR (pdWaveSample (shape, p, 0.0f, resonance), std::cos (twoPi * cycles * p), 2.0e-6) << "phase " << p;
        }
    }

    EXPECT_NEAR (pdWaveSample (shapeIndex (vestrel::Waveform::saw), 0.25f, 0.0f, resonance), 0.0f, 1.0e-6f);
}

struct ShapePoint
{
    vestrel::Waveform shape;
    float dcw;
    float phase;
    float expected;
    float resonanceFactor = resonance;
};

TEST (PdWaveSample, DistortedShapesPassThroughTheirKneePoints)
{
    using W = vestrel::Waveform;
    const ShapePoint points[] = {
        // The saw's knee moves from mid-cycle to 0.01: the cosine's half-way point
        // (its trough) sits on the knee.
        { W::saw, 1.0f, 0.01f, -1.0f },
        { W::saw, 0.5f, 0.25f, -1.0f },
        { W::saw, 1.0f, 0.505f, 0.0f },
        // Square: a +1 first half and a -1 second half joined by steep edges just
        // before 0.5 and 1; the second half starts at 0.5 exactly.
        { W::square, 1.0f, 0.25f, 1.0f },
        { W::square, 1.0f, 0.5f, -1.0f },
        { W::square, 1.0f, 0.75f, -1.0f },
        { W::square, 1.0f, 0.4998779296875f, -0.7200025f }, // on the falling edge
        // Pulse: flat at +1 until a full cosine in the last hundredth of the cycle.
        { W::pulse, 1.0f, 0.5f, 1.0f },
        { W::pulse, 1.0f, 0.995f, -1.0f },
        // Sinepulse: a full cosine period squeezed into 0..0.01, a second over the rest.
        { W::sinepulse, 1.0f, 0.005f, -1.0f },
        { W::sinepulse, 1.0f, 0.01f, 1.0f },
        { W::sinepulse, 1.0f, 0.505f, -1.0f },
        { W::sinepulse, 0.5f, 0.06375f, 0.0f }, // knee 0.255: a quarter of it is a quarter period
        // Halfsine: the second half's cosine finishes by 0.51 and then holds.
        { W::halfsine, 1.0f, 0.25f, 0.0f },
        { W::halfsine, 1.0f, 0.505f, 0.0f },
        { W::halfsine, 1.0f, 0.9f, 1.0f },
        // Resonant shapes at resonance 16: bursts of 16 cycles under their windows.
        { W::ressaw, 1.0f, 1.0f / 32.0f, -0.9375f },
        { W::restriangle, 1.0f, 0.5f, 1.0f },
        { W::restriangle, 1.0f, 0.5f + 1.0f / 32.0f, -1.0f },
        { W::restrapezoid, 1.0f, 1.0f / 64.0f, 1.0f },
        { W::restrapezoid, 1.0f, 0.75f + 1.0f / 64.0f, 0.46875f },
        // Half the DCW gives half the resonance travel: 16 -> 8.5.
        { W::restrapezoid, 0.5f, 1.0f / 34.0f, 1.0f },
        // A resonance factor below 1 never lowers the burst below the fundamental.
        { W::restrapezoid, 1.0f, 0.25f, 1.0f, 0.5f },
        // pwm is a plain square whatever the DCW.
        { W::pwm, 0.0f, 0.25f, 1.0f },
        { W::pwm, 1.0f, 0.75f, -1.0f },
    };

    for (const auto& point : points)
        EXPECT_NEAR (pdWaveSample (shapeIndex (point.shape), point.phase, point.dcw, point.resonanceFactor), point.expected, 1.0e-4f)
            << vestrel::waveformChoices[shapeIndex (point.shape)] << " dcw " << point.dcw << " phase " << point.phase;
}

TEST (PdWaveSample, ResonantShapesRingAtTheResonanceFactor)
{
    struct Case
    {
        float dcw;
        float resonanceFactor;
        int harmonic;
    };
    const Case cases[] = { { 1.0f, 16.0f, 16 }, { 1.0f, 9.0f, 9 }, { 0.5f, 17.0f, 9 }, { 0.25f, 21.0f, 6 } };

    for (int shape = shapeIndex (vestrel::Waveform::ressaw); shape <= shapeIndex (vestrel::Waveform::restrapezoid); ++shape)
        for (const auto& c : cases)
            EXPECT_EQ (strongestHarmonic (shape, c.dcw, c.resonanceFactor, 3, 40), c.harmonic)
                << vestrel::waveformChoices[shape] << " dcw " << c.dcw << " resonance " << c.resonanceFactor;
}

TEST (PdWaveSample, StaysWithinFullScale)
{
    for (int shape = 0; shape < vestrel::numWaveforms; ++shape)
        for (int d = 0; d <= 20; ++d)
            for (int i = 0; i < 4096; ++i)
            {
                const float value = pdWaveSample (shape, static_cast<float> (i) / 4096.0f, static_cast<float> (d) / 20.0f, resonance);
                ASSERT_LE (std::abs (value), 1.0f) << vestrel::waveformChoices[shape] << " dcw " << d / 20.0 << " phase " << i / 4096.0;
            }
}

TEST (PdWaveSample, PhaseDistortedShapesHaveNoJumpsEvenAcrossTheWrap)
{
    // Phase distortion bends the phase without breaking it: short of full DCW the
    // shapes 0..7 are continuous, including from the end of one cycle into the next.
    constexpr int points = 65536;
    for (int shape = 0; shape < shapeIndex (vestrel::Waveform::pwm); ++shape)
        for (const float dcw : { 0.0f, 0.3f, 0.6f, 0.9f })
        {
            float previous = pdWaveSample (shape, static_cast<float> (points - 1) / points, dcw, resonance);
            float largest = 0.0f;
            for (int i = 0; i < points; ++i)
            {
                const float value = pdWaveSample (shape, static_cast<float> (i) / points, dcw, resonance);
                largest = std::max (largest, std::abs (value - previous));
                previous = value;
            }
            EXPECT_LT (largest, 0.01f) << vestrel::waveformChoices[shape] << " dcw " << dcw;
        }
}

TEST (PdWaveSample, DcwOutsideZeroToOneActsAsItsLimit)
{
    for (int shape = 0; shape < vestrel::numWaveforms; ++shape)
        for (int i = 0; i < 512; ++i)
        {
            const float p = static_cast<float> (i) / 512.0f;
            ASSERT_EQ (pdWaveSample (shape, p, 1.7f, resonance), pdWaveSample (shape, p, 1.0f, resonance)) << shape << " " << p;
            ASSERT_EQ (pdWaveSample (shape, p, -0.3f, resonance), pdWaveSample (shape, p, 0.0f, resonance)) << shape << " " << p;
        }
}

TEST (PdWaveSample, UnknownShapesAreSilent)
{
    for (const int shape : { -1, 9, 100, INT_MIN, INT_MAX })
        for (const float p : { 0.0f, 0.3f, 0.7f })
            EXPECT_EQ (pdWaveSample (shape, p, 0.5f, resonance), 0.0f) << shape;
}
} // namespace
