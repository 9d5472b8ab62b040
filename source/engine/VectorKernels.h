#pragma once

// The engine's vector kernels: the parts of the 2x voice path that cost the
// most, computed four lanes at a time. Each kernel does what its scalar
// counterpart does (OscillatorVoice::renderSample, DriveShaper::process,
// VoiceFilter::processModel, NoiseGenerator::nextSample), with the same
// arithmetic in the same order, and reads and writes the same objects; only
// xsimd's cos, sin, exp, exp2 and tanh (within 2 ulp of the exact result) stand
// in for the runtime's. The scalar code stays the reference
// (SynthEngine::useScalarKernels); tests hold the two to the same sound.
//
// The lanes are what the engine runs side by side: the four oscillator voices
// (osc 1 A, osc 1 B, osc 2 A, osc 2 B); or the left and right channel of the two
// oversampled samples of one control step (left 1, right 1, left 2, right 2).
//
// Only SSE2 is used: every x86-64 processor has it, so the plug-in needs no
// dispatch by processor, and the same input gives the same bits on every machine.

#include "engine/DriveShaper.h"
#include "engine/NoiseGenerator.h"
#include "engine/OscillatorVoice.h"
#include "engine/PdWaveform.h"
#include "engine/VoiceFilter.h"
#include "processor/ParameterVocabularies.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstdint>

namespace vestrel::simd
{
using Float4 = xsimd::batch<float, xsimd::sse2>;
using Mask4 = Float4::batch_bool_type;
using Int4 = xsimd::batch<int32_t, xsimd::sse2>;
using Bits4 = xsimd::batch<uint32_t, xsimd::sse2>;

inline Float4 lanes (float a, float b, float c, float d) noexcept { return Float4 { a, b, c, d }; }

// The left and right channel of one sample, repeated in the upper lanes.
inline Float4 stereo (float left, float right) noexcept { return Float4 { left, right, left, right }; }

struct Lanes
{
    alignas (16) float value[4];

    explicit Lanes (Float4 x) noexcept { x.store_aligned (value); }
    float operator[] (size_t i) const noexcept { return value[i]; }
};

// std::min, std::max and std::clamp lane by lane, NaN handling included:
// std::min (a, b) is b < a ? b : a, which SSE's min gives with its operands swapped.
inline Float4 minOf (Float4 a, Float4 b) noexcept { return xsimd::min (b, a); }
inline Float4 maxOf (Float4 a, Float4 b) noexcept { return xsimd::max (b, a); }
inline Float4 clampTo (Float4 x, float low, float high) noexcept
{
    return minOf (maxOf (x, Float4 (low)), Float4 (high));
}

inline Float4 fractionalPart (Float4 x) noexcept { return x - xsimd::floor (x); }

//==============================================================================
// Oscillator voices

// polyBlep, lane by lane.
inline Float4 polyBlep (Float4 t, Float4 dt) noexcept
{
    const Float4 rising = t / dt;
    const Float4 falling = (t - 1.0f) / dt;
    const Float4 afterEdge = 2.0f * rising - rising * rising - 1.0f;
    const Float4 beforeEdge = falling * falling + 2.0f * falling + 1.0f;
    const Float4 residual = xsimd::select (t < dt, afterEdge, xsimd::select (t > 1.0f - dt, beforeEdge, Float4 (0.0f)));
    return xsimd::select (dt <= 0.0f, Float4 (0.0f), residual);
}

// Prepared shapes (PdShape) of four lanes, field by field.
struct PreparedLanes
{
    Float4 knee = Float4 (0.5f), rise = Float4 (0.0f), fall = Float4 (0.0f), ratio = Float4 (1.0f);

    static PreparedLanes of (const std::array<const PdShape*, 4>& shapes) noexcept
    {
        const auto field = [&shapes] (float PdShape::*member)
        { return lanes (shapes[0]->*member, shapes[1]->*member, shapes[2]->*member, shapes[3]->*member); };
        return { field (&PdShape::knee), field (&PdShape::rise), field (&PdShape::fall), field (&PdShape::ratio) };
    }
};

// One waveform read at the phases of all four lanes, in two steps around the
// cosine every shape shares: `angle` bends the phase into the cosine's argument,
// `finish` turns the cosine (or, for one shape, the sine) into the sample. The
// arithmetic is evaluatePdShape's.
struct PdLanes
{
    int wave = 0;
    Float4 phase;
    const PreparedLanes* prepared = nullptr;

