#include <gtest/gtest.h>

#include "engine/OscillatorVoice.h"
#include "support/SignalAnalysis.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vestrel::OscillatorVoice;
using vestrel::Waveform;
using vestrel::pdWaveSample;

constexpr double twoPi = 6.283185307179586;

int shapeIndex (Waveform shape) { return static_cast<int> (shape); }

// Holds the voice's DCW envelope at a fixed level from the next sample on.
void holdDcwEnvelopeAt (OscillatorVoice& voice, float level)
{
    voice.dcwEnvelope.setParameters ({ 0.0f, 0.0f, level, 0.0f });
    voice.dcwEnvelope.noteOn();
}

OscillatorVoice makeVoice (double sampleRate, Waveform shape, float frequency)
{
    OscillatorVoice voice;
    voice.prepare (sampleRate);
    voice.wave = shapeIndex (shape);
    voice.frequency = frequency;
    return voice;
}

std::vector<float> render (OscillatorVoice& voice, int count)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (auto& sample : out)
        sample = voice.renderSample();
    return out;
}

// Fraction of the power (in dB) that lies away from the harmonics of `fundamental`
// and below 20 kHz: aliases and other inharmonic content.
double inharmonicPowerDb (const std::vector<float>& signal, double fundamental, double sampleRate)
{
    constexpr int order = 16;
    const auto spectrum = analysis::magnitudeSpectrum (signal.data(), static_cast<int> (signal.size()), order);
    const double binHz = sampleRate / (1 << order);

    double total = 0.0, inharmonic = 0.0;
    for (size_t bin = 1; bin < spectrum.size(); ++bin)
    {
        const double hz = static_cast<double> (bin) * binHz;
        const double power = spectrum[bin] * spectrum[bin];
        total += power;
        const double harmonic = hz / fundamental;
        const double binsFromHarmonic = std::abs (harmonic - std::round (harmonic)) * fundamental / binHz;
        if (binsFromHarmonic > 6.0 && hz < 20000.0)
            inharmonic += power;
    }
    return analysis::toDecibels (inharmonic / total);
}

//==============================================================================
// Pitch and drift

TEST (OscillatorVoice, PlaysTheSetFrequencyExactlyWithoutDrift)
{
    constexpr double sampleRate = 96000.0;
    constexpr float frequency = 523.25f;
    auto voice = makeVoice (sampleRate, Waveform::saw, frequency);
    const auto seed = voice.driftRandom;

    std::vector<float> out;
    for (int i = 0; i < 96000; ++i)
    {
        out.push_back (voice.renderSample());
        ASSERT_EQ (voice.increment, frequency * voice.inverseSampleRate) << "sample " << i;
    }

    const double measured = analysis::fundamentalFromCrossings (out.data(), static_cast<int> (out.size()), sampleRate);
    EXPECT_NEAR (analysis::cents (measured, frequency), 0.0, 0.01);
    EXPECT_EQ (voice.driftRandom, seed);

    // After N samples the phase sits at N increments into the cycle.
    const double expectedPhase = std::fmod (96000.0 * static_cast<double> (voice.increment), 1.0);
    EXPECT_NEAR (voice.phase, expectedPhase, 0.003);
}

