/*
 * Per-lane math passes over rows of four floats (two oscillators times two lanes), written once
 * over an xsimd batch of four or eight floats, so each copy handles one or two rows per step. The
 * row passes all read and write whole rows in place through load and store. Oscillator shaping
 * runs as bend (phase to angle), then trigonometry (angle to cosine or sine, in place), then
 * finish (shape and gain), each able to touch only oscillator two's lanes. Drive, tangents and
 * filter work on plain sample arrays, and table hands out the addresses of all seven passes.
 */
#pragma once

// The passes of VectorMath.h written once for any xsimd batch of four or eight
// floats. Included only by VectorMathSse2.cpp and VectorMathAvx2.cpp, each
// with its own VESTREL_SIMD_NAMESPACE and batch type, so that the two copies
// share no symbol. Everything included here is compiled for AVX2 in the second
// of them, so it stays free of JUCE and of anything else with code of its own.

#include "engine/DriveShaper.h"
#include "engine/PdWaveform.h"
#include "engine/VoiceFilter.h"
#include "engine/simd/VectorMath.h"
#include "processor/ChoiceIndices.h"

#include <type_traits>

namespace vestrel::simd::VESTREL_SIMD_NAMESPACE
{
// Rows of four floats, `Batch::size / 4` rows at a time.
template <typename Batch>
struct Passes
{
    using Mask = typename Batch::batch_bool_type;
    // A constant rather than a static member variable, which would be an inline
    // variable that the AVX2 copy's -fno-weak can't keep to itself.
    enum : int { rowsPerBatch = static_cast<int> (Batch::size) / 4 };

    // Reads Batch::size floats starting at row i, so an eight-float batch takes rows i and i + 1
    // together; those rows must lie back to back and be aligned for a full batch.
    static Batch load (ConstRows rows, int i) noexcept { return Batch::load_aligned (rows[i]); }
    static void store (Batch x, Rows rows, int i) noexcept { x.store_aligned (rows[i]); }

    // std::min (a, b) is b < a ? b : a: the SIMD min with its operands swapped.
    static Batch minOf (Batch a, Batch b) noexcept { return xsimd::min (b, a); }

    // Always in [0, 1) for finite x, negatives included: -0.25 gives -0.25 - (-1) = 0.75.
    static Batch fractionalPart (Batch x) noexcept { return x - xsimd::floor (x); }

    // Oscillator 2's lanes (2 and 3) of every row.
    static Mask oscillatorTwoLanes() noexcept
    {
        alignas (32) float pattern[Batch::size];
        for (size_t i = 0; i < Batch::size; ++i)
            pattern[i] = (i % 4) >= 2 ? 1.0f : 0.0f;
        // Comparing with zero turns the floats into a mask; with eight lanes the pattern is 0, 0,
        // 1, 1, 0, 0, 1, 1, so each row's lanes 2 and 3 are set.
        return Batch::load_aligned (pattern) != Batch (0.0f);
    }

    static void powersOfTwo (ConstRows octaves, Rows powers, int numRows) noexcept
    {
        // Octaves become frequency ratios lane by lane, e.g. -1 gives 0.5 and 2 gives 4.
        for (int i = 0; i < numRows; i += rowsPerBatch)
            store (xsimd::exp2 (load (octaves, i)), powers, i);
    }

