#pragma once

namespace vestrel
{
// The shapes' constants, shared by the transfer functions below and the
// engine's vector kernels.
namespace drive
{
// Amounts up to this (the float just above 1 by eight steps) are 0 dB of drive:
// the shaper then leaves the signal untouched in every mode.
constexpr float unityDriveLimit = 1.000001f;

// The diode pair: the input is halved into the diode equation
// y + 0.1 (e^(y/0.026) - 0.7 e^(-y/0.026)) = t, whose weaker reverse branch (0.7)
// makes the curve lopsided. 38.461536 is 1/0.026 and 3.8461537 is 0.1/0.026,
// the slope of the diode term. The exponent stays within ±30 so that loud
// inputs can't overflow it.
constexpr float diodeInputScale = 0.5f;
constexpr float diodeThermalReciprocal = 38.461536f;
constexpr float diodeExponentLimit = 30.0f;
constexpr float diodeReverseRatio = 0.7f;
constexpr float diodeCurrentScale = 0.1f;
constexpr float diodeSlopeScale = 3.8461537f;
constexpr float diodeOutputScale = 2.0f;
constexpr float diodeOutputLevel = 0.9f;

// The fold's sine runs six times faster than the drive gain grows, so the full
// 24 dB folds the wave over many times; 0.7 keeps its peaks below full scale.
constexpr float foldGainSlope = 6.0f;
constexpr float foldLevel = 0.7f;
// Below this step between samples the anti-derivative difference quotient
// loses its precision, so the plain sine is used.
constexpr float foldFlatStep = 0.0001f;
} // namespace drive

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
