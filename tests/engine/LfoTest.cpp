#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using vestrel::Lfo;

namespace
{
constexpr int sine = 0, triangle = 1, square = 2, sampleHold = 3;

// At this rate a whole number of hertz gives a power-of-two step, so the phase
// adds up exactly and cycle boundaries fall on known samples.
constexpr double exactRate = 1024.0;

Lfo preparedLfo (double sampleRate)
{
    Lfo lfo;
    lfo.prepare (sampleRate);
    return lfo;
}

std::vector<float> render (Lfo& lfo, int count)
{
    std::vector<float> values (static_cast<size_t> (count));
    for (auto& value : values)
        value = lfo.nextValue();
    return values;
}

// Cycle frequency of the square shape measured from its rising edges (each one
// marks the start of a cycle), averaged over every whole cycle rendered.
double measuredSquareHz (Lfo& lfo, double sampleRate, int count)
{
    const auto values = render (lfo, count);
    int first = -1, last = -1, edges = 0;
    for (int i = 1; i < count; ++i)
    {
        if (values[static_cast<size_t> (i - 1)] < 0.0f && values[static_cast<size_t> (i)] > 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++edges;
        }
    }
    return edges > 1 ? sampleRate * (edges - 1) / (last - first) : 0.0;
}

// Samples at which the output differs from the one before.
std::vector<int> changePoints (const std::vector<float>& values)
{
    std::vector<int> points;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] != values[i - 1])
            points.push_back (static_cast<int> (i));
    return points;
}

float firstDrawAfterPrepare()
{
    uint64_t state = Lfo::sampleHoldSeed;
    return vestrel::nextBipolarRandom (state);
}
} // namespace

TEST (Lfo, EachShapeTracesItsWaveOverOneCycle)
{
    // 8 Hz at 1024 Hz: one cycle of 128 samples, every phase exact.
    constexpr int cycle = 128;
    struct Case { int shape; float (*expected) (double p); };
    const Case cases[] = {
        { sine, [] (double p) { return static_cast<float> (std::sin (2.0 * M_PI * p)); } },
        { triangle, [] (double p) { return static_cast<float> (p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p); } },
        { square, [] (double p) { return p < 0.5 ? 1.0f : -1.0f; } },
    };

    for (const auto& c : cases)
    {
        auto lfo = preparedLfo (exactRate);
        lfo.configure (8.0f, 0.0f, c.shape, false, 0.0f);
        const auto values = render (lfo, 2 * cycle);
        for (int i = 0; i < 2 * cycle; ++i)
            EXPECT_NEAR (values[static_cast<size_t> (i)], c.expected ((i % cycle) / double (cycle)), 1.0e-5)
                << "shape " << c.shape << " sample " << i;
    }
}

TEST (Lfo, FreeRatesAreMeasuredAsCycleLengthsAndClampedTo0_001To200Hz)
{
    struct Case { float rateHz; double sampleRate; double expectedHz; };
    const Case cases[] = {
        { 0.0001f, 100.0, 0.001 }, // below the floor: a 1000 s cycle, not 10000 s
        { 0.05f, 1000.0, 0.05 },
        { 5.0f, 48000.0, 5.0 },
        { 200.0f, 48000.0, 200.0 },
        { 500.0f, 48000.0, 200.0 }, // above the ceiling
        { std::nanf (""), 100.0, 0.001 }, // a NaN rate still leaves a running LFO
    };

    for (const auto& c : cases)
    {
        auto lfo = preparedLfo (c.sampleRate);
        lfo.configure (c.rateHz, 1.0f, square, false, 0.0f);
        const int samples = static_cast<int> (3.5 * c.sampleRate / c.expectedHz);
        EXPECT_NEAR (measuredSquareHz (lfo, c.sampleRate, samples), c.expectedHz, c.expectedHz * 0.005)
            << "rate " << c.rateHz;
    }
}