    // evaluatePdShape's bend of the phase, before its cosine.
    template <int wave>
    static Batch angle (Batch p, Batch knee, Batch rise, Batch fall, Batch ratio) noexcept
    {
        using namespace pd;
        // Saw with p = 0.25, rise 0 and fall 1 gives min (0, 0.25) = 0, so the angle stays
        // 2π·0.25. Halfsine below p = 0.5 is unbent; at p = 0.75 with knee 0.25 it is
        // (0.25·0.5/0.25 + 0.5) = 1, capped at 1, giving 2π. The resonant shapes wrap ratio·p,
        // e.g. ratio 3 at p = 0.5 is frac (1.5) = 0.5, angle π.
        if constexpr (wave == static_cast<int> (Waveform::saw))
            return twoPi * (p + minOf (rise * (1.0f - p), fall * p));
        else if constexpr (wave == static_cast<int> (Waveform::square))
        {
            // The phase doubled and wrapped, so each half cycle sweeps u over [0, 1) once; p =
            // 0.75 gives u = 0.5.
            const Batch u = fractionalPart (2.0f * p + 1.0f);
            const Batch bent = u - minOf (rise * (1.0f - u), u);
            // The second half cycle is lifted by one so the two halves cover 0 to 2π; p = 0.75
            // with rise 0 gives π·(0.5 + 1) = 1.5π.
            const Batch halfCycle = xsimd::select (p >= 0.5f, Batch (1.0f), Batch (0.0f));
            return pi * (bent + halfCycle);
        }
        else if constexpr (wave == static_cast<int> (Waveform::pulse))
            return twoPi * (p - minOf (rise * (1.0f - p), p));
        else if constexpr (wave == static_cast<int> (Waveform::sinepulse))
            return fourPi * (p + minOf (rise * (1.0f - p), fall * p));
        else if constexpr (wave == static_cast<int> (Waveform::halfsine))
            return twoPi * xsimd::select (p >= 0.5f, minOf ((p - 0.5f) * 0.5f / knee + 0.5f, Batch (1.0f)), p);
        else if constexpr (wave >= static_cast<int> (Waveform::ressaw) && wave <= static_cast<int> (Waveform::restrapezoid))
            return twoPi * fractionalPart (ratio * p);
        else
            return Batch (0.0f);
    }

    // evaluatePdShape's sample from the cosine (the sine, for the trapezoid).
    template <int wave>
    static Batch finish (Batch trig, Batch p) noexcept
    {
        // The first five shapes are shaped wholly by their angle. The resonant saw fades the
        // cosine toward 1 as p nears 1: at p = 0 a cosine of -1 gives 1 - 1·2 = -1, while at p = 1
        // every cosine gives 1.
        if constexpr (wave >= static_cast<int> (Waveform::saw) && wave <= static_cast<int> (Waveform::halfsine))
            return trig;
        else if constexpr (wave == static_cast<int> (Waveform::ressaw))
            return 1.0f - (0.5f - 0.5f * trig) * 2.0f * (1.0f - p);
        else if constexpr (wave == static_cast<int> (Waveform::restriangle))
        {
            // A triangle rising from 0 at p = 0 to 1 at p = 0.5 and back to 0 at p = 1.
            const Batch t = xsimd::select (p < 0.5f, 2.0f * p, 2.0f - 2.0f * p);
            // The cosine, mapped to [0, 1], is scaled by the triangle and shifted, so the output
            // is -1 wherever the triangle is 0.
            return 2.0f * t * (0.5f * trig + 0.5f) - 1.0f;
        }
        else if constexpr (wave == static_cast<int> (Waveform::restrapezoid))
            return trig * minOf (2.0f * (1.0f - p), Batch (1.0f));
        else if constexpr (wave == static_cast<int> (Waveform::pwm))
            return xsimd::select (p < 0.5f, Batch (1.0f), Batch (-1.0f));
        else
            return Batch (0.0f);
    }

    // Calls body (std::integral_constant<int, wave>()) for a Waveform index
    // known only at run time, so that the loop in `body` is compiled per shape.
    template <typename Body>
    static void forWave (int wave, Body&& body) noexcept
    {
        // Indices outside 0 to 8 run the -1 instance, for which angle and finish both give zeros.
        switch (wave)
        {
            case 0:  body (std::integral_constant<int, 0>()); break;
            case 1:  body (std::integral_constant<int, 1>()); break;
            case 2:  body (std::integral_constant<int, 2>()); break;
            case 3:  body (std::integral_constant<int, 3>()); break;
            case 4:  body (std::integral_constant<int, 4>()); break;
            case 5:  body (std::integral_constant<int, 5>()); break;
            case 6:  body (std::integral_constant<int, 6>()); break;
            case 7:  body (std::integral_constant<int, 7>()); break;
            case 8:  body (std::integral_constant<int, 8>()); break;
            default: body (std::integral_constant<int, -1>()); break;
        }
    }

