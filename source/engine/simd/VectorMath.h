#pragma once

// The elementwise passes of the vector kernels: the transcendental functions and
// the phase-distortion shapes over a tile of oscillator samples, four lanes per
// sample (osc 1 A, osc 1 B, osc 2 A, osc 2 B), rows of four floats in memory.
//
// They are compiled twice: for SSE2, which every x86-64 processor has, and for
// AVX2 with FMA, eight lanes (two samples) at a time, which the engine takes
// where the processor offers it. Both compute the same functions within 2 ulp.
// The AVX2 copy lives in a translation unit of its own (VectorMathAvx2.cpp);
// nothing outside it may call into it but through mathPasses().

#include <array>

namespace vestrel::simd
{
enum class InstructionSet
{
    sse2,
    avx2
};

// The best set this processor and its operating system run: AVX2 with FMA, or SSE2.
InstructionSet bestInstructionSet() noexcept;

// Which lanes of each row a pass writes: all four, or only oscillator 1's
// (lanes 0 and 1) or oscillator 2's (lanes 2 and 3), keeping the others.
enum class LaneGroup
{
    all,
    oscillatorOne,
    oscillatorTwo
};

using Rows = float (*)[4];
using ConstRows = const float (*)[4];

// One cascaded filter model (ladder, diode or state) of the left and right
// filter: VoiceFilter's section states s1..s4 and the diode's 30 Hz low-pass,
// [channel] 0 left, 1 right.
struct CascadeState
{
    float s1[2], s2[2], s3[2], s4[2];
    float low[2];
    float lowCoefficient[2];
};

// What a run of filter samples takes from each control step: the cascaded
// models' one-pole gain, the phase model's all-pass coefficients (set only
// while that model is heard), the resonance and the dry/filtered mix.
struct FilterStep
{
    float onePoleGain, resonance, mix;
    std::array<float, 6> allPass;
};

struct MathPasses
{
    // powers[i] = 2^octaves[i]
    void (*powersOfTwo) (ConstRows octaves, Rows powers, int numRows) noexcept;

    // angles[i] = the cosine's argument of `wave` (PdShape's bend of the phase,
    // in radians) from the phases and prepared shapes (PdShape's fields).
    void (*bend) (int wave, LaneGroup group, ConstRows phases, ConstRows knees, ConstRows rises, ConstRows falls,
                  ConstRows ratios, Rows angles, int numRows) noexcept;

    // angles[i] = cos (angles[i]), or sin in `sineGroup`'s lanes (when hasSine).
    void (*trigonometry) (Rows angles, bool hasSine, LaneGroup sineGroup, int numRows) noexcept;

    // out[i] = gain x the sample of `wave` from its cosine (or sine) and phase.
    void (*finish) (int wave, LaneGroup group, ConstRows trig, ConstRows phases, const float* gain, Rows out,
                    int numRows) noexcept;

    // samples[i] = the drive's transfer (DriveShaper::shapeSample) of `mode`, which
    // must be soft or diode (the fold needs the sample before), at amounts[i].
    void (*drive) (int mode, const float* amounts, float* samples, int count) noexcept;

    // values[i] = tan (values[i]), for the filters' one-pole gains.
    void (*tangents) (float* values, int count) noexcept;

    // The two oversampled samples of each of `numSteps` steps through the left
    // and right filter in cascaded `model` (VoiceFilter::processModel for each,
    // mixed with the dry signal by the step's mix), in place.
    void (*filter) (int model, CascadeState& state, const FilterStep* steps, float* left, float* right, int numSteps) noexcept;
};

// The passes in `set`; the SSE2 ones when `set` is AVX2 and the processor lacks it.
const MathPasses& mathPasses (InstructionSet set) noexcept;
} // namespace vestrel::simd