    bool usesSine() const noexcept { return wave == static_cast<int> (Waveform::restrapezoid); }
    bool usesTrigonometry() const noexcept { return wave >= 0 && wave < static_cast<int> (Waveform::pwm); }

    Float4 angle() const noexcept
    {
        using namespace pd;
        const Float4 p = phase;
        const auto& shape = *prepared;

        switch (static_cast<Waveform> (wave))
        {
            case Waveform::saw:
                return twoPi * (p + minOf (shape.rise * (1.0f - p), shape.fall * p));

            case Waveform::square:
            {
                const Float4 u = fractionalPart (2.0f * p + 1.0f);
                const Float4 bent = u - minOf (shape.rise * (1.0f - u), u);
                const Float4 halfCycle = xsimd::select (p >= 0.5f, Float4 (1.0f), Float4 (0.0f));
                return pi * (bent + halfCycle);
            }

            case Waveform::pulse:
                return twoPi * (p - minOf (shape.rise * (1.0f - p), p));

            case Waveform::sinepulse:
                return fourPi * (p + minOf (shape.rise * (1.0f - p), shape.fall * p));

            case Waveform::halfsine:
                return twoPi * xsimd::select (p >= 0.5f, minOf ((p - 0.5f) * 0.5f / shape.knee + 0.5f, Float4 (1.0f)), p);

            case Waveform::ressaw:
            case Waveform::restriangle:
            case Waveform::restrapezoid:
                return twoPi * fractionalPart (shape.ratio * p);

            case Waveform::pwm:
            default:
                return Float4 (0.0f);
        }
    }

    // `trig` is the cosine of angle(), or its sine where usesSine().
    Float4 finish (Float4 trig) const noexcept
    {
        const Float4 p = phase;

        switch (static_cast<Waveform> (wave))
        {
            case Waveform::saw:
            case Waveform::square:
            case Waveform::pulse:
            case Waveform::sinepulse:
            case Waveform::halfsine:
                return trig;

            case Waveform::ressaw:
                return 1.0f - (0.5f - 0.5f * trig) * 2.0f * (1.0f - p);

            case Waveform::restriangle:
            {
                const Float4 t = xsimd::select (p < 0.5f, 2.0f * p, 2.0f - 2.0f * p);
                return 2.0f * t * (0.5f * trig + 0.5f) - 1.0f;
            }

            case Waveform::restrapezoid:
                return trig * minOf (2.0f * (1.0f - p), Float4 (1.0f));

            case Waveform::pwm:
                return xsimd::select (p < 0.5f, Float4 (1.0f), Float4 (-1.0f));

            default:
                return Float4 (0.0f);
        }
    }
};

// Where the transcendental functions come from. `vector`: xsimd's, four lanes
// at a time. `runtime`: the runtime's, one lane at a time, giving the scalar
// path's results to the bit, for what follows that magnifies the last bit of
// its input (see renderOversampledPairWithKernels).
enum class MathSource
{
    vector,
    runtime
};

inline Float4 cosine (Float4 x, MathSource source) noexcept
{
    if (source == MathSource::vector)
        return xsimd::cos (x);
    const Lanes in (x);
    return lanes (std::cos (in[0]), std::cos (in[1]), std::cos (in[2]), std::cos (in[3]));
}

inline std::pair<Float4, Float4> sineAndCosine (Float4 x, MathSource source) noexcept
{
    if (source == MathSource::vector)
        return xsimd::sincos (x);
    const Lanes in (x);
    return { lanes (std::sin (in[0]), std::sin (in[1]), std::sin (in[2]), std::sin (in[3])),
             lanes (std::cos (in[0]), std::cos (in[1]), std::cos (in[2]), std::cos (in[3])) };
}

// 2^x, as OscillatorVoice's drift computes it.
inline Float4 powerOfTwo (Float4 x, MathSource source) noexcept
{
    if (source == MathSource::vector)
        return xsimd::exp2 (x);
    const Lanes in (x);
    return lanes (std::pow (2.0f, in[0]), std::pow (2.0f, in[1]), std::pow (2.0f, in[2]), std::pow (2.0f, in[3]));
}

// The phase-distortion value of every lane, where `firstLanes` read `waveOne` and
// the others `waveTwo`, with one cosine (or sine and cosine) for all four.
inline Float4 pdValues (int waveOne, int waveTwo, Mask4 firstLanes, Float4 phase, const PreparedLanes& prepared,
                        MathSource source) noexcept
{
    const PdLanes one { waveOne, phase, &prepared };
    const PdLanes two { waveTwo, phase, &prepared };
    const bool twoShapes = waveTwo != waveOne;

    Float4 angle = one.angle();
    if (twoShapes)
        angle = xsimd::select (firstLanes, angle, two.angle());

    Float4 trig (0.0f);
    if (one.usesTrigonometry() || (twoShapes && two.usesTrigonometry()))
    {
        if (one.usesSine() || (twoShapes && two.usesSine()))
        {
            const auto [sines, cosines] = sineAndCosine (angle, source);
            const Mask4 sineLanes = ! twoShapes ? Mask4 (true) : one.usesSine() ? firstLanes : ! firstLanes;
            trig = xsimd::select (sineLanes, sines, cosines);
        }
        else
        {
            trig = cosine (angle, source);
        }
    }

    const Float4 value = one.finish (trig);
    return twoShapes ? xsimd::select (firstLanes, value, two.finish (trig)) : value;
}

// Lanes 0 and 1 hold oscillator 1's voices, lanes 2 and 3 oscillator 2's.
inline Mask4 oscillatorOneLanes() noexcept
{
    return Float4 { 1.0f, 1.0f, 0.0f, 0.0f } != 0.0f;
}

// The engine's four oscillator voices in the lanes of one register for the
// length of a chunk: OscillatorVoice::renderSample for each, except hard sync
// (see applies). It takes the voices' state when made, renders from the settings
// the engine writes into the voices at each control step, and hands the state
// back in finish(); in between, nothing else may touch the voices' state.
class VoiceQuad
{
public:
    // Hard sync makes a voice wait for its partner's wrap within the same
    // sample, so synced voices are rendered one at a time. The lanes also take
    // both voices of an oscillator to play one waveform, as the engine sets them.
    static bool applies (const std::array<OscillatorVoice, 4>& voices) noexcept
    {
        for (const auto& voice : voices)
            if (voice.syncEnabled)
                return false;
        return voices[0].wave == voices[1].wave && voices[2].wave == voices[3].wave;
    }

