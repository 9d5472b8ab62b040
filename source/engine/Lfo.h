#pragma once

#include "Random48.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vestrel
{
// One row of the tempo-sync table: the name shown to the user and the length of
// one LFO cycle in beats (quarter notes).
struct LfoSyncDivision
{
    const char* label;
    float beats;
};

// Slowest to fastest. When sync is on, the rate knob's position picks a row, so
// the order is what the knob sweeps through.
inline constexpr std::array<LfoSyncDivision, 10> lfoSyncDivisions { {
    { "1/1", 4.0f },
    { "1/2", 2.0f },
    { "1/3", 4.0f / 3.0f },
    { "1/4", 1.0f },
    { "1/6", 2.0f / 3.0f },
    { "1/8", 0.5f },
    { "1/12", 1.0f / 3.0f },
    { "1/16", 0.25f },
    { "1/24", 1.0f / 6.0f },
    { "1/32", 0.125f },
} };

// Row picked by a normalised rate-knob position: the knob's travel is cut into ten
// equal steps, the middle of the travel (0.5) landing on "1/8". Positions outside
// 0..1 (and NaN) pick the nearest end row.
int syncDivisionIndex (float normalised) noexcept;

// Cycle length in beats of the row picked by a normalised rate-knob position.
float syncDivisionBeats (float normalised) noexcept;

// The modulation LFO: sine, triangle, square or sample-and-hold, free-running in
// hertz or locked to the tempo in note divisions. It advances one step per
// control step at the host rate; the engine scales its output by the depth.
struct Lfo
{
    double sampleRate = 44100.0;
    float inverseSampleRate = 1.0f / 44100.0f;
    float phase = 0.0f;            // turns, [0, 1)
    float increment = 0.0f;        // turns per host sample
    float freeRate = 1.0f;         // Hz when not synced
    float bpm = 120.0f;            // tempo used when synced
    float phaseOffset = 0.0f;      // turns, -0.5..0.5
    float sampleHold = 0.0f;       // held value of the "s&h" shape, -1..1
    int shape = 0;                 // LfoShape
    float beats = 0.5f;            // cycle length in beats when synced
    bool synced = false;
    uint64_t random = 0xC0FFEE;    // sample-and-hold generator state

    // Free rates the LFO can run at: slow enough for a sweep over many minutes,
    // fast enough to reach into audible roughness.
    static constexpr float minimumFreeRate = 0.001f;
    static constexpr float maximumFreeRate = 200.0f;

    // Sync lengths it accepts: a 1/128 note up to four bars.
    static constexpr float minimumBeats = 1.0f / 32.0f;
    static constexpr float maximumBeats = 16.0f;

    // Tempo used when the host gives none.
    static constexpr float defaultBpm = 120.0f;

    // Seed of the sample-and-hold generator after prepare, so a session plays
    // back the same sequence of held values every time.
    static constexpr uint64_t sampleHoldSeed = 0x10F010F;

    // Degrees to radians, then radians to turns (1/2pi), as two single-precision steps.
    static constexpr float radiansPerDegree = 0.017453292f;
    static constexpr float turnsPerRadian = 0.15915494f;
    static constexpr float twoPi = 6.2831853f;

    // Sets the host rate, restarts at phase 0 with no held value, reseeds the
    // sample-and-hold generator and recomputes the step from the current settings.
    void prepare (double newSampleRate) noexcept;

    // Takes the LFO settings. rateHz is the (possibly modulated) free rate;
    // divisionNormalised is the unmodulated rate knob's 0..1 position, which picks
    // the sync division, so modulation moves the free rate only. rawShape is the
    // shape choice as stored (clamped here); switching to "s&h" draws a new value.
    void configure (float rateHz, float divisionNormalised, int rawShape, bool isSynced, float phaseDegrees) noexcept;

    // New tempo; a synced LFO follows it at once. A tempo that isn't above 0
    // (no host tempo), or isn't finite, counts as 120 BPM.
    void setTempo (float newBpm) noexcept;

    // The tempo the LFO runs at when given `bpm` (see setTempo).
    static float usableTempo (float bpm) noexcept { return std::isfinite (bpm) && bpm > 0.0f ? bpm : defaultBpm; }

    // The LFO's output at phase p (turns, 0..1) of a shape: a sine, a triangle that
    // rises from its trough, a square that starts high; sample-and-hold (3) is the
    // held value. The LFO preview draws the same shapes.
    static float shapeValue (int shape, float p, float held) noexcept
    {
        switch (shape)
        {
            case 0: return std::sin (twoPi * p);
            case 1: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
            case 2: return p < 0.5f ? 1.0f : -1.0f;
            case 3: return held;
            default: return 0.0f;
        }
    }

    // Restarts the cycle at `position` turns (wrapped into 0..1). The held value
    // is cleared, and drawn anew when the shape is "s&h".
    void resetPhase (float position) noexcept;

    // The value at the current phase (plus the offset), then one step on. The
    // sample-and-hold value changes only when the running phase wraps, never
    // because of the offset.
    float nextValue() noexcept
    {
        const float shifted = phase + phaseOffset;
        const float p = shifted - std::floor (shifted);

        const float value = shapeValue (shape, p, sampleHold);

        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            if (shape == 3)
                drawSampleHold();
        }
        return value;
    }

private:
    void updateIncrement() noexcept;
    void drawSampleHold() noexcept { sampleHold = nextBipolarRandom (random); }
};
} // namespace vestrel
