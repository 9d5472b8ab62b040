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
// The kernels here use SSE2, which every x86-64 processor has. The elementwise
// passes they call (VectorMath.h) come in an SSE2 and an AVX2-with-FMA build, the
// latter taken where the processor offers it; the two agree within 2 ulp.

#include "engine/DriveShaper.h"
#include "engine/NoiseGenerator.h"
#include "engine/OscillatorVoice.h"
#include "engine/PdWaveform.h"
#include "engine/SubOscillator.h"
#include "engine/VoiceFilter.h"
#include "engine/simd/VectorMath.h"
#include "processor/ParameterVocabularies.h"

#include <xsimd/xsimd.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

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

// Where the transcendental functions come from. `vector`: xsimd's, four lanes
// at a time. `runtime`: the runtime's, one lane at a time, giving the scalar
// path's results to the bit, for what follows that magnifies the last bit of
// its input (the fold's difference quotient).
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

inline Float4 sine (Float4 x, MathSource source) noexcept
{
    if (source == MathSource::vector)
        return xsimd::sin (x);
    const Lanes in (x);
    return lanes (std::sin (in[0]), std::sin (in[1]), std::sin (in[2]), std::sin (in[3]));
}

// 2^x, as OscillatorVoice's drift computes it.
inline Float4 powerOfTwo (Float4 x, MathSource source) noexcept
{
    if (source == MathSource::vector)
        return xsimd::exp2 (x);
    const Lanes in (x);
    return lanes (std::pow (2.0f, in[0]), std::pow (2.0f, in[1]), std::pow (2.0f, in[2]), std::pow (2.0f, in[3]));
}

// Lanes 0 and 1 hold oscillator 1's voices, lanes 2 and 3 oscillator 2's.
inline Mask4 oscillatorOneLanes() noexcept
{
    return Float4 { 1.0f, 1.0f, 0.0f, 0.0f } != 0.0f;
}

// The engine's four oscillator voices in the lanes of one register, for the
// length of a chunk: OscillatorVoice::renderSample for each, except hard sync
// (see applies). It takes the voices' state when made and hands it back in
// finish(); in between, nothing else may touch the voices.
//
// It renders a tile of control steps at a time, in passes over the tile: first
// the phases, increments and DCW amounts sample after sample (they depend on
// the sample before), then for all samples at once the prepared shapes, the
// bent phases, the cosines and the samples, each pass compiled for its shape.
class VoiceQuad
{
public:
    // Control steps per tile: 64 oversampled samples.
    static constexpr int tileSteps = 32;

    // The settings of one control step, lane by lane (OscillatorVoice's fields).
    struct Settings
    {
        Float4 frequency, dcwDepth, driftAmount, pulseWidth;
    };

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