TEST (OscillatorVoice, DriftWandersSlowlyWithinFifteenCents)
{
    constexpr double sampleRate = 96000.0;
    constexpr float frequency = 440.0f;
    auto voice = makeVoice (sampleRate, Waveform::saw, frequency);
    voice.driftRandom = 0xA1A1A1A1;
    voice.driftAmount = 1.0f;
    const double nominal = frequency / sampleRate;

    // A long run at full drift: the pitch wanders audibly across most of the range,
    // but slowly (gliding at 0.3 Hz towards a value drawn every 1/0.6 s) and never
    // beyond it.
    double lowest = 0.0, highest = 0.0, largestChange = 0.0, previous = 0.0;
    for (int i = 0; i < 30 * 96000; ++i)
    {
        voice.renderSample();
        const double cents = 1200.0 * std::log2 (voice.increment / nominal);
        lowest = std::min (lowest, cents);
        highest = std::max (highest, cents);
        if (i > 0)
            largestChange = std::max (largestChange, std::abs (cents - previous));
        previous = cents;
    }
    EXPECT_GE (lowest, -15.0);
    EXPECT_LE (highest, 15.0);
    EXPECT_GT (highest - lowest, 15.0) << "the pitch should wander over much of the range";
    EXPECT_LT (largestChange, 0.001) << "the wander should be slow";

    // Without smoothing, and drawing every sample, the draws themselves show the
    // full range: uniform over +-15 cents at full amount, half that at half amount.
    for (const float amount : { 1.0f, 0.5f })
    {
        voice.driftAmount = amount;
        voice.driftCoefficient = 1.0f;
        voice.driftHoldLength = 1;
        lowest = highest = 0.0;
        for (int i = 0; i < 100000; ++i)
        {
            voice.renderSample();
            const double cents = 1200.0 * std::log2 (voice.increment / nominal);
            lowest = std::min (lowest, cents);
            highest = std::max (highest, cents);
        }
        EXPECT_NEAR (lowest, -15.0 * amount, 0.01) << "amount " << amount;
        EXPECT_NEAR (highest, 15.0 * amount, 0.01) << "amount " << amount;
        EXPECT_LE (highest, 15.0 * amount + 1.0e-3);
    }
}

TEST (OscillatorVoice, DriftDrawsANewValueEveryHoldFromItsOwnSeed)
{
    auto a = makeVoice (96000.0, Waveform::saw, 440.0f);
    auto b = makeVoice (96000.0, Waveform::saw, 440.0f);
    a.driftRandom = b.driftRandom = 0xB1B1B1B1;
    a.driftAmount = b.driftAmount = 0.7f;
    EXPECT_EQ (a.driftHoldLength, 160000) << "a draw every 1/0.6 s at 96 kHz";

    // Three and a half holds: a draw at the first sample of each of four holds.
    const int length = a.driftHoldLength * 7 / 2;
    auto expectedState = a.driftRandom;
    float lastDraw = 0.0f;
    for (int i = 0; i < 4; ++i)
        lastDraw = vestrel::nextBipolarRandom (expectedState);

    EXPECT_EQ (render (a, length), render (b, length)) << "the same seed replays the same wander";
    EXPECT_EQ (a.driftRandom, expectedState);
    EXPECT_EQ (a.driftTarget, lastDraw);

    // Turning drift off freezes the generator where it is.
    a.driftAmount = 0.0f;
    render (a, length);
    EXPECT_EQ (a.driftRandom, expectedState);
}

//==============================================================================
// DCW

