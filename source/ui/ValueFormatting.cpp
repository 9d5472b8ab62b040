#include "ui/ValueFormatting.h"

#include "engine/SilenceFloors.h"

#include <cmath>

namespace vestrel::ui
{
namespace
{
// From here up a frequency reads in kilohertz.
constexpr double kilohertzThreshold = 1000.0;
// Times shorter than a second read in milliseconds.
constexpr double millisecondsThreshold = 1.0;

// Built on demand rather than as static strings, so a caller running during static
// initialisation can't see them unconstructed.
juce::String minusSign() { return juce::String::charToString (0x2212); }
juce::String infinitySign() { return juce::String::charToString (0x221e); }
juce::String centSign() { return juce::String::charToString (0x00a2); }
juce::String degreeSign() { return juce::String::charToString (0x00b0); }

// Fixed-point text with exactly this many digits after the point.
juce::String decimals (double value, int places)
{
    return juce::String (value, places);
}

// Rounded to the nearest whole number, exact halves to the even neighbour.
juce::String integer (double value)
{
    return juce::String (juce::roundToInt (value));
}

// A negative value as the minus sign in front of its magnitude.
juce::String signedDecimals (double value, int places)
{
    return value < 0.0 ? minusSign() + decimals (std::abs (value), places) : decimals (value, places);
}

// The default text of a double: up to six significant digits, no trailing zeros.
juce::String plainNumber (double value)
{
    return juce::String (value);
}

// Fixed-point text of the value rounded as the display rounds it (to whole units of
// 1/scale, halves to the even neighbour), with `places` digits after the point; a
// value that rounds to zero has no sign.
juce::String roundedText (double value, double scale, int places)
{
    const auto units = juce::roundToInt (value * scale);
    return juce::String (units == 0 ? 0.0 : units / scale, places);
}

bool isOneOf (const juce::String& id, std::initializer_list<const char*> candidates)
{
    for (auto* candidate : candidates)
        if (id == candidate)
            return true;

    return false;
}
} // namespace

juce::String formatFrequency (double hertz)
{
    if (std::abs (hertz) < kilohertzThreshold)
        return integer (hertz) + " Hz";

    return decimals (hertz / 1000.0, 2) + " kHz";
}

juce::String formatDecibels (double decibels)
{
    return formatLevel (decibels, silenceFloorDb);
}

juce::String formatLevel (double decibels, double silentAtOrBelow)
{
    if (decibels <= silentAtOrBelow)
        return minusSign() + infinitySign() + " dB";

    return signedDecimals (decibels, 1) + " dB";
}

juce::String formatTime (double seconds)
{
    if (seconds < millisecondsThreshold)
        return integer (seconds * 1000.0) + " ms";

    return decimals (seconds, 2) + " s";
}

juce::String formatPercent (double proportion)
{
    return integer (proportion * 100.0) + "%";
}

juce::String formatSignedPercent (double proportion)
{
    const auto percent = juce::roundToInt (proportion * 100.0);

    if (percent >= 0)
        return juce::String (percent) + "%";

    return minusSign() + juce::String (std::abs (percent)) + "%";
}

juce::String formatCents (double cents)
{
    return signedDecimals (cents, 1) + " " + centSign();
}

juce::String formatDegrees (double degrees)
{
    if (degrees < 0.0)
        return minusSign() + plainNumber (std::abs (degrees)) + degreeSign();

    return plainNumber (degrees) + degreeSign();
}

juce::String formatPlainValue (double value)
{
    return decimals (value, 2);
}

juce::String formatParameterValue (const juce::String& parameterID, double value)
{
    const auto& id = parameterID;

    // The order matters where two tests could match one ID: the first decides.
    if (id == "filterCutoff")
        return formatFrequency (value);

    // The LFO rarely runs above a few hertz, so it keeps hertz with two decimals throughout.
    if (id == "lfo1Rate")
        return decimals (value, 2) + " Hz";

    if (id == "lfoSyncBpm")
        return plainNumber (value);

    // A level reads "−∞" only where the engine silences it; the sub sounds further down.
    if (id == "subLevel")
        return formatLevel (value, subSilenceFloorDb);

    if (isOneOf (id, { "drive", "driveGain", "outputGain", "osc1Level", "osc2Level", "noiseLevel" }))
        return formatDecibels (value);

    // The envelope moves the cutoff by semitones, both ways around zero, so it
    // always shows its sign.
    if (id == "filterEnvAmount")
        return (value < 0.0 ? minusSign() + decimals (std::abs (value), 1) : "+" + decimals (value, 1)) + " st";

    if (id == "osc2Detune")
        return formatCents (value);

    if (id == "osc2DetuneHz")
        return signedDecimals (value, 1) + " Hz";

    if (isOneOf (id, { "osc2PhaseOffset", "lfo1Phase" }))
        return formatDegrees (value);

    if (id.endsWith ("Attack") || id.endsWith ("Decay") || id.endsWith ("Release"))
        return formatTime (value);

    if (id.endsWith ("Sustain") || isOneOf (id, { "lfo1Depth", "osc1DcwDepth", "osc2DcwDepth", "subDcwDepth" }))
        return formatPercent (value);

    if (id == "filterReso")
        return formatPlainValue (value);

    if (isOneOf (id, { "oscDrift", "osc1PulseWidth", "osc2PulseWidth", "velToDrive", "velToFilterEnv" }))
        return formatPercent (value);

    if (id == "glideTime")
        return formatTime (value);

    if (id == "noiseRouting")
        return formatPercent (value);

    if (id.startsWith ("mod") && id.endsWith ("Amount"))
        return formatSignedPercent (value);

    return {};
}

juce::String formatEditableValue (const juce::String& parameterID, double value)
{
    const auto& id = parameterID;

    // Each rule keeps the precision of the matching display rule above, in the
    // display's order; percentages and milliseconds turn back into 0..1 and seconds.
    const auto hundredths = [] (double x) { return roundedText (x, 100.0, 2); };
    const auto tenths = [] (double x) { return roundedText (x, 10.0, 1); };
    const auto time = [hundredths] (double seconds)
    {
        // Whole milliseconds below a second, hundredths of a second from there.
        return seconds < millisecondsThreshold ? roundedText (seconds, 1000.0, 3) : hundredths (seconds);
    };

    // Whole hertz below 1 kHz, tens of hertz (hundredths of a kilohertz) from there.
    if (id == "filterCutoff")
        return roundedText (value, std::abs (value) < kilohertzThreshold ? 1.0 : 0.1, 0);

    if (id == "lfo1Rate")
        return hundredths (value);

    if (id == "lfoSyncBpm" || isOneOf (id, { "osc2PhaseOffset", "lfo1Phase" }))
        return plainNumber (value);

    if (isOneOf (id, { "drive", "driveGain", "outputGain", "osc1Level", "osc2Level", "subLevel", "noiseLevel",
                       "filterEnvAmount", "osc2Detune", "osc2DetuneHz" }))
        return tenths (value);

    if (id.endsWith ("Attack") || id.endsWith ("Decay") || id.endsWith ("Release") || id == "glideTime")
        return time (value);

    if (id.endsWith ("Sustain")
        || isOneOf (id, { "lfo1Depth", "osc1DcwDepth", "osc2DcwDepth", "subDcwDepth", "filterReso", "oscDrift",
                          "osc1PulseWidth", "osc2PulseWidth", "velToDrive", "velToFilterEnv", "noiseRouting" })
        || (id.startsWith ("mod") && id.endsWith ("Amount")))
        return hundredths (value);

    return {};
}
} // namespace vestrel::ui
