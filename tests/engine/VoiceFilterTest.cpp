#include <gtest/gtest.h>

#include "engine/Random48.h"
#include "engine/VoiceFilter.h"
#include "processor/ParameterVocabularies.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <array>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using vestrel::FilterModel;
using vestrel::VoiceFilter;

constexpr int ladder = static_cast<int> (FilterModel::ladder);
constexpr int diode = static_cast<int> (FilterModel::diode);
constexpr int state = static_cast<int> (FilterModel::state);
constexpr int phase = static_cast<int> (FilterModel::phase);
const char* const modelNames[] { "ladder", "diode", "state", "phase" };

constexpr double pi = 3.141592653589793;
constexpr double rate = 88200.0; // twice a 44.1 kHz host
constexpr int fadeLength = 441;  // 5 ms at that rate

VoiceFilter makeFilter (int model, float cutoff, float resonance = 0.0f)
{
    VoiceFilter filter;
    filter.prepare (rate, fadeLength);
    filter.snapModel (model);
    filter.setResonance (resonance);
    filter.setCutoff (cutoff);
    return filter;
}

float sine (int i, double hz, double level) { return static_cast<float> (level * std::sin (2.0 * pi * hz * i / rate)); }

// Steady-state gain for a quiet sine (small enough that every tanh is linear),
// by correlation over a whole number of cycles after half a second of settling.
double sineGain (VoiceFilter filter, double hz, double level = 0.001)
{
    const int settle = static_cast<int> (rate / 2);
    for (int i = 0; i < settle; ++i)
        filter.process (sine (i, hz, level));

    const int cycles = std::max (1, static_cast<int> (std::round (hz * 0.5)));
    const int count = static_cast<int> (std::round (cycles * rate / hz));
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = settle; i < settle + count; ++i)
    {
        const double y = filter.process (sine (i, hz, level));
        inPhase += y * std::sin (2.0 * pi * hz * i / rate);
        quadrature += y * std::cos (2.0 * pi * hz * i / rate);
    }
    return 2.0 * std::hypot (inPhase, quadrature) / count / level;
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

// Output after a long constant input.
double settledOutput (VoiceFilter filter, float input)
{
    float y = 0.0f;
    for (int i = 0; i < static_cast<int> (rate); ++i)
        y = filter.process (input);
    return y;
}