    // `group` is all or oscillatorTwo (which blends into oscillator 1's bend).
    static void bend (int wave, LaneGroup group, ConstRows phases, ConstRows knees, ConstRows rises, ConstRows falls,
                      ConstRows ratios, Rows angles, int numRows) noexcept
    {
        // For any group other than all the pass behaves as oscillatorTwo: new angles go into lanes
        // 2 and 3, and lanes 0 and 1 keep what angles already holds.
        const Mask two = oscillatorTwoLanes();
        forWave (wave, [&] (auto shape)
        {
            // The shape is a compile-time constant, so each instance of the loop holds only its
            // own shape's arithmetic.
            constexpr int w = decltype (shape)::value;
            for (int i = 0; i < numRows; i += rowsPerBatch)
            {
                const Batch a = angle<w> (load (phases, i), load (knees, i), load (rises, i), load (falls, i), load (ratios, i));
                // Lanes 0 and 1 are read back from angles before the store, so oscillator one's
                // angles must already be there.
                store (group == LaneGroup::all ? a : xsimd::select (two, a, load (angles, i)), angles, i);
            }
        });
    }

    // Works in place: each angle is replaced by its cosine, or by its sine in the lanes sineGroup
    // picks.
    static void trigonometry (Rows angles, bool hasSine, LaneGroup sineGroup, int numRows) noexcept
    {
        if (! hasSine)
        {
            for (int i = 0; i < numRows; i += rowsPerBatch)
                store (xsimd::cos (load (angles, i)), angles, i);
            return;
        }

        // sincos yields both results from one evaluation; all takes the sine in every lane,
        // oscillatorTwo in lanes 2 and 3 only, and any other group in lanes 0 and 1 only.
        const Mask two = oscillatorTwoLanes();
        for (int i = 0; i < numRows; i += rowsPerBatch)
        {
            const auto [sine, cosine] = xsimd::sincos (load (angles, i));
            store (sineGroup == LaneGroup::all             ? sine
                   : sineGroup == LaneGroup::oscillatorTwo ? xsimd::select (two, sine, cosine)
                                                           : xsimd::select (two, cosine, sine),
                   angles, i);
        }
    }

    static void finish (int wave, LaneGroup group, ConstRows trig, ConstRows phases, const float* gain, Rows out,
                        int numRows) noexcept
    {
        const Mask two = oscillatorTwoLanes();
        // gain holds one value per lane of a row, read as gain[0] to gain[3] and repeated per row,
        // so eight lanes get g0 to g3, g0 to g3.
        alignas (32) float gains[Batch::size];
        for (size_t i = 0; i < Batch::size; ++i)
            gains[i] = gain[i % 4];
        const Batch g = Batch::load_aligned (gains);

        forWave (wave, [&] (auto shape)
        {
            constexpr int w = decltype (shape)::value;
            for (int i = 0; i < numRows; i += rowsPerBatch)
            {
                // trig must hold what trigonometry left in place, and phases the same phases the
                // angles came from, since the resonant shapes and pwm read p again.
                const Batch value = finish<w> (load (trig, i), load (phases, i)) * g;
                // As in bend, only all writes every lane; other groups keep oscillator one's
                // samples in out.
                store (group == LaneGroup::all ? value : xsimd::select (two, value, load (out, i)), out, i);
            }
        });
    }

