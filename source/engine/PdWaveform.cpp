#include "engine/PdWaveform.h"

#include "processor/ParameterVocabularies.h"

#include <array>
#include <cmath>

namespace vestrel
{
namespace
{
// The gain table is measured over this many points of one cycle.
constexpr int gainTablePoints = 4096;
constexpr double silentRms = 0.000001;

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