// Root of an increasing function by bisection.
double solveIncreasing (const std::function<double (double)>& f, double low, double high)
{
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (low + high);
        (f (middle) < 0.0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

double onePoleGain (double cutoff) { return std::tan (pi * cutoff / rate); }

// Steady output for a constant input, from each model's loop equation in double:
// at DC every section passes its input, and the cascade's feedback estimate
// (G³ s1 + G² s2 + G s3 + s4) / (1 + g) becomes (1 - G⁴) times the output.
double expectedSettledOutput (int model, double cutoff, double resonance, double x)
{
    const double g = onePoleGain (cutoff);
    const double G = g / (1.0 + g);
    const double estimateShare = 1.0 - G * G * G * G;

    switch (model)
    {
        case ladder:
        {
            const double k = 3.95 * resonance;
            return solveIncreasing ([&] (double y) { return y + k * std::tanh (estimateShare * y) - (1.0 + k / 2.0) * x; }, -100.0, 100.0);
        }
        case diode:
        {
            const double k = 4.2 * resonance;
            const auto saturate = [] (double e) { return e >= 0.0 ? std::tanh (e) : 0.85 * std::tanh (e / 0.85); };
            return 0.38 * solveIncreasing ([&] (double y) { return y + k * saturate (estimateShare * y) - x; }, -100.0, 100.0);
        }
        case state:
        {
            const double k = 0.95 * resonance;
            return 0.85 * solveIncreasing ([&] (double y) { return y + k * std::tanh (y) - x; }, -100.0, 100.0);
        }
        case phase:
        default:
        {
            const double k = 0.95 * resonance;
            return (x / (1.0 + k) + x) * 0.5;
        }
    }
}

TEST (VoiceFilter, ConstantInputSettlesWhereEachModelsFeedbackLoopBalances)
{
    struct Case
    {
        int model;
        float resonance;
        float input;
    };
    // Quiet inputs show the small-signal gain (ladder with k = 0: 1; diode 0.38;
    // state 0.85; phase (x + all-pass)/2 = 1), loud ones the saturating feedback,
    // which the diode clips more softly when its estimate swings negative. The
    // diode at full resonance rings on by itself, so it is left out there.
    const std::vector<Case> cases {
        { ladder, 0.0f, 0.001f }, { ladder, 0.5f, 0.001f }, { ladder, 1.0f, 0.001f }, { ladder, 1.0f, 2.0f }, { ladder, 1.0f, -2.0f },
        { diode, 0.0f, 0.001f },  { diode, 0.5f, 0.001f },  { diode, 0.5f, 6.0f },    { diode, 0.5f, -6.0f },
        { state, 0.0f, 0.001f },  { state, 0.5f, 0.001f },  { state, 1.0f, 0.001f },  { state, 1.0f, 3.0f },  { state, 1.0f, -3.0f },
        { phase, 0.0f, 0.001f },  { phase, 0.5f, 0.001f },  { phase, 1.0f, 0.001f },  { phase, 1.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        const double expected = expectedSettledOutput (c.model, 1000.0, c.resonance, c.input);
        const double measured = settledOutput (makeFilter (c.model, 1000.0f, c.resonance), c.input);
        EXPECT_NEAR (measured, expected, std::abs (expected) * 1.0e-3)
            << modelNames[c.model] << " resonance " << c.resonance << " input " << c.input;
    }

    const double diodeUp = settledOutput (makeFilter (diode, 1000.0f, 0.5f), 6.0f);
    const double diodeDown = settledOutput (makeFilter (diode, 1000.0f, 0.5f), -6.0f);
    EXPECT_GT (-diodeDown, diodeUp * 1.05) << "the negative side saturates more softly, so less is fed back";
}

TEST (VoiceFilter, LadderWithoutFeedbackIsAFourPoleLowPass)
{
    // Four pre-warped one-poles: -3 dB each at the cutoff, 6 dB per octave
    // each above it.
    const auto filter = makeFilter (ladder, 1000.0f);
    EXPECT_NEAR (decibels (sineGain (filter, 1000.0)), -12.04, 0.05);
    EXPECT_NEAR (decibels (sineGain (filter, 8000.0)) - decibels (sineGain (filter, 4000.0)), -24.0, 1.0);
    EXPECT_NEAR (decibels (sineGain (filter, 20.0)), 0.0, 0.01);
}

TEST (VoiceFilter, PhaseModelNotchesWhereTheAllPassChainReachesOddHalfTurns)
{
    // Six all-pass sections from half to twice the cutoff in equal ratios; each
    // turns the phase by 2 atan(T / t_i) with T = tan(π f / rate). With k = 0
    // the output (x + chain) / 2 cancels at odd multiples of 180 degrees and is
    // whole at even ones.
    for (const double cutoff : { 300.0, 1000.0, 3000.0 })
    {
        std::vector<double> sectionTangents;
        for (int i = 0; i < 6; ++i)
            sectionTangents.push_back (std::tan (pi * cutoff / 2.0 * std::pow (4.0, i / 5.0) / rate));

        const auto halfTurnsAt = [&] (double hz)
        {
            double turns = 0.0;
            for (const auto t : sectionTangents)
                turns += 2.0 * std::atan (std::tan (pi * hz / rate) / t) / pi;
            return turns;
        };
        const auto frequencyAtHalfTurns = [&] (double target)
        {
            return solveIncreasing ([&] (double hz) { return halfTurnsAt (hz) - target; }, 1.0, rate * 0.4999);
        };

        const auto filter = makeFilter (phase, static_cast<float> (cutoff));
        for (const double notch : { 1.0, 3.0, 5.0 })
        {
            const double hz = frequencyAtHalfTurns (notch);
            EXPECT_LT (decibels (sineGain (filter, hz)), -40.0) << "notch " << notch << " of cutoff " << cutoff << " at " << hz << " Hz";
        }
        for (const double peak : { 2.0, 4.0 })
        {
            const double hz = frequencyAtHalfTurns (peak);
            EXPECT_NEAR (decibels (sineGain (filter, hz)), 0.0, 0.05) << "peak " << peak << " of cutoff " << cutoff;
        }
    }
}

// Response of one trapezoidal one-pole section (the bilinear transform of an
// analog one-pole, pre-warped to land exactly on the cutoff).
std::complex<double> onePoleResponse (double cutoff, double hz)
{
    const double g = onePoleGain (cutoff);
    const auto zInverse = std::polar (1.0, -2.0 * pi * hz / rate);
    return g * (1.0 + zInverse) / ((1.0 + g) - (1.0 - g) * zInverse);
}

// Small-signal response of each model with its feedback, from the z-transform
// of its difference equations (every tanh linear). A section's state before a
// sample is 2 z⁻¹ / (1 + z⁻¹) times its output, which is what the feedback
// paths read.
std::complex<double> linearResponse (int model, double cutoff, double resonance, double hz)
{
    const double g = onePoleGain (cutoff);
    const double G = g / (1.0 + g);
    const auto zInverse = std::polar (1.0, -2.0 * pi * hz / rate);
    const auto H = onePoleResponse (cutoff, hz);
    const auto stateOf = 2.0 * zInverse / (1.0 + zInverse);
    const auto estimate = stateOf * (G * G * G * H + G * G * H * H + G * H * H * H + H * H * H * H) / (1.0 + g);

    switch (model)
    {
        case ladder:
        {
            const double k = 3.95 * resonance;
            return (1.0 + k / 2.0) * std::pow (H, 4) / (1.0 + k * estimate);
        }
        case diode:
        {
            const double k = 4.2 * resonance;
            const double c = 2.0 * pi * 30.0 / rate;
            const auto low = c / (1.0 - (1.0 - c) * zInverse);
            return 0.95 * std::pow (H, 4) / (1.0 + k * estimate) * (1.0 - 0.6 * low);
        }
        case state:
        {
            const double k = 0.95 * resonance;
            return 0.85 * std::pow (H, 4) / (1.0 + k * stateOf * std::pow (H, 4));
        }
        case phase:
        default:
        {
            const double k = 0.95 * resonance;
            std::complex<double> chain = 1.0;
            for (int i = 0; i < 6; ++i)
            {
                const double t = std::tan (pi * cutoff / 2.0 * std::pow (4.0, i / 5.0) / rate);
                const double a = (1.0 - t) / (1.0 + t);
                chain *= (zInverse - a) / (1.0 - a * zInverse);
            }
            return (chain / (1.0 + k * zInverse * chain) + 1.0) * 0.5;
        }
    }
}

TEST (VoiceFilter, FeedbackShapesTheResponseAsTheLinearisedModelsPredict)
{
    // Without feedback the cascades are four-pole low-passes (the diode's
    // output thinned below 30 Hz). Resonance lifts them just below the cutoff
    // (the ladder by more than 15 dB at 0.9) and turns the phase model's
    // central notch into a peak.
    struct Case
    {
        int model;
        float resonance;
    };
    const std::vector<Case> cases { { ladder, 0.0f }, { ladder, 0.5f }, { ladder, 0.9f }, { diode, 0.0f }, { diode, 0.5f }, { diode, 0.8f },
                                    { state, 0.0f },  { state, 0.5f },  { state, 1.0f },  { phase, 0.0f }, { phase, 0.5f }, { phase, 1.0f } };
    constexpr double cutoff = 1000.0;

    for (const auto& c : cases)
    {
        const auto filter = makeFilter (c.model, static_cast<float> (cutoff), c.resonance);
        for (const double hz : { 100.0, 400.0, 700.0, 850.0, 950.0, 1000.0, 1300.0, 3000.0 })
        {
            const double expected = std::abs (linearResponse (c.model, cutoff, c.resonance, hz));
            EXPECT_NEAR (decibels (sineGain (filter, hz, 1.0e-4)), decibels (expected), 0.1)
                << modelNames[c.model] << " resonance " << c.resonance << " at " << hz << " Hz";
        }
    }
}

std::vector<float> noise (int count, uint64_t seed = 0x1234)
{
    std::vector<float> samples (static_cast<size_t> (count));
    for (auto& sample : samples)
        sample = vestrel::nextBipolarRandom (seed);
    return samples;
}

TEST (VoiceFilter, CutoffIsClampedToTwentyHertzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        float asked, actsAs;
    };
    // 0.45 × 88200 = 39690. A cutoff that isn't a number falls to the bottom
    // rather than filling every state with NaN.
    const std::vector<Case> cases { { 5.0f, 20.0f },
                                    { -100.0f, 20.0f },
                                    { std::numeric_limits<float>::quiet_NaN(), 20.0f },
                                    { 60000.0f, 39690.0f },
                                    { std::numeric_limits<float>::infinity(), 39690.0f } };
    const auto input = noise (4000);

    for (int model = ladder; model <= phase; ++model)
    {
        for (const auto& c : cases)
        {
            auto asked = makeFilter (model, c.asked, 0.7f);
            auto reference = makeFilter (model, c.actsAs, 0.7f);
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (asked.process (input[i]), reference.process (input[i]))
                    << modelNames[model] << " asked for " << c.asked << " Hz, sample " << i;
        }
    }

    EXPECT_NEAR (decibels (sineGain (makeFilter (ladder, 5.0f), 20.0)), -12.04, 0.05) << "5 Hz acts as 20 Hz";
}

TEST (VoiceFilter, ModelChangeCrossfadesBetweenTwoRunningModels)
{
    auto filter = makeFilter (ladder, 800.0f, 0.6f);
    int i = 0;
    for (; i < 2000; ++i)
        filter.process (sine (i, 110.0, 0.5));

    // The state model has never run: it starts from silence and fades in from
    // there while the ladder fades out.
    auto ladderAlone = filter;
    auto stateAlone = filter;
    stateAlone.snapModel (state);

    filter.setModel (state);
    filter.setModel (state); // the same model again must not restart the fade

    for (int faded = 1; faded <= fadeLength + 100; ++faded, ++i)
    {
        const float x = sine (i, 110.0, 0.5);
        const float out = filter.process (x);
        const float newOut = stateAlone.process (x);

        if (faded > fadeLength)
        {
            ASSERT_EQ (out, newOut) << "after the fade the new model plays alone, sample " << faded;
            continue;
        }

        const float oldOut = ladderAlone.process (x);
        if (faded == 1)
        {
            ASSERT_EQ (out, oldOut) << "the first faded sample is the old model alone";
        }
        const double theta = (faded - 1.0) / fadeLength * pi / 2.0;
        ASSERT_NEAR (out, oldOut * std::cos (theta) + newOut * std::sin (theta), 2.0e-6) << "sample " << faded;
    }

    // The ladder ran through the fade and then stopped; it resumes from there.
    for (int j = 0; j < 5000; ++j, ++i)
        filter.process (sine (i, 110.0, 0.5));
    filter.snapModel (ladder);
    for (int j = 0; j < 1000; ++j, ++i)
    {
        const float x = sine (i, 110.0, 0.5);
        ASSERT_EQ (filter.process (x), ladderAlone.process (x)) << "sample " << j << " after coming back";
    }
}

TEST (VoiceFilter, ClearStateSilencesEveryModelButKeepsTheSettings)
{
    auto filter = makeFilter (diode, 1500.0f, 0.4f);
    const auto input = noise (3000);
    for (int model = ladder; model <= phase; ++model)
    {
        filter.snapModel (model);
        for (const auto x : input)
            filter.process (x);
    }
    filter.setModel (ladder);
    filter.clearState();
    EXPECT_EQ (filter.fadeRemaining, 0);

    auto fresh = makeFilter (ladder, 1500.0f, 0.4f);
    for (int model = ladder; model <= phase; ++model)
    {
        filter.snapModel (model);
        fresh.snapModel (model);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (filter.process (input[i]), fresh.process (input[i])) << modelNames[model] << " sample " << i;
    }
}

TEST (VoiceFilter, UnknownModelPassesTheInputThrough)
{
    auto filter = makeFilter (ladder, 500.0f, 1.0f);
    const auto before = filter;
    for (const float x : { 0.25f, -1.0f, 3.0f })
    {
        EXPECT_EQ (filter.processModel (7, x), x);
        EXPECT_EQ (filter.processModel (-1, x), x);
    }
    EXPECT_EQ (std::memcmp (&filter.ladder, &before.ladder, sizeof (filter.ladder)), 0) << "no model advanced";

    filter.snapModel (7);
    EXPECT_EQ (filter.process (0.5f), 0.5f);
}

// Full resonance must never run away: three minutes at the filter's rate of
// noise, of a loud square and of the ring-out after an impulse, at both ends
// of the engine's cutoff range. Some settings sing on by themselves; that is
// the sound, as long as it stays finite and within a sane level.
struct SoakCase
{
    int model;
    float cutoff;
    std::string signal;
};

class FullResonanceSoak : public ::testing::TestWithParam<SoakCase>
{
};

TEST_P (FullResonanceSoak, StaysFiniteAndBounded)
{
    const auto& c = GetParam();
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    auto filter = makeFilter (c.model, c.cutoff, 1.0f);
    uint64_t seed = 0xBEEF;
    const int length = static_cast<int> (rate * 180.0);
    const int squarePeriod = static_cast<int> (rate / 55.0);

    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        float x = 0.0f;
        if (c.signal == "noise")
            x = vestrel::nextBipolarRandom (seed);
        else if (c.signal == "square")
            x = (i % squarePeriod) < squarePeriod / 2 ? 1.0f : -1.0f;
        else
            x = i == 0 ? 1.0f : 0.0f;

        const float y = filter.process (x);
        if (! (std::abs (y) <= 20.0f))
            FAIL() << "sample " << i << " is " << y;
        peak = std::max (peak, std::abs (y));
    }
    RecordProperty ("peak", std::to_string (peak));
}

std::vector<SoakCase> soakCases()
{
    std::vector<SoakCase> cases;
    for (int model = ladder; model <= phase; ++model)
        for (const float cutoff : { 20.0f, 20000.0f })
            for (const char* signal : { "noise", "square", "impulse" })
                cases.push_back ({ model, cutoff, signal });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (VoiceFilter, FullResonanceSoak, ::testing::ValuesIn (soakCases()),
                          [] (const ::testing::TestParamInfo<SoakCase>& caseInfo)
                          {
                              const auto& c = caseInfo.param;
                              return std::string (modelNames[c.model]) + "_" + std::to_string (static_cast<int> (c.cutoff)) + "Hz_" + c.signal;
                          });

// ---- the shared-coefficient path ----------------------------------------------

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

std::vector<float> phaseCoefficientsOf (const VoiceFilter& f)
{
    return { f.phase.a1, f.phase.a2, f.phase.a3, f.phase.a4, f.phase.a5, f.phase.a6 };
}

::testing::AssertionResult sameCoefficients (const VoiceFilter& literal, const VoiceFilter& shared, bool includePhase)
{
    std::vector<float> a { literal.ladder.g, literal.diode.g, literal.state.g, literal.diode.lowCoefficient, literal.phase.cutoff };
    std::vector<float> b { shared.ladder.g, shared.diode.g, shared.state.g, shared.diode.lowCoefficient, shared.phase.cutoff };
    if (includePhase)
    {
        const auto pa = phaseCoefficientsOf (literal), pb = phaseCoefficientsOf (shared);
        a.insert (a.end(), pa.begin(), pa.end());
        b.insert (b.end(), pb.begin(), pb.end());
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a[i], b[i]))
            return ::testing::AssertionFailure() << "coefficient " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

TEST (VoiceFilter, SharedCoefficientsEqualSetCutoffBitForBitAtEveryRate)
{
    // Dense log sweep plus random floats across and beyond the clamps, at the
    // usual oversampled rates and at rates so low that the clamp falls below
    // 2 Hz (where the all-pass spread is no longer a fixed ratio).
    uint64_t seed = 0x5EED;
    for (const double sampleRate : { 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 44100.0, 12345.0, 40.0, 4.0, 1.0 })
    {
        VoiceFilter literal, shared;
        literal.prepare (sampleRate, 1);
        shared.prepare (sampleRate, 1);

        const auto check = [&] (float hz)
        {
            literal.setCutoff (hz);
            shared.applyCoefficients (VoiceFilter::computeCoefficients (hz, sampleRate, true));
            return sameCoefficients (literal, shared, true);
        };

        for (int i = 0; i <= 200000; ++i)
        {
            const float hz = static_cast<float> (std::pow (10.0, -1.0 + 6.0 * i / 200000.0));
            ASSERT_TRUE (check (hz)) << hz << " Hz at " << sampleRate;
            const float randomHz = std::ldexp (0.5f * vestrel::nextBipolarRandom (seed) + 1.5f, static_cast<int> (i % 24) - 4);
            ASSERT_TRUE (check (randomHz)) << randomHz << " Hz at " << sampleRate;
        }
        for (const float hz : { 0.0f, 1.0f, 2.0f, 19.999998f, 20.0f, std::nextafter (20.0f, 30.0f),
                                static_cast<float> (0.45 * sampleRate), std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() })
            ASSERT_TRUE (check (hz)) << hz << " Hz at " << sampleRate;
    }
}

// How the engine's control step may fill in the phase model's coefficients.
enum class PhaseRequest
{
    whenHeard,
    always,
    never
};

TEST (VoiceFilter, SharedCoefficientsPlayBitForBitLikeSetCutoff)
{
    // Four filters each way, as in the engine: cutoff and resonance per control
    // step, two samples per step, model changes with crossfades, snaps and a
    // clear as a drive-position swap would make.
    for (const auto request : { PhaseRequest::whenHeard, PhaseRequest::always, PhaseRequest::never })
    {
        std::array<VoiceFilter, 4> literal, shared;
        for (auto* set : { &literal, &shared })
            for (auto& f : *set)
                f.prepare (rate, fadeLength);

        uint64_t seed = 0xF117E2;
        const int steps = static_cast<int> (rate * 3.0);
        const std::vector<std::pair<int, int>> modelChanges { { 100, diode },    { 3000, phase },  { 3100, ladder }, { 9000, state },
                                                              { 9400, phase },   { 20000, ladder }, { 31000, diode }, { 50000, phase },
                                                              { 60000, ladder }, { 70000, state }, { 80000, phase }, { 90000, ladder } };
        const auto isSnap = [] (int step) { return step == 31000 || step == 50000; };
        size_t nextChange = 0;

        // Every other change comes between the coefficients and the samples,
        // so a model must be ready to play whenever it is selected.
        const auto changeModels = [&] (int step, bool afterCoefficients)
        {
            if (nextChange >= modelChanges.size() || modelChanges[nextChange].first != step
                || (nextChange % 2 == 1) != afterCoefficients)
                return;
            const int model = modelChanges[nextChange++].second;
            for (auto* set : { &literal, &shared })
                for (auto& f : *set)
                    isSnap (step) ? f.snapModel (model) : f.setModel (model);
        };

        for (int step = 0; step < steps; ++step)
        {
            changeModels (step, false);
            if (step == 75000)
                for (auto* set : { &literal, &shared })
                    for (auto& f : *set)
                        f.clearState();

            // Cutoff sweeps up and down over the whole range (and past it) with
            // a little wobble; resonance wanders slowly.
            const double sweep = 0.5 - 0.5 * std::cos (2.0 * pi * step / (rate * 0.7));
            const float hz = static_cast<float> (10.0 * std::pow (5000.0, sweep)) * (1.0f + 0.01f * vestrel::nextBipolarRandom (seed));
            const float resonance = static_cast<float> (0.5 + 0.5 * std::sin (2.0 * pi * step / (rate * 1.3)));

            for (auto& f : literal)
            {
                f.setCutoff (hz);
                f.setResonance (resonance);
            }

            bool withPhase = request == PhaseRequest::always;
            if (request == PhaseRequest::whenHeard)
                for (const auto& f : shared)
                    withPhase = withPhase || f.needsPhaseCoefficients();
            const auto coefficients = VoiceFilter::computeCoefficients (hz, rate, withPhase);
            for (auto& f : shared)
            {
                f.applyCoefficients (coefficients);
                f.setResonance (resonance);
            }

            changeModels (step, true);

            for (int sample = 0; sample < 2; ++sample)
            {
                for (size_t channel = 0; channel < 4; ++channel)
                {
                    const float x = vestrel::nextBipolarRandom (seed) * (channel % 2 == 0 ? 1.0f : 0.3f);
                    const float a = literal[channel].process (x);
                    const float b = shared[channel].process (x);
                    ASSERT_TRUE (sameBits (a, b)) << "step " << step << " channel " << channel << ": " << a << " vs " << b
                                                  << " (phase request " << static_cast<int> (request) << ")";
                }
            }

            for (size_t channel = 0; channel < 4; ++channel)
                ASSERT_TRUE (sameCoefficients (literal[channel], shared[channel], shared[channel].needsPhaseCoefficients()))
                    << "step " << step << " channel " << channel;
        }
    }
}
} // namespace