TEST (OscillatorVoice, DcwFollowsEnvelopeTimesDepthUnderThePitchLimit)
{
    struct Case
    {
        float frequency;
        float depth;
        float expectedDcw;
    };
    // At 88.2 kHz the limit is 1 - 60 f / 88200: 1 at 0 Hz, 0.5 at 735 Hz, 0 from 1470 Hz.
    const Case cases[] = { { 100.0f, 0.3f, 0.3f }, { 100.0f, 1.0f, 1.0f - 6000.0f / 88200.0f }, { 735.0f, 1.0f, 0.5f },
                           { 1470.0f, 1.0f, 0.0f }, { 2000.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        auto voice = makeVoice (88200.0, Waveform::saw, c.frequency);
        voice.dcwDepth = c.depth;
        holdDcwEnvelopeAt (voice, 1.0f);
        voice.renderSample();
        EXPECT_NEAR (voice.currentDcw, c.expectedDcw, 1.0e-6f) << c.frequency << " Hz, depth " << c.depth;
    }
}

TEST (OscillatorVoice, HighNotesPlayUndistortedWhateverTheEnvelope)
{
    // At 2 kHz on an 88.2 kHz voice the DCW is gone: shapes 0..4 are plain cosines
    // (sinepulse at twice the frequency) and the resonant shapes keep only their window.
    for (int shape = 0; shape < shapeIndex (Waveform::pwm); ++shape)
    {
        SCOPED_TRACE (vestrel::waveformChoices[shape]);
        auto voice = makeVoice (88200.0, static_cast<Waveform> (shape), 2000.0f);
        voice.dcwEnvelope.setParameters ({ 0.001f, 0.005f, 0.7f, 0.01f });
        voice.dcwEnvelope.noteOn();

        for (int i = 0; i < 2000; ++i)
        {
            if (i == 1500)
                voice.dcwEnvelope.noteOff();

            const float p = voice.phase;
            const float out = voice.renderSample();
            ASSERT_EQ (out, pdWaveSample (shape, p, 0.0f, vestrel::pdResonance)) << "sample " << i;

            if (shape <= shapeIndex (Waveform::halfsine))
            {
                const double cycles = shape == shapeIndex (Waveform::sinepulse) ? 2.0 : 1.0;
                ASSERT_NEAR (out, std::cos (twoPi * cycles * p), 2.0e-6) << "sample " << i;
            }
        }
    }
}

//==============================================================================
// The band-limited pulse

TEST (PolyBlep, RoundsAStepOfTwoOverTheSamplesEitherSideOfIt)
{
    struct Case
    {
        float t, dt, expected;
    };
    const Case cases[] = {
        { 0.0f, 0.01f, -1.0f },     // on the edge: half the step taken back
        { 0.005f, 0.01f, -0.25f },  // half a sample after
        { 0.01f, 0.01f, 0.0f },     // a full sample after: nothing
        { 0.995f, 0.01f, 0.25f },   // half a sample before
        { 0.99f, 0.01f, 0.0f },     // a full sample before: nothing
        { 0.5f, 0.01f, 0.0f },      // far from the edge
        { 0.0f, 0.0f, 0.0f },       // no movement, no correction
        { 0.0f, -0.01f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (vestrel::polyBlep (c.t, c.dt), c.expected, 1.0e-5f) << "t " << c.t << " dt " << c.dt;
}

TEST (OscillatorVoice, PwmIsBandLimited)
{
    constexpr double sampleRate = 96000.0;
    constexpr float frequency = 1234.567f;
    constexpr float width = 0.3f;
    auto voice = makeVoice (sampleRate, Waveform::pwm, frequency);
    voice.pulseWidth = width;

    std::vector<float> bandLimited, naive;
    for (int i = 0; i < 1 << 16; ++i)
    {
        naive.push_back ((voice.phase < width ? 1.0f : -1.0f) - (1.0f - 2.0f * width));
        bandLimited.push_back (voice.renderSample());
    }

    // Edges are spread over two samples instead of jumping the full 2.
    EXPECT_LT (analysis::largestStep (bandLimited), 1.6f);
    EXPECT_EQ (analysis::largestStep (naive), 2.0f);

    // And the aliases that fold back between the harmonics drop far below the naive pulse's.
    const double naiveAliases = inharmonicPowerDb (naive, frequency, sampleRate);
    const double bandLimitedAliases = inharmonicPowerDb (bandLimited, frequency, sampleRate);
    EXPECT_LT (bandLimitedAliases, naiveAliases - 25.0) << "naive " << naiveAliases << " dB";
}

TEST (OscillatorVoice, PwmIsShiftedDownByOneLessTwiceTheWidth)
{
    struct Case
    {
        float width, high, low;
    };
    // The offset is subtracted: at width 0.25 the pulse sits 0.5 lower than the naive
    // +-1 (the voice's DC blocker takes the offset out downstream).
    const Case cases[] = { { 0.5f, 1.0f, -1.0f }, { 0.25f, 0.5f, -1.5f }, { 0.75f, 1.5f, -0.5f } };

    for (const auto& c : cases)
    {
        auto voice = makeVoice (96000.0, Waveform::pwm, 100.0f);
        voice.pulseWidth = c.width;
        const auto out = render (voice, 9600);
        EXPECT_EQ (*std::max_element (out.begin(), out.end()), c.high) << "width " << c.width;
        EXPECT_EQ (*std::min_element (out.begin(), out.end()), c.low) << "width " << c.width;
    }
}

TEST (OscillatorVoice, PwmIgnoresTheDcw)
{
    auto plain = makeVoice (96000.0, Waveform::pwm, 330.0f);
    auto enveloped = plain;
    holdDcwEnvelopeAt (enveloped, 1.0f);
    enveloped.dcwDepth = 1.0f;
    plain.dcwDepth = 0.0f;

    EXPECT_EQ (render (plain, 4096), render (enveloped, 4096));
}

//==============================================================================
// Hard sync

class HardSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A cosine (the saw without DCW) at 0.01 cycles per sample, synced to a
        // stand-in partner whose wraps the test sets by hand.
        slave = makeVoice (96000.0, Waveform::saw, 960.0f);
        slave.syncPartner = &partner;
        slave.syncEnabled = true;
    }

    float renderWithPartnerWrap (float fraction)
    {
        partner.wrapped = true;
        partner.wrapFraction = fraction;
        const float out = slave.renderSample();
        partner.wrapped = false;
        partner.wrapFraction = 0.0f;
        return out;
    }

    static float cosine (float phase) { return pdWaveSample (0, phase, 0.0f, vestrel::pdResonance); }

    OscillatorVoice partner;
    OscillatorVoice slave;
};

TEST_F (HardSync, RestartsTheCycleWhereThePartnerWrapped)
{
    slave.phase = 0.6f;
    renderWithPartnerWrap (0.25f);

    // Three quarters of the partner's sample lay after its wrap: the slave restarts
    // three quarters of an increment into its cycle, then advances as usual.
    EXPECT_FLOAT_EQ (slave.phase, 0.75f * slave.increment + slave.increment);
}

TEST_F (HardSync, SpreadsTheStepCorrectionOverTheSyncedSampleAndTheNext)
{
    for (const float fraction : { 0.2f, 0.5f, 0.8f })
    {
        SCOPED_TRACE (fraction);
        SetUp();
        slave.phase = 0.5f; // the cosine's trough: the restart jumps from -1 to near +1
        const float before = cosine (0.5f);

        const float first = renderWithPartnerWrap (fraction);
        const float restartPhase = (1.0f - fraction) * slave.increment;
        const float step = cosine (restartPhase) - before;
        EXPECT_NEAR (first, cosine (restartPhase) - 0.5f * fraction * fraction * step, 1.0e-5f);

        const float nextPhase = slave.phase;
        const float second = slave.renderSample();
        EXPECT_NEAR (second, cosine (nextPhase) - 0.5f * (1.0f - fraction) * (1.0f - fraction) * step, 1.0e-5f);

        const float thirdPhase = slave.phase;
        EXPECT_EQ (slave.renderSample(), cosine (thirdPhase)) << "the correction is over after two samples";

        // Both corrected samples pull back towards the level before the jump, never past it.
        for (const float corrected : { first, second })
        {
            EXPECT_GT (corrected, before);
            EXPECT_LT (corrected, 1.0f);
        }
    }
}

TEST_F (HardSync, ATinyStepSettlesAPendingCorrectionInsteadOfStartingOne)
{
    // Restrapezoid without DCW is sin(2 pi p) near the start of the cycle, so a
    // phase of 1.59e-11 sits 1e-10 above the restart value 0.
    slave.wave = shapeIndex (Waveform::restrapezoid);
    slave.phase = 1.5915494e-11f;
    slave.pendingBlepStep = 0.5f;

    renderWithPartnerWrap (1.0f);
    EXPECT_EQ (slave.pendingBlepStep, 0.0f);

    // A step above the threshold starts a correction.
    slave.phase = 3.2e-10f;
    renderWithPartnerWrap (1.0f);
    EXPECT_NE (slave.pendingBlepStep, 0.0f);
}

TEST_F (HardSync, IgnoresThePartnerUnlessEnabled)
{
    slave.phase = 0.6f;
    slave.syncEnabled = false;
    renderWithPartnerWrap (0.5f);
    EXPECT_FLOAT_EQ (slave.phase, 0.61f);

    slave.syncEnabled = true;
    slave.syncPartner = nullptr;
    renderWithPartnerWrap (0.5f);
    EXPECT_FLOAT_EQ (slave.phase, 0.62f);
}

TEST (OscillatorVoice, ReportsWhereInTheSampleItWrapped)
{
    struct Case
    {
        float phase, expectedFraction;
    };
    // At 0.1 cycles per sample: from 0.95 the wrap falls half-way through the
    // sample, from 0.91 nine tenths of the way, from 0.9 at its very end.
    const Case cases[] = { { 0.95f, 0.5f }, { 0.91f, 0.9f }, { 0.9f, 1.0f }, { 0.85f, -1.0f } };

    for (const auto& c : cases)
    {
        auto voice = makeVoice (100.0, Waveform::saw, 10.0f);
        voice.phase = c.phase;
        voice.renderSample();
        EXPECT_EQ (voice.wrapped, c.expectedFraction >= 0.0f) << "from " << c.phase;
        EXPECT_NEAR (voice.wrapFraction, std::max (c.expectedFraction, 0.0f), 1.0e-5f) << "from " << c.phase;
    }
}

TEST (OscillatorVoice, SyncedVoiceStaysPhaseLockedToItsPartner)
{
    // Whatever fraction of a sample the partner's wraps fall on, the synced voice
    // restarts at the same instant: its phase stays the partner's times the
    // frequency ratio (one increment ahead, since it restarts within the sample).
    auto master = makeVoice (96000.0, Waveform::saw, 1234.5f);
    auto slave = makeVoice (96000.0, Waveform::saw, 1234.5f * 2.37f);
    slave.syncPartner = &master;
    slave.syncEnabled = true;
    const double ratio = static_cast<double> (slave.frequency) / master.frequency;

    int syncs = 0;
    for (int i = 0; i < 20000; ++i)
    {
        master.renderSample();
        slave.renderSample();
        if (! master.wrapped)
            continue;

        ++syncs;
        const double expected = std::fmod (ratio * master.phase + slave.increment, 1.0);
        ASSERT_NEAR (slave.phase, expected, 1.0e-4) << "sync " << syncs;
    }
    EXPECT_GT (syncs, 200);
}

TEST (OscillatorVoice, SyncedVoiceRepeatsAtItsPartnersPeriodWithoutOvershoot)
{
    // Oscillator 1 renders before oscillator 2 and so syncs it within the same sample.
    constexpr double sampleRate = 96000.0;
    constexpr float masterFrequency = 220.0f;

    for (const auto shape : { Waveform::saw, Waveform::ressaw, Waveform::pwm })
    {
        SCOPED_TRACE (vestrel::waveformChoices[shapeIndex (shape)]);
        auto master = makeVoice (sampleRate, Waveform::saw, masterFrequency);
        auto slave = makeVoice (sampleRate, shape, 537.0f);
        holdDcwEnvelopeAt (slave, 0.8f);
        auto unsynced = slave;
        slave.syncPartner = &master;
        slave.syncEnabled = true;

        std::vector<float> synced, free;
        for (int i = 0; i < 1 << 16; ++i)
        {
            master.renderSample();
            synced.push_back (slave.renderSample());
            free.push_back (unsynced.renderSample());
        }

        EXPECT_LT (inharmonicPowerDb (synced, masterFrequency, sampleRate), -25.0);
        EXPECT_GT (inharmonicPowerDb (free, masterFrequency, sampleRate), -3.0);

        // The corrections pull the samples after a restart back towards the level
        // before it, never past the shape's own range.
        EXPECT_LE (analysis::peak (synced), 1.0f);
    }
}

//==============================================================================
// Life cycle

TEST (OscillatorVoice, PrepareTwiceLeavesTheVoiceAsPreparingOnce)
{
    OscillatorVoice other;
    const auto configure = [&other] (OscillatorVoice& voice)
    {
        voice.phase = 0.3f;
        voice.increment = 0.02f;
        voice.frequency = 310.0f;
        voice.wave = shapeIndex (Waveform::sinepulse);
        voice.driftRandom = 0xB2B2B2B2;
        voice.driftValue = 0.4f;
        voice.driftAmount = 0.8f;
        voice.syncPartner = &other;
        voice.wrapped = true;
        voice.wrapFraction = 0.6f;
        voice.pendingBlepStep = 0.25f;
        voice.currentDcw = 0.1f;
    };

    OscillatorVoice once, twice;
    configure (once);
    configure (twice);
    once.prepare (96000.0);
    twice.prepare (96000.0);
    twice.prepare (96000.0);

    for (const auto* voice : { &once, &twice })
    {
        EXPECT_EQ (voice->sampleRate, 96000.0);
        EXPECT_EQ (voice->inverseSampleRate, static_cast<float> (1.0 / 96000.0));
        EXPECT_NEAR (voice->driftCoefficient, twoPi * 0.3 / 96000.0, 1.0e-10);
        EXPECT_EQ (voice->phase, 0.0f);
        EXPECT_EQ (voice->increment, 0.0f);
        EXPECT_EQ (voice->driftValue, 0.0f);
        EXPECT_FALSE (voice->wrapped);
        EXPECT_EQ (voice->wrapFraction, 0.0f);

        // What prepare leaves alone.
        EXPECT_EQ (voice->driftRandom, 0xB2B2B2B2u);
        EXPECT_EQ (voice->syncPartner, &other);
        EXPECT_EQ (voice->wave, shapeIndex (Waveform::sinepulse));
        EXPECT_EQ (voice->pendingBlepStep, 0.25f);
        EXPECT_EQ (voice->frequency, 310.0f);
    }

    for (auto* voice : { &once, &twice })
    {
        voice->dcwEnvelope.setParameters ({ 0.01f, 0.05f, 0.5f, 0.1f });
        voice->dcwEnvelope.noteOn();
    }
    EXPECT_EQ (render (once, 4096), render (twice, 4096));
}

// A frequency below 0 Hz (a hertz detune larger than a low note) would run the
// phase backwards, out of the cycle, where the band-limited edges read it as huge
// values. The voice stands at the bottom of its range instead: it creeps forwards
// at its lowest frequency, far below hearing, inside the cycle, and its output
// hardly moves (the pulse not at all once past the rounded edge it starts on).
TEST (OscillatorVoice, FrequencyBelowZeroStandsAtTheBottomOfTheRange)
{
    constexpr double sampleRate = 96000.0;
    for (const auto shape : { Waveform::pwm, Waveform::ressaw, Waveform::saw })
    {
        SCOPED_TRACE (shapeIndex (shape));
        auto voice = makeVoice (sampleRate, shape, -500.0f);
        voice.pulseWidth = 0.5f;
        holdDcwEnvelopeAt (voice, 1.0f);

        const auto out = render (voice, 96000);
        EXPECT_FLOAT_EQ (voice.increment, OscillatorVoice::lowestFrequencyHz / static_cast<float> (sampleRate));
        EXPECT_NEAR (voice.phase, 0.01f, 1.0e-4f) << "one second at 0.01 Hz is a hundredth of a cycle";
        EXPECT_LT (analysis::largestStep (out.data() + 2, static_cast<int> (out.size()) - 2), 1.0e-3f);
        if (shape == Waveform::pwm)
        {
            for (size_t i = 2; i < out.size(); ++i)
                ASSERT_EQ (out[i], out[2]) << "sample " << i;
        }
        EXPECT_LE (analysis::peak (out), 2.0f * voice.gain);
    }
}

// A frequency beyond half the voice's rate would fold back down as a ghost tone;
// the voice stays just under half its rate, its phase inside the cycle.
TEST (OscillatorVoice, FrequencyAboveHalfTheRateStaysJustUnderIt)
{
    constexpr double sampleRate = 88200.0;
    for (const auto shape : { Waveform::pwm, Waveform::saw })
    {
        SCOPED_TRACE (shapeIndex (shape));
        auto voice = makeVoice (sampleRate, shape, 181400.0f);
        for (int i = 0; i < 1000; ++i)
        {
            const float out = voice.renderSample();
            ASSERT_LT (voice.increment, 0.5f);
            ASSERT_GT (voice.increment, 0.4999f);
            ASSERT_GE (voice.phase, 0.0f);
            ASSERT_LT (voice.phase, 1.0f);
            ASSERT_LE (std::abs (out), 3.0f);
        }
    }
}
} // namespace
