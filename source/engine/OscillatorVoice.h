#pragma once

#include "engine/PdWaveform.h"
#include "engine/Random48.h"
#include "processor/ParameterVocabularies.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vestrel
{
// Two-sample polynomial band-limited step residual for a step of height 2 (from
// -1 to +1) at phase 0 of a cycle advancing by `dt` per sample. Added to a naive
// rising edge, it rounds the edge off over the sample before and the sample after.
inline float polyBlep (float t, float dt) noexcept
{
    if (dt <= 0.0f)
        return 0.0f;

    if (t < dt)
    {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }

    return 0.0f;
}

// One phase-distortion oscillator: a phase accumulator reading one `Waveform`
// through pdWaveSample, with its own DCW envelope, a slow random pitch drift, a
// DCW limit that keeps high notes from aliasing, hard sync to a partner voice and
// a band-limited pulse for the "pwm" shape.
//
// The engine owns the voices and writes the public settings from its control
// step; the voice never reads a parameter. One renderSample call per sample at
// the voice's rate (twice the host rate).
struct OscillatorVoice
{
    // Sets the rate, clears the phase, drift value, drift hold and wrap state. The
    // drift generator, sync partner, shape and any pending sync correction stay.
    void prepare (double newSampleRate) noexcept;

    // One output sample; advances the phase, the DCW envelope and the drift.
    float renderSample() noexcept;

    // Whether `b` would render exactly what `a` renders next: the two voices of an
    // oscillator playing one pitch without drift (a mono or undetuned pair) from
    // the same state, seeing the same sync partner wraps. Their DCW envelopes are
    // taken to be driven alike, as the engine does; drift state isn't compared,
    // since without drift it stands still and stays each voice's own.
    static bool rendersAlike (const OscillatorVoice& a, const OscillatorVoice& b) noexcept;

    // Takes over everything `twin` changed in its last renderSample, instead of
    // rendering the same sample again.
    void followTwin (const OscillatorVoice& twin) noexcept;

    double sampleRate = 44100.0;
    float inverseSampleRate = static_cast<float> (1.0 / 44100.0);
    float phase = 0.0f;
    float increment = 0.0f;
    float frequency = 0.0f;
    float dcwDepth = 1.0f;
    float gain = 1.0f;
    int wave = 0;
    juce::ADSR dcwEnvelope;
    uint64_t driftRandom = 24301;
    float driftValue = 0.0f;
    float driftCoefficient = 0.0f;
    float driftAmount = 0.0f;
    float pulseWidth = 0.5f;
    OscillatorVoice* syncPartner = nullptr;
    bool syncEnabled = false;
    bool wrapped = false;
    float wrapFraction = 0.0f;
    float pendingBlepStep = 0.0f;
    float currentDcw = 0.0f;

    // The random value the drift is gliding towards, and how many samples remain
    // before the next one is drawn.
    float driftTarget = 0.0f;
    int driftHoldRemaining = 0;
    int driftHoldLength = 1;

    PdShapeCache shapeCache;

    // Full drift (amount 1) wanders this far either side of the played pitch.
    static constexpr float driftRangeCents = 15.0f;
    static constexpr float octavesPerCent = 0.00083333335f; // 1 / 1200

    // The drift glides by a one-pole low-pass at 0.3 Hz towards a uniform random
    // value drawn anew every 1/0.6 s: a slow analogue-style wander across the whole
    // range rather than a vibrato. (Smoothing a fresh draw every sample instead
    // would average the wander down to a few hundredths of a cent.)
    static constexpr float driftSmoothingRadians = 1.8849558f; // 2 pi x 0.3 Hz
    static constexpr double driftDrawsPerSecond = 0.6;

    // The DCW amount is capped at 1 - 60 x (cycles per sample): the distortion
    // fades out as the pitch rises and is gone at 1/60 of the voice rate (1470 Hz
    // at 88.2 kHz), where its upper harmonics would fold back.
    static constexpr float dcwLimitSlope = 60.0f;

    // Sync steps smaller than this are not worth a correction.
    static constexpr float smallestCorrectedStep = 1.0e-9f;

    // The range the phase accumulator is built for: it runs forwards (a phase
    // that ran backwards would never wrap, and the band-limited edges and
    // resonant windows would read it far outside the cycle) and takes less than
    // half a cycle per sample (beyond that the pitch folds back down as a ghost
    // tone). A pitch pushed below the bottom of the range, as a hertz detune can
    // push a low note, stands almost still, far below hearing, where the voice's
    // DC blocker takes it away: turning the detune further down never brings the
    // pitch back up. One pushed above the top stays just under half the voice's
    // rate, which the downsampler removes.
    static constexpr float lowestFrequencyHz = 0.01f;
    static constexpr float highestIncrement = 0.49999997f; // the float just below one half

    // Smallest increment, lowestFrequencyHz at the voice's rate; set by prepare.
    float lowestIncrement = lowestFrequencyHz / 44100.0f;

private:
    // The shape's value at phase `t` before band-limiting: the "pwm" shape as a
    // naive pulse of the voice's width, the others as pdWaveSample plays them.
    float naiveValue (float t) noexcept
    {
        if (wave == static_cast<int> (Waveform::pwm))
            return t < pulseWidth ? 1.0f : -1.0f;

        return evaluatePdShape (shapeCache.get (wave, currentDcw), t);
    }
};

inline float OscillatorVoice::renderSample() noexcept
{
    // Drift and increment. Without drift the pitch is exact and the generator
    // does not move, so a seeded voice replays the same wander whenever drift is
    // turned on.
    if (driftAmount > 0.0f)
    {
        if (driftHoldRemaining <= 0)
        {
            driftTarget = nextBipolarRandom (driftRandom);
            driftHoldRemaining = driftHoldLength;
        }
        --driftHoldRemaining;
        driftValue += (driftTarget - driftValue) * driftCoefficient;
        increment = std::pow (2.0f, driftAmount * driftValue * driftRangeCents * octavesPerCent) * frequency * inverseSampleRate;
    }
    else
    {
        increment = frequency * inverseSampleRate;
    }
    increment = std::clamp (increment, lowestIncrement, highestIncrement);

    // Hard sync: when the partner wrapped during its last sample, restart the
    // cycle where the partner's wrap fell within it, and remember the jump.
    bool synced = false;
    float step = 0.0f;

    if (syncEnabled && syncPartner != nullptr && syncPartner->wrapped)
    {
        const float fraction = std::clamp (syncPartner->wrapFraction, 0.0f, 1.0f);
        const float before = naiveValue (phase);

        phase = (1.0f - fraction) * increment;
        if (phase >= 1.0f)
            phase -= std::floor (phase);

        step = naiveValue (phase) - before;
        synced = true;
    }

    // DCW amount: the envelope scaled by the depth, capped by the pitch limit.
    const float envelope = std::clamp (dcwEnvelope.getNextSample() * dcwDepth, 0.0f, 1.0f);
    const float limit = std::clamp (1.0f - dcwLimitSlope * increment, 0.0f, 1.0f);
    currentDcw = std::min (limit, envelope);

    float value;

    if (wave == static_cast<int> (Waveform::pwm))
    {
        // Band-limited pulse: a rising edge at 0 and a falling edge at the pulse
        // width, each rounded off by the residual of a full -1..+1 step. The
        // offset shifts the naive pulse down by 1 - 2 x width; the voice's DC
        // blocker removes the resulting offset.
        const float pw = pulseWidth;
        const float t = phase;
        const float dt = increment;
        const float naive = t < pw ? 1.0f : -1.0f;
        float t2 = t - pw;
        if (t2 < 0.0f)
            t2 += 1.0f;

        value = naive - (1.0f - 2.0f * pw) + polyBlep (t, dt) - polyBlep (t2, dt);
    }
    else
    {
        value = evaluatePdShape (shapeCache.get (wave, currentDcw), phase);
    }

    value *= gain;

    // Sync step correction, spread over this sample and the next. polyBlep is
    // sized for a step of 2, so a step of height h takes h/2 of it. The second
    // half belongs to where the sync sample sat before its edge (its phase plus
    // one, less one increment); this sample's phase is one increment further on.
    // It is capped at the end of the cycle so a pitch change between the two
    // samples cannot push it past the residual's window.
    if (synced && std::abs (step) > smallestCorrectedStep)
    {
        value += polyBlep (phase, increment) * (0.5f * step);
        pendingBlepStep = -step;
    }
    else if (pendingBlepStep != 0.0f)
    {
        const float syncSamplePosition = std::min (phase + 1.0f - 2.0f * increment, 1.0f);
        value += polyBlep (syncSamplePosition, increment) * (0.5f * pendingBlepStep);
        pendingBlepStep = 0.0f;
    }

    // Advance, noting where in this sample a wrap fell so a synced partner can
    // restart at the same instant.
    phase += increment;

    if (phase >= 1.0f)
    {
        wrapped = true;
        wrapFraction = increment > 0.0f ? std::clamp (1.0f - (phase - 1.0f) / increment, 0.0f, 1.0f) : 0.0f;
        phase -= std::floor (phase);
    }
    else
    {
        wrapped = false;
        wrapFraction = 0.0f;
    }

    return value;
}
inline bool OscillatorVoice::rendersAlike (const OscillatorVoice& a, const OscillatorVoice& b) noexcept
{
    const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };

    if (a.driftAmount > 0.0f || b.driftAmount > 0.0f)
        return false;

    if (! (same (a.phase, b.phase) && same (a.frequency, b.frequency) && same (a.inverseSampleRate, b.inverseSampleRate)
           && same (a.dcwDepth, b.dcwDepth) && same (a.gain, b.gain) && a.wave == b.wave
           && same (a.pulseWidth, b.pulseWidth) && same (a.pendingBlepStep, b.pendingBlepStep)
           && same (a.currentDcw, b.currentDcw) && a.syncEnabled == b.syncEnabled))
        return false;

    if (! a.syncEnabled)
        return true;

    const auto* partnerA = a.syncPartner;
    const auto* partnerB = b.syncPartner;
    if (partnerA == nullptr || partnerB == nullptr)
        return partnerA == partnerB;

    return partnerA->wrapped == partnerB->wrapped && same (partnerA->wrapFraction, partnerB->wrapFraction);
}

inline void OscillatorVoice::followTwin (const OscillatorVoice& twin) noexcept
{
    phase = twin.phase;
    increment = twin.increment;
    dcwEnvelope = twin.dcwEnvelope;
    wrapped = twin.wrapped;
    wrapFraction = twin.wrapFraction;
    pendingBlepStep = twin.pendingBlepStep;
    currentDcw = twin.currentDcw;
    shapeCache = twin.shapeCache;
}
} // namespace vestrel