    VoiceQuad (std::array<OscillatorVoice, 4>& voicesToRender, const MathPasses& mathPasses) noexcept
        : voices (voicesToRender),
          math (mathPasses),
          waveOne (voices[0].wave),
          waveTwo (voices[2].wave),
          inverseRate (fromVoices (&OscillatorVoice::inverseSampleRate)),
          gain (fromVoices (&OscillatorVoice::gain)),
          driftCoefficient (fromVoices (&OscillatorVoice::driftCoefficient)),
          lowestIncrement (fromVoices (&OscillatorVoice::lowestIncrement)),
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
    }

    // The two samples of the four voices for each of `numSteps` control steps
    // (at most tileSteps): sample k of step j goes to out + 8 j + 4 k.
    // settingsOf (j) gives step j's settings, sourceOf (j) its MathSource.
    template <typename SettingsOf, typename SourceOf>
    void render (int numSteps, SettingsOf&& settingsOf, SourceOf&& sourceOf, float* out) noexcept
    {
        if (numSteps <= 0)
            return;
        rendered = true;
        lastSettings = settingsOf (numSteps - 1);

        const int numSamples = 2 * numSteps;
        alignas (32) float phases[2 * tileSteps][4], increments[2 * tileSteps][4], work[2 * tileSteps][4];
        alignas (32) float octaves[2 * tileSteps][4];
        alignas (32) float knees[2 * tileSteps][4], rises[2 * tileSteps][4], falls[2 * tileSteps][4], ratios[2 * tileSteps][4];

        bool anyDrift = false, anyRuntime = false;
        for (int j = 0; j < numSteps; ++j)
        {
            anyDrift = anyDrift || xsimd::any (settingsOf (j).driftAmount > 0.0f);
            anyRuntime = anyRuntime || sourceOf (j) == MathSource::runtime;
        }

        // Increments. The drift glides towards its random targets one sample
        // after another; its powers of two then come four lanes at a time.
        if (anyDrift)
        {
            for (int j = 0; j < numSteps; ++j)
            {
                const Float4 amount = settingsOf (j).driftAmount;
                const Mask4 drifting = amount > 0.0f;
                noteDrifting (amount);
                for (int k = 0; k < 2; ++k)
                {
                    drawDriftTargets();
                    driftValue = xsimd::select (drifting, driftValue + (driftTarget - driftValue) * driftCoefficient, driftValue);
                    const Float4 octave = amount * driftValue * OscillatorVoice::driftRangeCents * OscillatorVoice::octavesPerCent;
                    octave.store_aligned (work[2 * j + k]);
                    octave.store_aligned (octaves[2 * j + k]);
                }
            }
            math.powersOfTwo (work, work, numSamples);
            for (int j = 0; j < numSteps; ++j)
            {
                const Settings settings = settingsOf (j);
                const Mask4 drifting = settings.driftAmount > 0.0f;
                const bool runtime = anyRuntime && sourceOf (j) == MathSource::runtime;
                for (int k = 0; k < 2; ++k)
                {
                    const int i = 2 * j + k;
                    if (runtime)
                        powerOfTwo (Float4::load_aligned (octaves[i]), MathSource::runtime).store_aligned (work[i]);
                    inRange (xsimd::select (drifting, Float4::load_aligned (work[i]) * settings.frequency * inverseRate,
                                            settings.frequency * inverseRate))
                        .store_aligned (increments[i]);
                }
            }
        }
        else
        {
            for (int j = 0; j < numSteps; ++j)
            {
                const Float4 plain = inRange (settingsOf (j).frequency * inverseRate);
                plain.store_aligned (increments[2 * j]);
                plain.store_aligned (increments[2 * j + 1]);
            }
        }

        // The DCW envelopes. The two voices of an oscillator have theirs set,
        // started, released and advanced together, so they run alike: the
        // second takes the first's values and state.
        for (size_t voice = 0; voice < 4; voice += 2)
        {
            auto& envelope = voices[voice].dcwEnvelope;
            for (int i = 0; i < numSamples; ++i)
                work[i][voice] = work[i][voice + 1] = envelope.getNextSample();
            voices[voice + 1].dcwEnvelope = envelope;
        }

        // DCW amounts, prepared shapes and phases, one sample after another.
        for (int j = 0; j < numSteps; ++j)
        {
            const Float4 depth = settingsOf (j).dcwDepth;
            for (int k = 0; k < 2; ++k)
            {
                const int i = 2 * j + k;
                increment = Float4::load_aligned (increments[i]);

                // The envelope scaled by the depth, capped by the pitch limit
                const Float4 limit = clampTo (1.0f - OscillatorVoice::dcwLimitSlope * increment, 0.0f, 1.0f);
                dcw = minOf (limit, clampTo (Float4::load_aligned (work[i]) * depth, 0.0f, 1.0f));
                if (! preparedValid || xsimd::any (dcw != preparedDcw))
                    prepareShapes();
                prepared.knee.store_aligned (knees[i]);
                prepared.rise.store_aligned (rises[i]);
                prepared.fall.store_aligned (falls[i]);
                prepared.ratio.store_aligned (ratios[i]);

                phase.store_aligned (phases[i]);
                unwrapped = phase + increment;
                // The increment stays below one half, so a phase in [0, 1)
                // wraps by exactly 1 (what subtracting its floor gives).
                const Mask4 wraps = unwrapped >= 1.0f;
                phase = xsimd::all (unwrapped < 2.0f) ? xsimd::select (wraps, unwrapped - 1.0f, unwrapped)
                                                      : xsimd::select (wraps, unwrapped - xsimd::floor (unwrapped), unwrapped);
            }
        }

        // The shapes: every lane's bent phase, oscillator 1's shape first, then
        // oscillator 2's in its lanes; their cosines (or sines); the samples.
        const auto usesTrigonometry = [] (int wave) { return wave >= 0 && wave < static_cast<int> (Waveform::pwm); };
        const auto usesSine = [] (int wave) { return wave == static_cast<int> (Waveform::restrapezoid); };
        const bool twoShapes = waveTwo != waveOne;

        math.bend (waveOne, LaneGroup::all, phases, knees, rises, falls, ratios, work, numSamples);
        if (twoShapes)
            math.bend (waveTwo, LaneGroup::oscillatorTwo, phases, knees, rises, falls, ratios, work, numSamples);

        if (usesTrigonometry (waveOne) || usesTrigonometry (waveTwo))
        {
            const bool sineOne = usesSine (waveOne), sineTwo = usesSine (waveTwo);
            const LaneGroup sineGroup = sineOne && sineTwo ? LaneGroup::all : sineOne ? LaneGroup::oscillatorOne : LaneGroup::oscillatorTwo;
            if (anyRuntime)
                std::copy_n (&work[0][0], 4 * numSamples, &octaves[0][0]); // the angles, for the runtime's functions
            math.trigonometry (work, sineOne || sineTwo, sineGroup, numSamples);

            if (anyRuntime)
            {
                const Mask4 sineLanes = sineOne && sineTwo ? Mask4 (true) : sineOne ? oscillatorOneLanes() : ! oscillatorOneLanes();
                for (int i = 0; i < numSamples; ++i)
                    if (sourceOf (i / 2) == MathSource::runtime)
                    {
                        const Float4 angle = Float4::load_aligned (octaves[i]);
                        const Float4 trig = sineOne || sineTwo
                                                ? xsimd::select (sineLanes, sine (angle, MathSource::runtime), cosine (angle, MathSource::runtime))
                                                : cosine (angle, MathSource::runtime);
                        trig.store_aligned (work[i]);
                    }
            }
        }

        alignas (16) float gains[4];
        gain.store_aligned (gains);
        const auto rows = reinterpret_cast<float (*)[4]> (out);
        math.finish (waveOne, LaneGroup::all, work, phases, gains, rows, numSamples);
        if (twoShapes)
            math.finish (waveTwo, LaneGroup::oscillatorTwo, work, phases, gains, rows, numSamples);

        if (waveOne == static_cast<int> (Waveform::pwm) || waveTwo == static_cast<int> (Waveform::pwm))
            addPulses (numSteps, settingsOf, phases, increments, out);

        // The second half of a sync correction left over from the last synced
        // sample (sync having been switched off at the note-on since).
        const Mask4 correcting = pending != 0.0f;
        if (xsimd::any (correcting))
        {
            const Float4 p = Float4::load_aligned (phases[0]);
            const Float4 dt = Float4::load_aligned (increments[0]);
            const Float4 syncSamplePosition = minOf (p + 1.0f - 2.0f * dt, Float4 (1.0f));
            const Float4 value = Float4::load_unaligned (out);
            xsimd::select (correcting, value + polyBlep (syncSamplePosition, dt) * (0.5f * pending), value).store_unaligned (out);
            pending = Float4 (0.0f);
        }
    }

    // What renderSample would have left in the voices after the last sample.
    void finish() noexcept
    {
        if (! rendered)
            return;

        settleHolds();
        const Lanes phases (phase), driftValues (driftValue), increments (increment), dcws (dcw), beforeWrap (unwrapped),
            pendings (pending), frequencies (lastSettings.frequency), depths (lastSettings.dcwDepth),
            amounts (lastSettings.driftAmount), widths (lastSettings.pulseWidth);
        for (size_t i = 0; i < 4; ++i)
        {
            auto& voice = voices[i];
            voice.frequency = frequencies[i];
            voice.dcwDepth = depths[i];
            voice.driftAmount = amounts[i];
            voice.pulseWidth = widths[i];
            voice.phase = phases[i];
            voice.driftValue = driftValues[i];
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
    // Prepared shapes (PdShape) of the four lanes, field by field.
    struct PreparedLanes
    {
        Float4 knee = Float4 (0.5f), rise = Float4 (0.0f), fall = Float4 (0.0f), ratio = Float4 (1.0f);
    };

    Float4 fromVoices (float OscillatorVoice::*field) const noexcept
    {
        return lanes (voices[0].*field, voices[1].*field, voices[2].*field, voices[3].*field);
    }

    // The increment held in the range the phase accumulator is built for, as
    // renderSample holds it (std::clamp).
    Float4 inRange (Float4 step) const noexcept
    {
        return minOf (maxOf (step, lowestIncrement), Float4 (OscillatorVoice::highestIncrement));
    }

    // Which voices drift now; one that starts drifting may draw at once.
    void noteDrifting (Float4 amounts) noexcept
    {
        const int mask = _mm_movemask_ps (amounts > 0.0f); // bit i for voice i
        if (mask == driftingMask)
            return;

        settleHolds();
        driftingMask = mask;
        untilNextDraw = 0;
    }

    bool drifts (size_t voice) const noexcept { return (driftingMask >> voice & 1) != 0; }

    // Brings the drifting voices' holds up to date with the samples since.
    void settleHolds() noexcept
    {
        for (size_t i = 0; i < 4; ++i)
            if (drifts (i))
                holdRemaining[i] -= samplesSinceSettled;
        samplesSinceSettled = 0;
    }

    // A drifting voice draws a new random target whenever its hold runs out.
    void drawDriftTargets() noexcept
    {
        // Most samples draw nothing: then the drifting voices' holds just run
        // down, counted once for all of them.
        if (--untilNextDraw > 0)
        {
            ++samplesSinceSettled;
            return;
        }

        settleHolds();
        bool drawn = false;
        for (size_t i = 0; i < 4; ++i)
        {
            auto& voice = voices[i];
            if (drifts (i))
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

        untilNextDraw = std::numeric_limits<int>::max();
        for (size_t i = 0; i < 4; ++i)
            if (drifts (i))
                untilNextDraw = std::min (untilNextDraw, holdRemaining[i] + 1);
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
        const auto field = [&shapes] (float PdShape::*member)
        { return lanes (shapes[0]->*member, shapes[1]->*member, shapes[2]->*member, shapes[3]->*member); };
        prepared = { field (&PdShape::knee), field (&PdShape::rise), field (&PdShape::fall), field (&PdShape::ratio) };
        preparedDcw = dcw;
        preparedValid = true;
    }

    // The band-limited pulse of renderSample's "pwm" shape, in its lanes.
    template <typename SettingsOf>
    void addPulses (int numSteps, SettingsOf&& settingsOf, const float (*phases)[4], const float (*increments)[4], float* out) noexcept
    {
        const Mask4 first = oscillatorOneLanes();
        const bool pulseOne = waveOne == static_cast<int> (Waveform::pwm);
        const bool pulseTwo = waveTwo == static_cast<int> (Waveform::pwm);
        const Mask4 pulseLanes = pulseOne && pulseTwo ? Mask4 (true) : pulseOne ? first : ! first;

        for (int j = 0; j < numSteps; ++j)
        {
            const Float4 pulseWidth = settingsOf (j).pulseWidth;
            for (int k = 0; k < 2; ++k)
            {
                const int i = 2 * j + k;
                const Float4 t = Float4::load_aligned (phases[i]);
                const Float4 dt = Float4::load_aligned (increments[i]);
                const Float4 naive = xsimd::select (t < pulseWidth, Float4 (1.0f), Float4 (-1.0f));
                Float4 t2 = t - pulseWidth;
                t2 = xsimd::select (t2 < 0.0f, t2 + 1.0f, t2);
                const Float4 pulse = (naive - (1.0f - 2.0f * pulseWidth) + polyBlep (t, dt) - polyBlep (t2, dt)) * gain;
                xsimd::select (pulseLanes, pulse, Float4::load_unaligned (out + 4 * i)).store_unaligned (out + 4 * i);
            }
        }
    }

    std::array<OscillatorVoice, 4>& voices;
    const MathPasses& math;
    const int waveOne, waveTwo;
    const Float4 inverseRate, gain, driftCoefficient, lowestIncrement;
    Float4 phase, driftValue, driftTarget, pending, increment, dcw, unwrapped;
    Settings lastSettings;
    int holdRemaining[4] {};
    int driftingMask = 0;        // bit i: voice i drifts
    int samplesSinceSettled = 0; // drifting samples not yet taken off holdRemaining
    int untilNextDraw = 0; // samples until a drifting voice's hold runs out, at the least
    PreparedLanes prepared;
    Float4 preparedDcw;
    bool preparedValid = false;
    bool rendered = false;
};

// The sub oscillator over a run of samples, four consecutive samples to a row:
// what SynthEngine renders for one sub oscillator per sample (a "pd" shape times
// its gain, or a plain sine), its phase advancing as there. The math passes
// take the rows as they take voices, one shape in all lanes.
struct SubTile
{
    static constexpr int tileSamples = 64;

    // The next `numSamples` samples (at most tileSamples) into out, which has
    // room for tileSamples and is aligned for the widest vector registers.
    // stepOf (i) gives sample i's increment, DCW amount and MathSource.
    struct Step
    {
        float increment, dcw;
        MathSource source;
    };

    template <typename StepOf>
    static void render (SubOscillator& sub, int numSamples, StepOf&& stepOf, const MathPasses& math, float* out) noexcept
    {
        // Whole pairs of rows, the lanes past the last sample at 0.
        alignas (32) float phases[tileSamples / 4][4] {}, angles[tileSamples / 4][4] {};
        alignas (32) float knees[tileSamples / 4][4] {}, rises[tileSamples / 4][4] {}, falls[tileSamples / 4][4] {},
            ratios[tileSamples / 4][4] {};
        const bool sine = sub.mode == static_cast<int> (SubMode::sine);
        bool anyRuntime = false;

        // Phases (and prepared shapes), one sample after another.
        for (int i = 0; i < numSamples; ++i)
        {
            const Step step = stepOf (i);
            anyRuntime = anyRuntime || step.source == MathSource::runtime;
            const int row = i / 4, lane = i % 4;
            phases[row][lane] = sub.phase;
            if (sine)
            {
                angles[row][lane] = pd::twoPi * sub.phase;
            }
            else
            {
                const PdShape& shape = sub.shapeCache.get (sub.wave, step.dcw);
                knees[row][lane] = shape.knee;
                rises[row][lane] = shape.rise;
                falls[row][lane] = shape.fall;
                ratios[row][lane] = shape.ratio;
            }

            sub.phase += step.increment;
            if (sub.phase >= 1.0f)
                sub.phase -= std::floor (sub.phase);
        }

        const int numRows = (numSamples + 7) / 8 * 2;
        const auto rows = reinterpret_cast<float (*)[4]> (out);
        if (sine)
        {
            math.trigonometry (angles, true, LaneGroup::all, numRows);
            std::copy_n (&angles[0][0], 4 * numRows, out);
            if (anyRuntime)
                for (int i = 0; i < numSamples; ++i)
                    if (stepOf (i).source == MathSource::runtime)
                        out[i] = std::sin (pd::twoPi * phases[i / 4][i % 4]);
            return;
        }

        const float gains[4] = { sub.gain, sub.gain, sub.gain, sub.gain };
        math.bend (sub.wave, LaneGroup::all, phases, knees, rises, falls, ratios, angles, numRows);
        const bool usesTrigonometry = sub.wave >= 0 && sub.wave < static_cast<int> (Waveform::pwm);
        const bool usesSine = sub.wave == static_cast<int> (Waveform::restrapezoid);
        if (usesTrigonometry)
            math.trigonometry (angles, usesSine, LaneGroup::all, numRows);
        math.finish (sub.wave, LaneGroup::all, angles, phases, gains, rows, numRows);

        if (anyRuntime)
            for (int i = 0; i < numSamples; ++i)
                if (stepOf (i).source == MathSource::runtime)
                {
                    const Step step = stepOf (i);
                    out[i] = evaluatePdShape (sub.shapeCache.get (sub.wave, step.dcw), phases[i / 4][i % 4]) * sub.gain;
                }
    }
};

//==============================================================================
// Drive

// The drive shapers of one set for both channels of both oversampled samples of
// a control step, lanes (left 1, right 1, left 2, right 2): DriveShaper::process
// twice per shaper, the second sample seeing the first as its previous input.
// Only while neither shaper crossfades between modes (see driveQuadApplies).
// The soft and diode curves come from `math`, as the engine's drive pass takes them.
inline Float4 shapeDriveQuad (DriveShaper& left, DriveShaper& right, Float4 x, const MathPasses& math) noexcept
{
    using namespace drive;
    const Lanes in (x);
    const Float4 amount = stereo (left.amount, right.amount);
    Float4 shaped = x;

    switch (static_cast<DriveMode> (left.mode))
    {
        case DriveMode::soft:
        case DriveMode::diode:
        {
            alignas (16) float amounts[4], values[4];
            amount.store_aligned (amounts);
            x.store_aligned (values);
            math.drive (left.mode, amounts, values, 4);
            shaped = Float4::load_aligned (values);
            break;
        }

        case DriveMode::fold:
        {
            const Mask4 unity = amount <= unityDriveLimit;
            if (xsimd::all (unity))
                break;

            // The difference quotient of two cosines only a small step apart
            // magnifies their rounding, so the fold takes the very cosines and
            // sines the scalar shaper takes. The second sample's previous input
            // is the first sample's input: their cosines are the same.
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
            const Float4 folded = xsimd::any (flat)
                                      ? xsimd::select (flat, lanes (std::sin (us[0]), std::sin (us[1]), std::sin (us[2]), std::sin (us[3])) * foldLevel,
                                                       quotient)
                                      : quotient;
            shaped = xsimd::select (unity, x, folded);
            break;
        }

        default:
            break;
    }

    left.previousInput = in[2];
    right.previousInput = in[3];
    return shaped;
}

inline bool driveQuadApplies (const DriveShaper& left, const DriveShaper& right) noexcept
{
    return left.fadeRemaining <= 0 && right.fadeRemaining <= 0 && left.mode == right.mode;
}

//==============================================================================
// Filter

// The left and right filter of one set side by side: VoiceFilter::process for
// each while neither filter crossfades between models (see applies). The
// cascaded models run through the math passes (MathPasses::filter); the phase
// model, with nothing but products and sums, runs here, bit for bit as the
// scalar filter does with the same coefficients. Between runs the running
// model's state stays here; release() hands it back to the filters, and must
// come before anything else touches them.
class FilterPair
{
public:
    static bool applies (const VoiceFilter& left, const VoiceFilter& right) noexcept
    {
        const auto known = [] (int model)
        {
            return model == static_cast<int> (FilterModel::ladder) || model == static_cast<int> (FilterModel::diode)
                   || model == static_cast<int> (FilterModel::state) || model == static_cast<int> (FilterModel::phase);
        };
        return left.fadeRemaining <= 0 && right.fadeRemaining <= 0 && left.model == right.model && known (left.model);
    }

    explicit FilterPair (const MathPasses& mathPasses) noexcept : math (mathPasses) {}
    FilterPair (const FilterPair&) = delete;
    FilterPair& operator= (const FilterPair&) = delete;
    ~FilterPair() { release(); }

    // The two samples of each of `numSteps` steps through both filters, in place.
    void run (VoiceFilter& left, VoiceFilter& right, const FilterStep* steps, float* leftSamples, float* rightSamples,
              int numSteps) noexcept
    {
        if (holdingLeft != &left || holdingRight != &right || model != left.model)
            hold (left, right);
        if (model == static_cast<int> (FilterModel::phase))
            runAllPass (steps, leftSamples, rightSamples, numSteps);
        else
            math.filter (model, state, steps, leftSamples, rightSamples, numSteps);
    }

    // Hands the state back to the filters.
    void release() noexcept
    {
        if (holdingLeft == nullptr)
            return;

        const auto give = [this] (auto& l, auto& r)
        {
            l.s1 = state.s1[0], r.s1 = state.s1[1], l.s2 = state.s2[0], r.s2 = state.s2[1];
            l.s3 = state.s3[0], r.s3 = state.s3[1], l.s4 = state.s4[0], r.s4 = state.s4[1];
        };

        auto& left = *holdingLeft;
        auto& right = *holdingRight;
        if (model == static_cast<int> (FilterModel::ladder))
            give (left.ladder, right.ladder);
        else if (model == static_cast<int> (FilterModel::diode))
        {
            give (left.diode, right.diode);
            left.diode.low = state.low[0];
            right.diode.low = state.low[1];
        }
        else if (model == static_cast<int> (FilterModel::state))
            give (left.state, right.state);
        else if (model == static_cast<int> (FilterModel::phase))
        {
            const Lanes z1 (sections[0]), z2 (sections[1]), z3 (sections[2]), z4 (sections[3]), z5 (sections[4]),
                z6 (sections[5]), last (lastOutput);
            for (size_t c = 0; c < 2; ++c)
            {
                auto& p = (c == 0 ? left : right).phase;
                p.z1 = z1[c], p.z2 = z2[c], p.z3 = z3[c], p.z4 = z4[c], p.z5 = z5[c], p.z6 = z6[c];
                p.lastOutput = last[c];
            }
        }

        holdingLeft = holdingRight = nullptr;
    }

private:
    void hold (VoiceFilter& left, VoiceFilter& right) noexcept
    {
        release();
        holdingLeft = &left;
        holdingRight = &right;
        model = left.model;

        const auto take = [this] (const auto& l, const auto& r)
        {
            state.s1[0] = l.s1, state.s1[1] = r.s1, state.s2[0] = l.s2, state.s2[1] = r.s2;
            state.s3[0] = l.s3, state.s3[1] = r.s3, state.s4[0] = l.s4, state.s4[1] = r.s4;
        };
        if (model == static_cast<int> (FilterModel::ladder))
            take (left.ladder, right.ladder);
        else if (model == static_cast<int> (FilterModel::diode))
            take (left.diode, right.diode);
        else if (model == static_cast<int> (FilterModel::state))
            take (left.state, right.state);
        else if (model == static_cast<int> (FilterModel::phase))
        {
            // Lanes (left, right, unused, unused).
            const auto& l = left.phase;
            const auto& r = right.phase;
            sections[0] = lanes (l.z1, r.z1, 0.0f, 0.0f);
            sections[1] = lanes (l.z2, r.z2, 0.0f, 0.0f);
            sections[2] = lanes (l.z3, r.z3, 0.0f, 0.0f);
            sections[3] = lanes (l.z4, r.z4, 0.0f, 0.0f);
            sections[4] = lanes (l.z5, r.z5, 0.0f, 0.0f);
            sections[5] = lanes (l.z6, r.z6, 0.0f, 0.0f);
            lastOutput = lanes (l.lastOutput, r.lastOutput, 0.0f, 0.0f);
        }

        state.low[0] = left.diode.low;
        state.low[1] = right.diode.low;
        state.lowCoefficient[0] = left.diode.lowCoefficient;
        state.lowCoefficient[1] = right.diode.lowCoefficient;
    }

    // The phase model (VoiceFilter::processModel's) with each step's all-pass
    // coefficients and feedback, then the mix with the dry signal.
    void runAllPass (const FilterStep* steps, float* leftSamples, float* rightSamples, int numSteps) noexcept
    {
        for (int j = 0; j < numSteps; ++j)
        {
            const FilterStep& step = steps[j];
            const Float4 k (filtershape::phaseFeedbackRange * step.resonance);
            Float4 a[6];
            for (size_t n = 0; n < 6; ++n)
                a[n] = Float4 (step.allPass[n]);

            for (int i = 2 * j; i < 2 * j + 2; ++i)
            {
                const Float4 x = lanes (leftSamples[i], rightSamples[i], 0.0f, 0.0f);
                Float4 u = x - k * lastOutput;
                for (size_t n = 0; n < 6; ++n)
                {
                    const Float4 v = sections[n] - a[n] * u;
                    sections[n] = v * a[n] + u;
                    u = v;
                }
                lastOutput = u;
                const Float4 y = (u + x) * filtershape::phaseMix;
                const Lanes out (x + (y - x) * step.mix);
                leftSamples[i] = out[0];
                rightSamples[i] = out[1];
            }
        }
    }

    const MathPasses& math;
    VoiceFilter* holdingLeft = nullptr;
    VoiceFilter* holdingRight = nullptr;
    int model = -1;
    CascadeState state {};
    Float4 sections[6];
    Float4 lastOutput;
};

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
          pink { stereo (left.pink.b0, right.pink.b0), stereo (left.pink.b1, right.pink.b1),
                 stereo (left.pink.b2, right.pink.b2), stereo (left.pink.b3, right.pink.b3),
                 stereo (left.pink.b4, right.pink.b4), stereo (left.pink.b5, right.pink.b5),
                 stereo (left.pink.b6, right.pink.b6) },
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
                return pink.next (white);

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

        const auto give = [] (Float4 lanesOf, float& leftValue, float& rightValue)
        {
            const Lanes values (lanesOf);
            leftValue = values[0];
            rightValue = values[1];
        };
        give (pink.b0, left.pink.b0, right.pink.b0), give (pink.b1, left.pink.b1, right.pink.b1);
        give (pink.b2, left.pink.b2, right.pink.b2), give (pink.b3, left.pink.b3, right.pink.b3);
        give (pink.b4, left.pink.b4, right.pink.b4), give (pink.b5, left.pink.b5, right.pink.b5);
        give (pink.b6, left.pink.b6, right.pink.b6), give (brown, left.brown, right.brown);
    }

private:
    NoiseGenerator& left;
    NoiseGenerator& right;
    const int colour;
    Bits4 state;
    PinkFilterBank<Float4> pink;
    Float4 brown;
    const Float4 leak;
};

