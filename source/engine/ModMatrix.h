#pragma once

#include "processor/ParameterVocabularies.h"

#include <array>
#include <cmath>

namespace vestrel
{
// One slot of the modulation matrix as read at the start of a chunk.
struct ModSlot
{
    int source = 0;      // ModSource
    int destination = 0; // ModDest
    float amount = 0.0f; // -1..1
    int curve = 0;       // ModCurve
};

constexpr int numModSlots = 4;

// Source values of one control step, indexed by ModSource.
using ModSources = std::array<float, numModSources>;

// One accumulated value per destination, indexed by ModDest, in the
// destination's own unit (semitones, dB, cents, Hz, degrees or plain depth).
// Every entry starts at 0 except "amp", a product that starts at 1.
struct ModResults
{
    std::array<float, numModDestinations> values {};

    float operator[] (ModDest destination) const noexcept { return values[static_cast<size_t> (destination)]; }
};

namespace modmatrix
{
// How far a full-scale (amount 1, source 1) routing moves each destination.
constexpr float semitoneRange = 48.0f;  // cutoff, pitch, filter env: four octaves
constexpr float driveRangeDb = 24.0f;
constexpr float levelRangeDb = 60.0f;   // sub, oscillator and noise levels
constexpr float outputRangeDb = 24.0f;
constexpr float detuneRangeCents = 100.0f;
constexpr float detuneRangeHz = 20.0f;
constexpr float phaseRangeDegrees = 180.0f;
constexpr float lfoRateRangeHz = 20.0f;
constexpr float pulseWidthRange = 0.45f;

inline float scaleFor (ModDest destination) noexcept
{
    switch (destination)
    {
        case ModDest::cutoff:
        case ModDest::pitch:
        case ModDest::filterEnv:    return semitoneRange;
        case ModDest::drive:        return driveRangeDb;
        case ModDest::subLevel:
        case ModDest::osc1Level:
        case ModDest::osc2Level:
        case ModDest::noiseLevel:   return levelRangeDb;
        case ModDest::output:       return outputRangeDb;
        case ModDest::osc2Detune:   return detuneRangeCents;
        case ModDest::osc2DetuneHz: return detuneRangeHz;
        case ModDest::osc2Phase:    return phaseRangeDegrees;
        case ModDest::lfo1Rate:     return lfoRateRangeHz;
        case ModDest::osc1Pw:
        case ModDest::osc2Pw:       return pulseWidthRange;
        case ModDest::osc1Dcw:
        case ModDest::osc2Dcw:
        case ModDest::subDcw:
        case ModDest::resonance:
        case ModDest::drift:
        case ModDest::lfo1Depth:    return 1.0f;
        case ModDest::off:
        case ModDest::amp:
        default:                    return 0.0f;
    }
}
} // namespace modmatrix

// Routes the four slots' sources to their destinations for one control step
// (inline: it runs at every control step).
inline ModResults evaluateModMatrix (const std::array<ModSlot, numModSlots>& slots, const ModSources& sources) noexcept
{
    using namespace modmatrix;
    ModResults results;
    results.values[static_cast<size_t> (ModDest::amp)] = 1.0f;

    for (const auto& slot : slots)
    {
        // A NaN amount is not "zero", so it is not skipped.
        if (slot.source == 0 || slot.destination == 0 || slot.amount == 0.0f)
            continue;

        float s = (slot.source > 0 && slot.source < numModSources) ? sources[static_cast<size_t> (slot.source)] : 0.0f;

        // "exp" is a signed square: gentle near zero, and a bipolar source keeps its sign.
        if (slot.curve == static_cast<int> (ModCurve::exp))
            s = s * std::abs (s);

        if (slot.destination <= 0 || slot.destination >= numModDestinations)
            continue;

        const auto destination = static_cast<ModDest> (slot.destination);
        auto& value = results.values[static_cast<size_t> (slot.destination)];

        if (destination == ModDest::amp)
        {
            // A positive amount fades the level in with the source, a negative one out;
            // |amount| is how much of the level the source controls.
            const float depth = std::abs (slot.amount);
            value *= (1.0f - depth) + depth * (slot.amount >= 0.0f ? s : 1.0f - s);
        }
        else
        {
            value += scaleFor (destination) * (slot.amount * s);
        }
    }

    return results;
}

} // namespace vestrel