    // Each sample has its own amount; samples are changed in place, and count need not be a
    // multiple of the batch size.
    static void drive (int mode, const float* amounts, float* samples, int count) noexcept
    {
        using namespace vestrel::drive;
        int i = 0;
        for (; i + static_cast<int> (Batch::size) <= count; i += static_cast<int> (Batch::size))
        {
            const Batch a = Batch::load_unaligned (amounts + i);
            const Batch x = Batch::load_unaligned (samples + i);
            Batch shaped;
            if (mode == static_cast<int> (DriveMode::soft))
            {
                // Soft clipping scaled back by the amount, e.g. a = 2 and x = 0.5 give tanh (1) /
                // 2 ≈ 0.381.
                shaped = xsimd::tanh (a * x) / a;
            }
            else
            {
                const Batch t = a * x * diodeInputScale;
                Batch y = t;
                // Two fixed Newton-style updates toward the y where (e - f)·diodeCurrentScale + (y
                // - t) is zero, starting from y = t, with (f + e)·diodeSlopeScale + 1 as the
                // slope.
                for (int step = 0; step < 2; ++step)
                {
                    // The exponent is clamped to ±diodeExponentLimit so exp stays finite and the
                    // update never divides by an infinite slope.
                    const Batch exponent = minOf (xsimd::max (Batch (-diodeExponentLimit), y * diodeThermalReciprocal),
                                                  Batch (diodeExponentLimit));
                    const Batch e = xsimd::exp (exponent);
                    const Batch f = diodeReverseRatio / e;
                    y -= ((e - f) * diodeCurrentScale + (y - t)) / ((f + e) * diodeSlopeScale + 1.0f);
                }
                // Amounts above 1 divide the output back down; at or below 1 the scale is
                // diodeOutputScale alone.
                shaped = diodeOutputScale / xsimd::max (Batch (1.0f), a) * y * diodeOutputLevel;
            }
            // Both shapes are worked out in every lane, so an amount of 0 makes tanh (0) / 0 a
            // NaN; the select discards it and passes x wherever a is at most unityDriveLimit.
            xsimd::select (a <= unityDriveLimit, x, shaped).store_unaligned (samples + i);
        }

        // The last few one at a time, through the same arithmetic in lane 0.
        for (; i < count; ++i)
        {
            // The other lanes hold sample 0 with the same amount, so nothing they compute is out
            // of range, and they are dropped after the call.
            alignas (32) float one[Batch::size] {}, amount[Batch::size];
            for (auto& value : amount)
                value = amounts[i];
            one[0] = samples[i];
            // A count of exactly Batch::size runs the vector loop once and leaves the recursive
            // call's tail loop empty.
            drive (mode, amount, one, static_cast<int> (Batch::size));
            samples[i] = one[0];
        }
    }

    static void tangents (float* values, int count) noexcept
    {
        int i = 0;
        for (; i + static_cast<int> (Batch::size) <= count; i += static_cast<int> (Batch::size))
            xsimd::tan (Batch::load_unaligned (values + i)).store_unaligned (values + i);

        // The remainder is padded with zeros; tan (0) is 0, and only the count - i real values are
        // copied back.
        if (i < count)
        {
            alignas (32) float rest[Batch::size] {};
            std::copy (values + i, values + count, rest);
            xsimd::tan (Batch::load_aligned (rest)).store_aligned (rest);
            std::copy (rest, rest + (count - i), values + i);
        }
    }

    // Lanes (left, right), repeated across the batch.
    static Batch stereo (const float (&values)[2]) noexcept
    {
        // Eight lanes become left, right, left, right and so on, so every even lane carries the
        // left channel and every odd lane the right.
        alignas (32) float lanes[Batch::size];
        for (size_t i = 0; i < Batch::size; ++i)
            lanes[i] = values[i % 2];
        return Batch::load_aligned (lanes);
    }

    // Only lanes 0 and 1 are read back; the repeated lanes see identical input and compute the
    // same values.
    static void keep (Batch x, float (&values)[2]) noexcept
    {
        alignas (32) float lanes[Batch::size];
        x.store_aligned (lanes);
        values[0] = lanes[0];
        values[1] = lanes[1];
    }