    explicit VoiceQuad (std::array<OscillatorVoice, 4>& voicesToRender) noexcept
        : voices (voicesToRender),
          waveOne (voices[0].wave),
          waveTwo (voices[2].wave),
          anyPulse (waveOne == static_cast<int> (Waveform::pwm) || waveTwo == static_cast<int> (Waveform::pwm)),
          inverseRate (fromVoices (&OscillatorVoice::inverseSampleRate)),
          gain (fromVoices (&OscillatorVoice::gain)),
          driftCoefficient (fromVoices (&OscillatorVoice::driftCoefficient)),
          phase (fromVoices (&OscillatorVoice::phase)),
          driftValue (fromVoices (&OscillatorVoice::driftValue)),
          driftTarget (fromVoices (&OscillatorVoice::driftTarget)),
          pending (fromVoices (&OscillatorVoice::pendingBlepStep)),
          increment (fromVoices (&OscillatorVoice::increment)),
          dcw (fromVoices (&OscillatorVoice::currentDcw)),
          unwrapped (phase)
    {
        for (size_t i = 0; i < 4; ++i)
            holdRemaining[i] = voices[i].driftHoldRemaining;

        const Mask4 first = oscillatorOneLanes();
        const Mask4 pulseOne = waveOne == static_cast<int> (Waveform::pwm) ? first : Mask4 (false);
        const Mask4 pulseTwo = waveTwo == static_cast<int> (Waveform::pwm) ? ! first : Mask4 (false);
        pulseLanes = pulseOne || pulseTwo;
    }

