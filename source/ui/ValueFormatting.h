#pragma once

#include <juce_core/juce_core.h>

// Short value texts for the value chips: each parameter's value, in the
// parameter's own units, written with the unit a player reads it in. Negative
// values carry the typographic minus sign (U+2212), not a hyphen, except where a
// whole number is written as it stands.
namespace vestrel::ui
{
// The display text of a parameter's value, the unit chosen from the ID alone.
// Empty for an ID it doesn't know (choices, switches, anything else), so the
// caller can fall back to the parameter's own text.
juce::String formatParameterValue (const juce::String& parameterID, double value);

// The number an inline editor opens with: the value rounded as formatParameterValue
// shows it, written in the parameter's own unit as a plain number with an ASCII
// minus, so it reads back as itself ("4500" for 4.50 kHz, "0.20" for 20%, "0.250"
// for 250 ms). Empty for an ID formatParameterValue doesn't know.
juce::String formatEditableValue (const juce::String& parameterID, double value);

// Below 1 kHz whole hertz ("440 Hz"), from there kilohertz with two decimals ("2.50 kHz").
juce::String formatFrequency (double hertz);
// One decimal; anything at or below the engine's silence floor (−90 dB) reads "−∞ dB".
juce::String formatDecibels (double decibels);
// The same for a level the engine silences at or below `silentAtOrBelow` dB.
juce::String formatLevel (double decibels, double silentAtOrBelow);
// Below a second whole milliseconds ("5 ms"), from there seconds with two decimals.
juce::String formatTime (double seconds);
// A 0..1 amount as whole percent ("80%").
juce::String formatPercent (double proportion);
// A −1..1 amount as whole percent; negatives with the minus sign, positives unsigned.
juce::String formatSignedPercent (double proportion);
// Detune in cents with one decimal ("12.5 ¢").
juce::String formatCents (double cents);
// A phase in degrees, as many digits as it needs ("−45.5°").
juce::String formatDegrees (double degrees);
// The bare value with two decimals.
juce::String formatPlainValue (double value);
} // namespace vestrel::ui