    // Each step holds coefficients for two samples, so left and right must each hold 2·numSteps
    // samples, filtered in place.
    static void filter (int model, CascadeState& state, const FilterStep* steps, float* left, float* right, int numSteps) noexcept
    {
        using namespace filtershape;
        Batch s1 = stereo (state.s1), s2 = stereo (state.s2), s3 = stereo (state.s3), s4 = stereo (state.s4);
        Batch low = stereo (state.low);
        // Fixed for the whole call; only low, not its coefficient, is written back.
        const Batch lowCoefficient = stereo (state.lowCoefficient);
        const float leftPattern[2] = { 1.0f, 0.0f };
        // The pattern 1, 0 repeated marks the even lanes, which take the left sample.
        const Mask leftLanes = stereo (leftPattern) != Batch (0.0f);

        // Four zero-delay one-pole sections (VoiceFilter's).
        const auto cascade = [&] (Batch input, Batch G)
        {
            const auto section = [G] (Batch u, Batch& s)
            {
                // One trapezoidal one-pole: u = 1, s = 0 and G = 0.5 give v = 0.5, y = 0.5 and a
                // new state of 1.0.
                const Batch v = (u - s) * G;
                const Batch y = v + s;
                s = y + v;
                return y;
            };
            // The sections run in order, each state updated before the next section reads its
            // input.
            return section (section (section (section (input, s1), s2), s3), s4);
        };

        // The cascade's output predicted from its states (feedbackEstimate).
        const auto estimate = [&] (Batch G, Batch g) { return (G * G * G * s1 + G * G * s2 + G * s3 + s4) / (1.0f + g); };

        for (int j = 0; j < numSteps; ++j)
        {
            const FilterStep& step = steps[j];
            const Batch g (step.onePoleGain);
            // The one-pole gain as the zero-delay section needs it, e.g. g = 1 gives G = 0.5.
            const Batch G = g / (1.0f + g);
            const float r = step.resonance;

            // Samples 2j and 2j + 1 share step j's coefficients.
            for (int k = 2 * j; k < 2 * j + 2; ++k)
            {
                // Left goes to the even lanes and right to the odd ones, so one batch runs both
                // channels.
                const Batch x = xsimd::select (leftLanes, Batch (left[k]), Batch (right[k]));
                Batch y;

                // Without resonance the feedback term k × tanh (...) is 0 for
                // every finite argument, so neither the argument nor its tanh is
                // worked out.
                if (model == static_cast<int> (FilterModel::ladder))
                {
                    // The estimate is taken from the states before this sample's cascade updates
                    // them.
                    const Batch feedback = r == 0.0f ? Batch (0.0f) : xsimd::tanh (estimate (G, g));
                    const Batch gain (ladderFeedbackRange * r);
                    y = cascade ((1.0f + gain / 2.0f) * x - gain * feedback, G);
                }
                else if (model == static_cast<int> (FilterModel::diode))
                {
                    Batch feedback (0.0f);
                    if (r != 0.0f)
                    {
                        const Batch e = estimate (G, g);
                        const auto positive = e >= 0.0f;
                        // Negative estimates go through a tanh stretched by diodeNegativeKnee and
                        // scaled back by it, so the two polarities limit differently.
                        const Batch t = xsimd::tanh (xsimd::select (positive, e, e / diodeNegativeKnee));
                        feedback = xsimd::select (positive, t, diodeNegativeKnee * t);
                    }
                    const Batch gain (diodeFeedbackRange * r);
                    const Batch out = cascade (x - gain * feedback, G);
                    // A one-pole low band following the cascade's output, part of which is taken
                    // away again on the next line.
                    low += (out - low) * lowCoefficient;
                    y = (out - diodeLowRemoval * low) * diodeOutputLevel;
                }
                else
                {
                    // Any model other than ladder or diode takes this branch, feeding back only
                    // the last section's state.
                    const Batch feedback = r == 0.0f ? Batch (0.0f) : xsimd::tanh (s4);
                    const Batch gain (stateFeedbackRange * r);
                    y = stateOutputLevel * cascade (x - gain * feedback, G);
                }

                // step.mix blends dry into filtered: 0 returns x, 1 returns y.
                alignas (32) float out[Batch::size];
                (x + (y - x) * step.mix).store_aligned (out);
                left[k] = out[0];
                right[k] = out[1];
            }
        }

        // Written back once after all steps, so state carries between calls only through these
        // stores.
        keep (s1, state.s1), keep (s2, state.s2), keep (s3, state.s3), keep (s4, state.s4), keep (low, state.low);
    }

    // Only the addresses of the passes: a constant, so that building the table
    // runs none of the code compiled for the wider instruction set.
    static constexpr MathPasses table() noexcept
    {
        // Aggregate initialisation fills MathPasses's members in order; &finish picks the run-time
        // overload, since the template's wave can't be deduced from a function pointer.
        return { &powersOfTwo, &bend, &trigonometry, &finish, &drive, &tangents, &filter };
    }
};
} // namespace vestrel::simd::VESTREL_SIMD_NAMESPACE