    // The next two samples of the four voices, sample k in out[k].
    void render (std::array<Float4, 2>& out, MathSource source) noexcept
    {
        rendered = true;
        const Float4 frequency = fromVoices (&OscillatorVoice::frequency);
        const Float4 depth = fromVoices (&OscillatorVoice::dcwDepth);
        const Float4 driftAmount = fromVoices (&OscillatorVoice::driftAmount);
        const Float4 pulseWidth = fromVoices (&OscillatorVoice::pulseWidth);
        const Mask4 drifting = driftAmount > 0.0f;
        const bool anyDrift = xsimd::any (drifting);

        for (auto& sample : out)
        {
            // Drift and increment
            if (anyDrift)
            {
                drawDriftTargets();
                driftValue = xsimd::select (drifting, driftValue + (driftTarget - driftValue) * driftCoefficient, driftValue);
                const Float4 octaves = driftAmount * driftValue * OscillatorVoice::driftRangeCents * OscillatorVoice::octavesPerCent;
                increment = xsimd::select (drifting, powerOfTwo (octaves, source) * frequency * inverseRate, frequency * inverseRate);
            }
            else
            {
                increment = frequency * inverseRate;
            }

            // DCW amount: the envelope scaled by the depth, capped by the pitch limit
            const Float4 envelope = lanes (voices[0].dcwEnvelope.getNextSample(), voices[1].dcwEnvelope.getNextSample(),
                                           voices[2].dcwEnvelope.getNextSample(), voices[3].dcwEnvelope.getNextSample());
            const Float4 limit = clampTo (1.0f - OscillatorVoice::dcwLimitSlope * increment, 0.0f, 1.0f);
            dcw = minOf (limit, clampTo (envelope * depth, 0.0f, 1.0f));

            // Value
            if (! preparedValid || xsimd::any (dcw != preparedDcw))
                prepareShapes();

            Float4 value = pdValues (waveOne, waveTwo, oscillatorOneLanes(), phase, prepared, source);

            if (anyPulse)
            {
                // The band-limited pulse of the "pwm" shape
                const Float4 t = phase;
                const Float4 naive = xsimd::select (t < pulseWidth, Float4 (1.0f), Float4 (-1.0f));
                Float4 t2 = t - pulseWidth;
                t2 = xsimd::select (t2 < 0.0f, t2 + 1.0f, t2);
                const Float4 pulse = naive - (1.0f - 2.0f * pulseWidth) + polyBlep (t, increment) - polyBlep (t2, increment);
                value = xsimd::select (pulseLanes, pulse, value);
            }

            value *= gain;

            // The second half of a sync correction left over from the last synced
            // sample (sync having been switched off at the note-on since).
            const Mask4 correcting = pending != 0.0f;
            if (xsimd::any (correcting))
            {
                const Float4 syncSamplePosition = minOf (phase + 1.0f - 2.0f * increment, Float4 (1.0f));
                value = xsimd::select (correcting, value + polyBlep (syncSamplePosition, increment) * (0.5f * pending), value);
                pending = Float4 (0.0f);
            }

            // Advance
            unwrapped = phase + increment;
            phase = xsimd::select (unwrapped >= 1.0f, unwrapped - xsimd::floor (unwrapped), unwrapped);
            sample = value;
        }
    }

    // What renderSample would have left in the voices after the last sample.
    void finish() noexcept
    {
        if (! rendered)
            return;

        const Lanes phases (phase), drifts (driftValue), increments (increment), dcws (dcw), beforeWrap (unwrapped),
            pendings (pending);
        for (size_t i = 0; i < 4; ++i)
        {
            auto& voice = voices[i];
            voice.phase = phases[i];
            voice.driftValue = drifts[i];
            voice.driftHoldRemaining = holdRemaining[i];
            voice.increment = increments[i];
            voice.currentDcw = dcws[i];
            voice.pendingBlepStep = pendings[i];
            voice.wrapped = beforeWrap[i] >= 1.0f;
            voice.wrapFraction = voice.wrapped && voice.increment > 0.0f
                                     ? std::clamp (1.0f - (beforeWrap[i] - 1.0f) / voice.increment, 0.0f, 1.0f)
                                     : 0.0f;
        }
    }

private:
    Float4 fromVoices (float OscillatorVoice::*field) const noexcept
    {
        return lanes (voices[0].*field, voices[1].*field, voices[2].*field, voices[3].*field);
    }

    // A drifting voice draws a new random target whenever its hold runs out.
    void drawDriftTargets() noexcept
    {
        bool drawn = false;
        for (size_t i = 0; i < 4; ++i)
        {
            auto& voice = voices[i];
            if (voice.driftAmount > 0.0f)
            {
                if (holdRemaining[i] <= 0)
                {
                    voice.driftTarget = nextBipolarRandom (voice.driftRandom);
                    holdRemaining[i] = voice.driftHoldLength;
                    drawn = true;
                }
                --holdRemaining[i];
            }
        }
        if (drawn)
            driftTarget = fromVoices (&OscillatorVoice::driftTarget);
    }

