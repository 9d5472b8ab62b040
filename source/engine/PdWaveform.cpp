#include "engine/PdWaveform.h"

#include "processor/ParameterVocabularies.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vestrel
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float fourPi = 12.566371f;

// The knee of the saw, sinepulse and halfsine: the phase that is bent onto the
// middle of the cosine. Half a cycle is an undistorted cosine; the lowest knee
// keeps the steep edge one hundredth of a cycle wide.
constexpr float centreKnee = 0.5f;
constexpr float lowestKnee = 0.01f;

// The sinepulse's knee travels a little less far than the saw's, so its steep
// part never becomes quite as narrow.
constexpr float sinepulseKneeSlope = 0.49f;

// The square's DCW curve: a fourth root makes the edges steepen early in the
// knob's travel, and the upper clamps keep the flat parts from becoming a true
// (infinitely steep) square or pulse.
constexpr float squareDcwExponent = 0.25f;
constexpr float squareSteepest = 0.999f;
constexpr float pulseSteepest = 0.99f;

// The gain table is measured over this many points of one cycle.
constexpr int gainTablePoints = 4096;
constexpr double silentRms = 0.000001;

inline float fractionalPart (float x) noexcept { return x - std::floor (x); }

// Piecewise-linear phase map sending `knee` to the middle of the cycle while
// keeping 0 and 1 fixed: the cosine runs its first half within 0..knee and its
// second half within knee..1.
inline float kneeWarp (float p, float knee) noexcept
{
    return p + std::min ((centreKnee - knee) / (1.0f - knee) * (1.0f - p), (centreKnee - knee) / knee * p);
}

// Frequency of the resonant burst relative to the fundamental, never below it.
inline float resonantPhase (float p, float d, float resonance) noexcept
{
    const float r = std::max ((resonance - 1.0f) * d + 1.0f, 1.0f);
    return fractionalPart (r * p);
}
} // namespace

float pdWaveSample (int shape, float phase, float dcw, float resonance) noexcept
{
    const float p = phase;
    const float d = std::clamp (dcw, 0.0f, 1.0f);

    switch (static_cast<Waveform> (shape))
    {
        case Waveform::saw:
        {
            const float k = std::clamp (centreKnee - 0.5f * d, lowestKnee, centreKnee);
            return std::cos (twoPi * kneeWarp (p, k));
        }

        case Waveform::square:
        {
            const float q = std::clamp (std::pow (d, squareDcwExponent), 0.0f, squareSteepest);
            const float u = fractionalPart (2.0f * p + 1.0f);
            const float bent = u - std::min (q / (1.0f - q) * (1.0f - u), u);
            const float halfCycle = p >= 0.5f ? 1.0f : 0.0f;
            return std::cos (pi * (bent + halfCycle));
        }

        case Waveform::pulse:
        {
            const float q = std::clamp (d, 0.0f, pulseSteepest);
            const float bent = p - std::min (q / (1.0f - q) * (1.0f - p), p);
            return std::cos (twoPi * bent);
        }

        case Waveform::sinepulse:
        {
            const float k = std::clamp (centreKnee - sinepulseKneeSlope * d, lowestKnee, centreKnee);
            return std::cos (fourPi * kneeWarp (p, k));
        }

        case Waveform::halfsine:
        {
            const float k = std::clamp (centreKnee - 0.5f * d, lowestKnee, centreKnee);
            const float bent = p >= 0.5f ? std::min ((p - 0.5f) * 0.5f / k + 0.5f, 1.0f) : p;
            return std::cos (twoPi * bent);
        }

        case Waveform::ressaw:
        {
            const float f = resonantPhase (p, d, resonance);
            return 1.0f - (0.5f - 0.5f * std::cos (twoPi * f)) * 2.0f * (1.0f - p);
        }

        case Waveform::restriangle:
        {
            const float f = resonantPhase (p, d, resonance);
            const float t = p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
            return 2.0f * t * (0.5f * std::cos (twoPi * f) + 0.5f) - 1.0f;
        }

        case Waveform::restrapezoid:
        {
            const float f = resonantPhase (p, d, resonance);
            return std::sin (twoPi * f) * std::min (2.0f * (1.0f - p), 1.0f);
        }

        case Waveform::pwm:
            return p < 0.5f ? 1.0f : -1.0f;

        default:
            return 0.0f;
    }
}

namespace
{
using GainTable = std::array<float, numWaveforms>;

double rmsOverOneCycle (int shape)
{
    double sum = 0.0;
    for (int i = 0; i < gainTablePoints; ++i)
    {
        const float sample = pdWaveSample (shape, static_cast<float> (i) / static_cast<float> (gainTablePoints), 1.0f, pdResonance);
        sum += static_cast<double> (sample) * static_cast<double> (sample);
    }
    return std::sqrt (sum / gainTablePoints);
}

GainTable computeGainTable()
{
    // Every shape is matched to the fully distorted saw (knee 0.01).
    const double reference = rmsOverOneCycle (static_cast<int> (Waveform::saw));

    GainTable gains {};
    for (int shape = 0; shape < numWaveforms; ++shape)
    {
        const double rms = rmsOverOneCycle (shape);
        gains[static_cast<size_t> (shape)] = rms > silentRms ? static_cast<float> (reference / rms) : 1.0f;
    }
    return gains;
}
} // namespace

const float* pdWaveGain() noexcept
{
    static const GainTable gains = computeGainTable();
    return gains.data();
}
} // namespace vestrel
