#include "Lfo.h"

#include <algorithm>

namespace vestrel
{
namespace
{
// Clamp that sends NaN to the lower bound: a NaN rate must not poison the phase,
// which would otherwise stay NaN until the next reset.
float clampOrLowest (float x, float lowest, float highest) noexcept
{
    return x > lowest ? (x < highest ? x : highest) : lowest;
}

constexpr float secondsPerMinute = 60.0f;
} // namespace

int syncDivisionIndex (float normalised) noexcept
{
    constexpr int lastRow = static_cast<int> (lfoSyncDivisions.size()) - 1;
    const float position = clampOrLowest (normalised, 0.0f, 1.0f);
    // std::round rounds halves away from zero: the knob's centre (4.5) is row 5.
    const int row = static_cast<int> (std::round (position * static_cast<float> (lastRow)));
    return std::clamp (row, 0, lastRow);
}

float syncDivisionBeats (float normalised) noexcept
{
    return lfoSyncDivisions[static_cast<size_t> (syncDivisionIndex (normalised))].beats;
}

void Lfo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inverseSampleRate = newSampleRate > 0.0 ? static_cast<float> (1.0 / newSampleRate) : 0.0f;
    phase = 0.0f;
    sampleHold = 0.0f;
    random = sampleHoldSeed;
    updateIncrement();
}

void Lfo::configure (float rateHz, float divisionNormalised, int rawShape, bool isSynced, float phaseDegrees) noexcept
{
    freeRate = clampOrLowest (rateHz, minimumFreeRate, maximumFreeRate);
    beats = std::clamp (syncDivisionBeats (divisionNormalised), minimumBeats, maximumBeats);

    const int newShape = std::clamp (rawShape, 0, 3);
    if (newShape != shape && rawShape >= 3)
        drawSampleHold();
    shape = newShape;

    synced = isSynced;
    updateIncrement();
    phaseOffset = phaseDegrees * radiansPerDegree * turnsPerRadian;
}

void Lfo::setTempo (float newBpm) noexcept
{
    bpm = usableTempo (newBpm);
    if (synced)
        updateIncrement();
}

void Lfo::resetPhase (float position) noexcept
{
    phase = position - std::floor (position);
    // A position a hair below a whole turn rounds up to exactly 1 in float;
    // that is the start of the cycle, not the end of one.
    if (phase >= 1.0f)
        phase = 0.0f;

    sampleHold = 0.0f;
    if (shape == 3)
        drawSampleHold();
}

void Lfo::updateIncrement() noexcept
{
    const float hertz = synced ? (beats > 0.0f ? bpm / secondsPerMinute / beats : 0.0f) : freeRate;
    increment = hertz * inverseSampleRate;
}
} // namespace vestrel