    // Each voice's shape prepared for its DCW amount, through the voice's own
    // cache, exactly as renderSample prepares it.
    void prepareShapes() noexcept
    {
        // The "pwm" shape has a pulse of its own and reads no prepared shape.
        static constexpr PdShape unbent {};
        const Lanes amounts (dcw);
        std::array<const PdShape*, 4> shapes {};
        for (size_t i = 0; i < 4; ++i)
            shapes[i] = voices[i].wave == static_cast<int> (Waveform::pwm) ? &unbent
                                                                           : &voices[i].shapeCache.get (voices[i].wave, amounts[i]);
        prepared = PreparedLanes::of (shapes);
        preparedDcw = dcw;
        preparedValid = true;
    }

    std::array<OscillatorVoice, 4>& voices;
    const int waveOne, waveTwo;
    const bool anyPulse;
    Mask4 pulseLanes;
    const Float4 inverseRate, gain, driftCoefficient;
    Float4 phase, driftValue, driftTarget, pending, increment, dcw, unwrapped;
    int holdRemaining[4] {};
    PreparedLanes prepared;
    Float4 preparedDcw;
    bool preparedValid = false;
    bool rendered = false;
};

//==============================================================================
// Drive

// The drive shapers of one set for both channels of both oversampled samples of
// a control step, lanes (left 1, right 1, left 2, right 2): DriveShaper::process
// twice per shaper, the second sample seeing the first as its previous input.
// Only while neither shaper crossfades between modes (see driveQuadApplies).
inline Float4 shapeDriveQuad (DriveShaper& left, DriveShaper& right, Float4 x) noexcept
{
    using namespace drive;
    const Float4 amount = stereo (left.amount, right.amount);
    const Mask4 unity = amount <= unityDriveLimit;
    if (xsimd::all (unity))
    {
        const Lanes in (x);
        left.previousInput = in[2];
        right.previousInput = in[3];
        return x;
    }

    Float4 shaped;
    switch (static_cast<DriveMode> (left.mode))
    {
        case DriveMode::soft:
            shaped = xsimd::tanh (amount * x) / amount;
            break;

        case DriveMode::diode:
        {
            const Float4 t = amount * x * diodeInputScale;
            Float4 y = t;
            for (int step = 0; step < 2; ++step)
            {
                const Float4 e = xsimd::exp (clampTo (y * diodeThermalReciprocal, -diodeExponentLimit, diodeExponentLimit));
                const Float4 f = diodeReverseRatio / e;
                y -= ((e - f) * diodeCurrentScale + (y - t)) / ((f + e) * diodeSlopeScale + 1.0f);
            }
            shaped = diodeOutputScale / maxOf (amount, Float4 (1.0f)) * y * diodeOutputLevel;
            break;
        }

        case DriveMode::fold:
        {
            // The difference quotient of two cosines only a small step apart
            // magnifies their rounding, so the fold takes the very cosines and
            // sines the scalar shaper takes. The second sample's previous input
            // is the first sample's input: their cosines are the same.
            const Lanes in (x);
            const Float4 previous = lanes (left.previousInput, right.previousInput, in[0], in[1]);
            const Float4 g = (amount - 1.0f) * foldGainSlope + 1.0f;
            const Float4 u = g * x;
            const Float4 w = g * previous;
            const Lanes us (u), ws (w);
            const float cosU[4] = { std::cos (us[0]), std::cos (us[1]), std::cos (us[2]), std::cos (us[3]) };
            const Float4 cosineU = lanes (cosU[0], cosU[1], cosU[2], cosU[3]);
            const Float4 cosineW = lanes (std::cos (ws[0]), std::cos (ws[1]), cosU[0], cosU[1]);
            const Float4 quotient = (cosineW - cosineU) / (u - w) * foldLevel;
            const Mask4 flat = xsimd::abs (u - w) < foldFlatStep;
            shaped = xsimd::any (flat)
                         ? xsimd::select (flat, lanes (std::sin (us[0]), std::sin (us[1]), std::sin (us[2]), std::sin (us[3])) * foldLevel,
                                          quotient)
                         : quotient;
            break;
        }

        default:
            shaped = x;
            break;
    }

    const Lanes in (x);
    left.previousInput = in[2];
    right.previousInput = in[3];
    return xsimd::select (unity, x, shaped);
}

inline bool driveQuadApplies (const DriveShaper& left, const DriveShaper& right) noexcept
{
    return left.fadeRemaining <= 0 && right.fadeRemaining <= 0 && left.mode == right.mode;
}

//==============================================================================
// Filter

// One oversampled sample through the left and right filter of one set, lanes
// (left, right, left, right): VoiceFilter::process for each, the upper lanes
// only repeating the lower ones. Only for the cascaded models while neither
// filter crossfades between models (see filterStereoApplies); the all-pass
// model has no transcendental function to share, so it stays one at a time.
inline Float4 filterStereo (VoiceFilter& left, VoiceFilter& right, Float4 x) noexcept
{
    using namespace filtershape;

    // One zero-delay one-pole section per lane, as VoiceFilter's.
    const auto section = [] (Float4 input, Float4& s, Float4 G)
    {
        const Float4 v = (input - s) * G;
        const Float4 y = v + s;
        s = y + v;
        return y;
    };

    const auto runCascade = [&section] (auto& l, auto& r, Float4 firstInput, Float4 G)
    {
        Float4 s1 = stereo (l.s1, r.s1), s2 = stereo (l.s2, r.s2), s3 = stereo (l.s3, r.s3), s4 = stereo (l.s4, r.s4);
        Float4 y = section (firstInput, s1, G);
        y = section (y, s2, G);
        y = section (y, s3, G);
        y = section (y, s4, G);
        const Lanes a (s1), b (s2), c (s3), d (s4);
        l.s1 = a[0], r.s1 = a[1], l.s2 = b[0], r.s2 = b[1], l.s3 = c[0], r.s3 = c[1], l.s4 = d[0], r.s4 = d[1];
        return y;
    };

    // The cascade's output predicted from its states (feedbackEstimate).
    const auto estimate = [] (Float4 G, Float4 g, const auto& l, const auto& r)
    {
        const Float4 s1 = stereo (l.s1, r.s1), s2 = stereo (l.s2, r.s2), s3 = stereo (l.s3, r.s3), s4 = stereo (l.s4, r.s4);
        return (G * G * G * s1 + G * G * s2 + G * s3 + s4) / (1.0f + g);
    };

    // Without resonance the feedback term k × tanh (...) is 0 for every finite
    // argument, so neither the argument nor its tanh is worked out.
    const auto withoutFeedback = [] (Float4 k) { return xsimd::all (k == 0.0f); };

    switch (static_cast<FilterModel> (left.model))
    {
        case FilterModel::ladder:
        {
            const Float4 g = stereo (left.ladder.g, right.ladder.g);
            const Float4 k = stereo (left.ladder.k, right.ladder.k);
            const Float4 G = g / (1.0f + g);
            const Float4 feedback = withoutFeedback (k) ? Float4 (0.0f) : xsimd::tanh (estimate (G, g, left.ladder, right.ladder));
            const Float4 input = (1.0f + k / 2.0f) * x - k * feedback;
            return runCascade (left.ladder, right.ladder, input, G);
        }

        case FilterModel::diode:
        {
            const Float4 g = stereo (left.diode.g, right.diode.g);
            const Float4 k = stereo (left.diode.k, right.diode.k);
            const Float4 G = g / (1.0f + g);
            Float4 feedback (0.0f);
            if (! withoutFeedback (k))
            {
                const Float4 e = estimate (G, g, left.diode, right.diode);
                const Mask4 positive = e >= 0.0f;
                const Float4 t = xsimd::tanh (xsimd::select (positive, e, e / diodeNegativeKnee));
                feedback = xsimd::select (positive, t, diodeNegativeKnee * t);
            }
            const Float4 y = runCascade (left.diode, right.diode, x - k * feedback, G);

            Float4 low = stereo (left.diode.low, right.diode.low);
            low += (y - low) * stereo (left.diode.lowCoefficient, right.diode.lowCoefficient);
            const Lanes lows (low);
            left.diode.low = lows[0];
            right.diode.low = lows[1];
            return (y - diodeLowRemoval * low) * diodeOutputLevel;
        }

        case FilterModel::state:
        {
            const Float4 g = stereo (left.state.g, right.state.g);
            const Float4 k = stereo (left.state.k, right.state.k);
            const Float4 G = g / (1.0f + g);
            const Float4 feedback = withoutFeedback (k) ? Float4 (0.0f) : xsimd::tanh (stereo (left.state.s4, right.state.s4));
            return stateOutputLevel * runCascade (left.state, right.state, x - k * feedback, G);
        }

        case FilterModel::phase:
        default:
            return x;
    }
}

inline bool filterStereoApplies (const VoiceFilter& left, const VoiceFilter& right) noexcept
{
    const auto cascaded = [] (int model)
    {
        return model == static_cast<int> (FilterModel::ladder) || model == static_cast<int> (FilterModel::diode)
               || model == static_cast<int> (FilterModel::state);
    };
    return left.fadeRemaining <= 0 && right.fadeRemaining <= 0 && left.model == right.model && cascaded (left.model);
}

//==============================================================================
// Noise

// The left and right noise generators side by side, lanes (left, right, left,
// right), for the length of a chunk: NoiseGenerator::nextSample for each, bit
// for bit (the same integer steps, and the same float arithmetic in the same
// order). It takes the generators' state when made and hands it back in
// finish(). Both must play the same colour (see applies).
class NoisePair
{
public:
    static bool applies (const NoiseGenerator& left, const NoiseGenerator& right) noexcept
    {
        return left.colour == right.colour;
    }

