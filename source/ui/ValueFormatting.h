#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Short value texts for the value chips: each parameter's value, in the
// parameter's own units, written with the unit a player reads it in, and the
// reading of what a player types back into a value. Negative values carry the
// typographic minus sign (U+2212), not a hyphen, except where a whole number is
// written as it stands.
namespace vestrel::ui
{
// The display text of a parameter's value, the unit chosen from the ID alone.
// Empty for an ID it doesn't know (choices, switches, anything else), so the
// caller can fall back to the parameter's own text.
juce::String formatParameterValue (const juce::String& parameterID, double value);

// A value typed into an inline editor, in the parameter's own units and clamped to
// `range`. An editor opens with the value as the control shows it (`shown`, such as
// "800 ms"); typed text may carry the units people write after a value: ms and s;
// Hz, kHz and k; %; dB; st; ct and ¢; ° and deg; bpm; in any case, with or without a
// space. A number without one is in the unit `shown` is in ("300" after "800 ms"
// is 300 ms), unless that reading lies outside the range and the parameter's own
// unit doesn't ("4500" after "20.00 kHz" is 4500 Hz). The minus sign U+2212 reads
// as a hyphen and "−∞" or "-inf" as the bottom of the range. Text that starts with
// no number ("abc", "nan", nothing at all) gives no value: the edit changes nothing.
std::optional<double> readTypedValue (const juce::String& parameterID, const juce::String& typed,
                                      const juce::String& shown, juce::Range<double> range);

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
// A −1..1 amount (signed: it goes either way) as whole percent; negatives with the
// minus sign, positives unsigned ("35%", "−35%").
juce::String formatSignedPercent (double proportion);
// Detune in cents with one decimal ("12.5 ¢").
juce::String formatCents (double cents);
// A phase in degrees, as many digits as it needs ("−45.5°").
juce::String formatDegrees (double degrees);
// The bare value with two decimals.
juce::String formatPlainValue (double value);
} // namespace vestrel::ui
