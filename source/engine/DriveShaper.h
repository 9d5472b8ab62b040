#pragma once

namespace vestrel
{
// The drive's transfer curves as plain functions of (input, amount), so the
// editor's drive display draws exactly what the engine plays. `amount` is the
// linear drive gain; none of these applies the engine's pass-through at unity.

// tanh saturation scaled back by the gain, so small signals keep their level.
float softTransfer (float x, float amount) noexcept;

// An uneven diode pair solved by two Newton steps: it bends quiet signals
// around zero lopsidedly (even harmonics) and passes loud ones at about 0.9.
float diodeTransfer (float x, float amount) noexcept;

// sin(g x) wavefolding with first-order anti-derivative anti-aliasing, so high
// drive stays clean; it needs the input of the sample before.
float foldTransfer (float x, float previousInput, float amount) noexcept;

// The waveshaper of one channel: three modes (`DriveMode`), with an equal-power
// crossfade when the mode changes.
struct DriveShaper
{
    int mode = 0;
    int previousMode = 0;
    float amount = 1.0f;
    float previousInput = 0.0f;
    int fadeLength = 1;
    int fadeRemaining = 0;

    // Sets the crossfade length in samples and forgets the signal's history.
    void prepare (int newFadeLength) noexcept;

    // A new mode fades in over fadeLength samples while the old one fades out;
    // the same mode again changes nothing.
    void setMode (int newMode) noexcept;

    // Jumps to a mode with no crossfade, as at a note-on.
    void snapMode (int newMode) noexcept;

    // Forgets the signal's history and ends any crossfade; mode and amount stay.
    void clearState() noexcept;

    // One mode's transfer at the current amount and previous input; changes nothing.
    float shapeSample (int modeToShape, float x) const noexcept;

    // One sample through the current mode, crossfading while a mode change runs.
    float process (float x) noexcept;
};
} // namespace vestrel