TEST (Lfo, SyncDivisionTableAndKnobPositions)
{
    const std::string labels[] = { "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" };
    const float beats[] = { 4.0f, 2.0f, 4.0f / 3.0f, 1.0f, 2.0f / 3.0f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f };
    ASSERT_EQ (vestrel::lfoSyncDivisions.size(), 10u);
    for (size_t row = 0; row < 10; ++row)
    {
        EXPECT_EQ (vestrel::lfoSyncDivisions[row].label, labels[row]);
        EXPECT_FLOAT_EQ (vestrel::lfoSyncDivisions[row].beats, beats[row]);
        EXPECT_FLOAT_EQ (vestrel::syncDivisionBeats (static_cast<float> (row) / 9.0f), beats[row]) << "row " << row;
    }

    struct Case { float normalised; float beats; };
    const Case cases[] = {
        { 0.5f, 0.5f },      // 4.5 rounds away from zero: "1/8"
        { 0.05f, 4.0f },     // 0.45: still the first row
        { 0.95f, 0.125f },   // 8.55: the last row
        { -1.0f, 4.0f },
        { 7.0f, 0.125f },
        { std::nanf (""), 4.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (vestrel::syncDivisionBeats (c.normalised), c.beats) << "normalised " << c.normalised;
}

TEST (Lfo, SyncedCycleLengthsAt120BpmFollowTheRateKnobNotTheModulatedRate)
{
    constexpr double sampleRate = 48000.0;
    struct Case { float normalised; double expectedHz; };
    const Case cases[] = {
        { 0.0f, 0.5 },          // "1/1"
        { 1.0f / 9.0f, 1.0 },   // "1/2"
        { 2.0f / 9.0f, 1.5 },   // "1/3"
        { 3.0f / 9.0f, 2.0 },   // "1/4"
        { 4.0f / 9.0f, 3.0 },   // "1/6"
        { 0.5f, 4.0 },          // "1/8"
        { 6.0f / 9.0f, 6.0 },   // "1/12"
        { 7.0f / 9.0f, 8.0 },   // "1/16"
        { 8.0f / 9.0f, 12.0 },  // "1/24"
        { 1.0f, 16.0 },         // "1/32"
    };

    for (const auto& c : cases)
    {
        for (const float modulatedRate : { 0.001f, 7.0f, 200.0f })
        {
            auto lfo = preparedLfo (sampleRate);
            lfo.setTempo (120.0f);
            lfo.configure (modulatedRate, c.normalised, square, true, 0.0f);
            const int samples = static_cast<int> (3.5 * sampleRate / c.expectedHz);
            // Single-precision phase runs slow cycles up to ~0.15 % fast; the next
            // row is a third away.
            EXPECT_NEAR (measuredSquareHz (lfo, sampleRate, samples), c.expectedHz, c.expectedHz * 0.003)
                << "normalised " << c.normalised << " free rate " << modulatedRate;
        }
    }
}

TEST (Lfo, TempoChangesMoveASyncedLfoAtOnceAndLeaveAFreeOneAlone)
{
    constexpr double sampleRate = 48000.0;
    constexpr float quarterNote = 3.0f / 9.0f;

    auto synced = preparedLfo (sampleRate);
    synced.configure (5.0f, quarterNote, square, true, 0.0f);
    EXPECT_NEAR (measuredSquareHz (synced, sampleRate, 200000), 2.0, 0.002);
    synced.setTempo (90.0f); // no configure in between: the tempo alone must take effect
    EXPECT_NEAR (measuredSquareHz (synced, sampleRate, 200000), 1.5, 0.0015);
    synced.setTempo (0.0f); // no host tempo
    EXPECT_NEAR (measuredSquareHz (synced, sampleRate, 200000), 2.0, 0.002);

    auto free = preparedLfo (sampleRate);
    free.configure (5.0f, quarterNote, square, false, 0.0f);
    free.setTempo (60.0f);
    EXPECT_NEAR (measuredSquareHz (free, sampleRate, 60000), 5.0, 0.005);

    // The tempo set while free is the one used when sync is switched on.
    free.configure (5.0f, quarterNote, square, true, 0.0f);
    EXPECT_NEAR (measuredSquareHz (free, sampleRate, 400000), 1.0, 0.001);
}

TEST (Lfo, ANewSampleRateKeepsTheFrequency)
{
    auto lfo = preparedLfo (44100.0);
    lfo.configure (3.0f, 0.0f, square, false, 0.0f);
    lfo.prepare (96000.0);
    EXPECT_NEAR (measuredSquareHz (lfo, 96000.0, 120000), 3.0, 0.003);

    // Without a sample rate the LFO stands still instead of producing garbage.
    lfo.prepare (0.0);
    const auto values = render (lfo, 100);
    EXPECT_EQ (changePoints (values).size(), 0u);
    EXPECT_TRUE (std::isfinite (values.front()));
}

TEST (Lfo, PhaseOffsetSetsWhereTheWaveStartsAfterAReset)
{
    struct Case { int shape; float degrees; float firstValue; };
    const Case cases[] = {
        { sine, -90.0f, -1.0f },
        { sine, 90.0f, 1.0f },
        { sine, 0.0f, 0.0f },
        { sine, 180.0f, 0.0f },
        { triangle, -90.0f, 0.0f }, // three quarters through: halfway down
        { triangle, 180.0f, 1.0f },   // the peak
        { square, -90.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        auto lfo = preparedLfo (48000.0);
        lfo.configure (2.0f, 0.0f, c.shape, false, 37.0f);
        render (lfo, 1234); // somewhere mid-cycle
        lfo.configure (2.0f, 0.0f, c.shape, false, c.degrees);
        lfo.resetPhase (0.0f);
        EXPECT_NEAR (lfo.nextValue(), c.firstValue, 1.0e-5) << "shape " << c.shape << " at " << c.degrees << " degrees";
    }

    // The offset shifts the wave without changing its rate: -90 degrees is the
    // unshifted sine a quarter cycle later.
    auto shifted = preparedLfo (exactRate);
    shifted.configure (8.0f, 0.0f, sine, false, -90.0f);
    auto plain = preparedLfo (exactRate);
    plain.configure (8.0f, 0.0f, sine, false, 0.0f);
    const auto shiftedValues = render (shifted, 256);
    const auto plainValues = render (plain, 256 + 96);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR (shiftedValues[i], plainValues[i + 96], 1.0e-5);
}

TEST (Lfo, ResetWrapsThePositionIntoOneCycle)
{
    struct Case { float position; float expectedPhase; };
    const Case cases[] = { { 0.25f, 0.25f }, { 1.75f, 0.75f }, { -0.25f, 0.75f }, { -1.0e-9f, 0.0f }, { 3.0f, 0.0f } };
    for (const auto& c : cases)
    {
        auto lfo = preparedLfo (exactRate);
        lfo.configure (8.0f, 0.0f, triangle, false, 0.0f);
        lfo.resetPhase (c.position);
        EXPECT_FLOAT_EQ (lfo.phase, c.expectedPhase) << "position " << c.position;
        EXPECT_NEAR (lfo.nextValue(), c.expectedPhase < 0.5f ? 4.0f * c.expectedPhase - 1.0f : 3.0f - 4.0f * c.expectedPhase, 1.0e-6);
    }
}

TEST (Lfo, SampleAndHoldChangesOnlyWhereTheCycleWrapsWhateverTheOffset)
{
    // 8 Hz at 1024 Hz wraps exactly every 128 samples. The offset is swept all
    // the way round while it runs: it must move no held value.
    auto lfo = preparedLfo (exactRate);
    lfo.configure (8.0f, 0.0f, sampleHold, false, 170.0f);
    EXPECT_EQ (lfo.sampleHold, firstDrawAfterPrepare()) << "switching to s&h draws from the prepared seed";

    std::vector<float> values;
    for (int i = 0; i < 640; ++i)
    {
        lfo.configure (8.0f, 0.0f, sampleHold, false, -180.0f + 360.0f * static_cast<float> (i % 50) / 49.0f);
        values.push_back (lfo.nextValue());
    }

    EXPECT_EQ (changePoints (values), (std::vector<int> { 128, 256, 384, 512 }));
    const std::set<float> distinct (values.begin(), values.end());
    EXPECT_EQ (distinct.size(), 5u);
    for (const auto value : values)
    {
        EXPECT_GE (value, -1.0f);
        EXPECT_LT (value, 1.0f);
    }
}

TEST (Lfo, SampleAndHoldDrawsAtResetAndWhenSwitchedTo)
{
    // Each draw is the next value of the prepared generator's sequence.
    uint64_t reference = Lfo::sampleHoldSeed;
    const auto nextDraw = [&reference] { return vestrel::nextBipolarRandom (reference); };

    auto lfo = preparedLfo (exactRate);
    lfo.configure (8.0f, 0.0f, sine, false, 0.0f);
    EXPECT_EQ (lfo.sampleHold, 0.0f) << "no draw for other shapes";

    lfo.configure (8.0f, 0.0f, sampleHold, false, 0.0f);
    const float first = lfo.nextValue();
    EXPECT_EQ (first, nextDraw());

    // Staying on s&h, even with an out-of-range raw shape that clamps to it, draws nothing.
    lfo.configure (8.0f, 0.0f, sampleHold, false, 0.0f);
    lfo.configure (8.0f, 0.0f, 7, false, 0.0f);
    EXPECT_EQ (lfo.nextValue(), first);

    // Away to sine and back: a fresh value at the switch back.
    lfo.configure (8.0f, 0.0f, sine, false, 0.0f);
    lfo.nextValue();
    lfo.configure (8.0f, 0.0f, sampleHold, false, 0.0f);
    EXPECT_EQ (lfo.nextValue(), nextDraw());

    // A reset mid-cycle draws at once when on s&h...
    lfo.resetPhase (0.0f);
    EXPECT_EQ (lfo.nextValue(), nextDraw());

    // ...and clears the held value when on another shape; the stale value
    // must not come back when s&h is chosen later, a fresh one does.
    lfo.configure (8.0f, 0.0f, square, false, 0.0f);
    lfo.resetPhase (0.0f);
    EXPECT_EQ (lfo.sampleHold, 0.0f);
    lfo.configure (8.0f, 0.0f, 5, false, 0.0f); // raw shape above the range: s&h
    EXPECT_EQ (lfo.shape, sampleHold);
    EXPECT_EQ (lfo.nextValue(), nextDraw());

    // A raw shape below the range is sine.
    lfo.configure (8.0f, 0.0f, -2, false, 0.0f);
    EXPECT_EQ (lfo.shape, sine);
}

TEST (Lfo, PrepareRestartsTheSampleAndHoldSequence)
{
    auto lfo = preparedLfo (exactRate);
    lfo.configure (64.0f, 0.0f, sampleHold, false, 0.0f);
    const auto firstRun = render (lfo, 200);

    lfo.configure (64.0f, 0.0f, sine, false, 0.0f);
    lfo.prepare (exactRate);
    lfo.configure (64.0f, 0.0f, sampleHold, false, 0.0f);
    EXPECT_EQ (render (lfo, 200), firstRun);
}