    NoisePair (NoiseGenerator& leftGenerator, NoiseGenerator& rightGenerator) noexcept
        : left (leftGenerator),
          right (rightGenerator),
          colour (left.colour),
          state { left.state, right.state, left.state, right.state },
          b0 (stereo (left.b0, right.b0)),
          b1 (stereo (left.b1, right.b1)),
          b2 (stereo (left.b2, right.b2)),
          b3 (stereo (left.b3, right.b3)),
          b4 (stereo (left.b4, right.b4)),
          b5 (stereo (left.b5, right.b5)),
          b6 (stereo (left.b6, right.b6)),
          brown (stereo (left.brown, right.brown)),
          leak (stereo (left.leak, right.leak))
    {
    }

    Float4 draw() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const Float4 white = xsimd::batch_cast<float> (xsimd::bitwise_cast<Int4> (state)) * 0x1p-31f;

        switch (colour)
        {
            case 0:
                return white;

            case 1:
            {
                b0 = 0.99886f * b0 + 0.0555179f * white;
                b1 = 0.99332f * b1 + 0.0750759f * white;
                b2 = 0.969f * b2 + 0.153852f * white;
                b3 = 0.8665f * b3 + 0.3104856f * white;
                b4 = 0.55f * b4 + 0.5329522f * white;
                b5 = -0.7616f * b5 - 0.016898f * white;
                const Float4 pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * white) * 0.11f;
                b6 = 0.115926f * white;
                return pink;
            }