//==============================================================================
// Downsampling

// The oversampler's downsampling stage (a polyphase half-band IIR: a direct and
// a delayed chain of first-order all-passes) for both channels at once, lanes
// (left direct, left delayed, right direct, right delayed): the framework's
// arithmetic lane by lane, with its coefficients, so the output is the same to
// the bit (the build keeps the framework from snapping tiny states to zero).
class HalfBandDownsampler
{
public:
    static constexpr int maximumStages = 16;

    // `coefficients` as the framework's stage keeps them: the direct chain's,
    // then the delayed chain's (numStages - numStages / 2 of them direct).
    void prepare (const float* coefficients, int numStages) noexcept
    {
        stages = std::min (numStages, maximumStages);
        directStages = stages - stages / 2;
        const int delayedStages = stages / 2;
        for (int n = 0; n < directStages; ++n)
        {
            const float direct = coefficients[n];
            const float delayed = n < delayedStages ? coefficients[directStages + n] : 0.0f;
            alpha[n] = lanes (direct, delayed, direct, delayed);
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto& state : states)
            state = Float4 (0.0f);
        delayLeft = delayRight = 0.0f;
    }

    // numSamples host samples from 2 numSamples oversampled ones per channel.
    void process (const float* left, const float* right, float* outLeft, float* outRight, int numSamples) noexcept
    {
        const int delayedStages = stages / 2;
        const Mask4 directLanes = Float4 { 1.0f, 0.0f, 1.0f, 0.0f } != 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            Float4 input = lanes (left[2 * i], left[2 * i + 1], right[2 * i], right[2 * i + 1]);

            for (int n = 0; n < directStages; ++n)
            {
                const Float4 output = alpha[n] * input + states[n];
                const Float4 state = input - alpha[n] * output;
                if (n < delayedStages)
                {
                    states[n] = state;
                    input = output;
                }
                else
                {
                    // The direct chain's last stage, which the delayed one lacks.
                    states[n] = xsimd::select (directLanes, state, states[n]);
                    input = xsimd::select (directLanes, output, input);
                }
            }

            const Lanes out (input);
            outLeft[i] = (delayLeft + out[0]) * 0.5f;
            delayLeft = out[1];
            outRight[i] = (delayRight + out[2]) * 0.5f;
            delayRight = out[3];
        }

    }

private:
    int stages = 0, directStages = 0;
    Float4 alpha[maximumStages];
    Float4 states[maximumStages];
    float delayLeft = 0.0f, delayRight = 0.0f;
};
} // namespace vestrel::simd