            case 2:
                brown = brown + (white - brown) * leak + NoiseGenerator::brownInputGain * white;
                brown = xsimd::select (brown > 1.0f, Float4 (1.0f), xsimd::select (brown < -1.0f, Float4 (-1.0f), brown));
                return brown;

            default:
                return Float4 (0.0f);
        }
    }

    void finish() noexcept
    {
        alignas (16) uint32_t states[4];
        state.store_aligned (states);
        left.state = states[0];
        right.state = states[1];

        const auto give = [this] (Float4 lanesOf, float NoiseGenerator::*field)
        {
            const Lanes values (lanesOf);
            left.*field = values[0];
            right.*field = values[1];
        };
        give (b0, &NoiseGenerator::b0), give (b1, &NoiseGenerator::b1), give (b2, &NoiseGenerator::b2);
        give (b3, &NoiseGenerator::b3), give (b4, &NoiseGenerator::b4), give (b5, &NoiseGenerator::b5);
        give (b6, &NoiseGenerator::b6), give (brown, &NoiseGenerator::brown);
    }

private:
    NoiseGenerator& left;
    NoiseGenerator& right;
    const int colour;
    Bits4 state;
    Float4 b0, b1, b2, b3, b4, b5, b6, brown;
    const Float4 leak;
};
} // namespace vestrel::simd
