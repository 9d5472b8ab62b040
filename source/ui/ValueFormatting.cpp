#include "ui/ValueFormatting.h"

#include "engine/SilenceFloors.h"

#include <cmath>
#include <limits>
#include <optional>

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

namespace
{
// How a parameter's value reads, chosen from its ID alone. formatParameterValue
// writes a value this way and readTypedValue reads typed text back by the same
// choice, so the two can't drift apart.
enum class ValueKind
{
    none,
    cutoff,        // hertz, kilohertz from 1 kHz
    lfoRate,       // hertz with two decimals
    tempo,         // a plain number of beats per minute
    subLevel,      // decibels, silent further down than the other levels
    level,         // decibels
    envAmount,     // semitones with a sign
    cents,         // cents
    detuneHz,      // hertz with one decimal
    degrees,       // a phase
    time,          // seconds, milliseconds below one
    percent,       // a 0..1 proportion as percent
    plain,         // two decimals, no unit
    signedPercent, // a -1..1 amount as percent
};

// The order matters where two tests could match one ID: the first decides.
ValueKind kindOf (const juce::String& id)
{
    if (id == "filterCutoff")
        return ValueKind::cutoff;

    if (id == "lfo1Rate")
        return ValueKind::lfoRate;

    if (id == "lfoSyncBpm")
        return ValueKind::tempo;

    if (id == "subLevel")
        return ValueKind::subLevel;

    if (isOneOf (id, { "drive", "driveGain", "outputGain", "osc1Level", "osc2Level", "noiseLevel" }))
        return ValueKind::level;

    if (id == "filterEnvAmount")
        return ValueKind::envAmount;

    if (id == "osc2Detune")
        return ValueKind::cents;

    if (id == "osc2DetuneHz")
        return ValueKind::detuneHz;

    if (isOneOf (id, { "osc2PhaseOffset", "lfo1Phase" }))
        return ValueKind::degrees;

    if (id.endsWith ("Attack") || id.endsWith ("Decay") || id.endsWith ("Release"))
        return ValueKind::time;

    if (id.endsWith ("Sustain") || isOneOf (id, { "lfo1Depth", "osc1DcwDepth", "osc2DcwDepth", "subDcwDepth" }))
        return ValueKind::percent;

    if (id == "filterReso")
        return ValueKind::plain;

    if (isOneOf (id, { "oscDrift", "osc1PulseWidth", "osc2PulseWidth", "velToDrive", "velToFilterEnv" }))
        return ValueKind::percent;

    if (id == "glideTime")
        return ValueKind::time;

    if (id == "noiseRouting")
        return ValueKind::percent;

    if (id.startsWith ("mod") && id.endsWith ("Amount"))
        return ValueKind::signedPercent;

    return ValueKind::none;
}

//==============================================================================
// A unit a player may type, and how many of the parameter's own units one of it is.
struct TypedUnit
{
    const char* name; // lower case
    double ownUnits;
};

constexpr TypedUnit hertzUnits[] = { { "hz", 1.0 }, { "khz", 1000.0 }, { "k", 1000.0 } };
constexpr TypedUnit secondUnits[] = { { "s", 1.0 }, { "sec", 1.0 }, { "ms", 0.001 } };
constexpr TypedUnit decibelUnits[] = { { "db", 1.0 } };
constexpr TypedUnit proportionUnits[] = { { "%", 0.01 } };
constexpr TypedUnit centUnits[] = { { "ct", 1.0 }, { "\xc2\xa2", 1.0 }, { "cent", 1.0 }, { "cents", 1.0 }, { "st", 100.0 } };
constexpr TypedUnit semitoneUnits[] = { { "st", 1.0 }, { "ct", 0.01 }, { "\xc2\xa2", 0.01 }, { "cent", 0.01 }, { "cents", 0.01 } };
constexpr TypedUnit degreeUnits[] = { { "\xc2\xb0", 1.0 }, { "deg", 1.0 } };
constexpr TypedUnit tempoUnits[] = { { "bpm", 1.0 } };

// How many of the parameter's own units the typed unit is; nothing for a unit this
// kind of value isn't measured in (or none at all).
std::optional<double> ownUnitsPer (ValueKind kind, const juce::String& unit)
{
    const auto find = [&unit] (const auto& units) -> std::optional<double>
    {
        for (const auto& u : units)
            if (unit == juce::String::fromUTF8 (u.name))
                return u.ownUnits;

        return std::nullopt;
    };

    switch (kind)
    {
        case ValueKind::cutoff:
        case ValueKind::lfoRate:
        case ValueKind::detuneHz:
            return find (hertzUnits);
        case ValueKind::time:
            return find (secondUnits);
        case ValueKind::subLevel:
        case ValueKind::level:
            return find (decibelUnits);
        case ValueKind::percent:
        case ValueKind::signedPercent:
            return find (proportionUnits);
        case ValueKind::cents:
            return find (centUnits);
        case ValueKind::envAmount:
            return find (semitoneUnits);
        case ValueKind::degrees:
            return find (degreeUnits);
        case ValueKind::tempo:
            return find (tempoUnits);
        case ValueKind::plain:
        case ValueKind::none:
        default:
            return std::nullopt;
    }
}

// A number at the start of a text and the unit after it: an optional sign (the
// hyphen, the minus sign or a plus), digits with an optional point and exponent, or
// infinity as "∞" or "inf"; then whatever follows, trimmed and in lower case.
struct NumberAndUnit
{
    bool hasNumber = false;
    double number = 0.0;
    juce::String unit;
};

NumberAndUnit splitNumberAndUnit (const juce::String& text)
{
    const auto trimmed = text.trim();
    NumberAndUnit result;
    int i = 0;
    const auto length = trimmed.length();
    const auto at = [&trimmed, length] (int index) { return index < length ? trimmed[index] : juce::juce_wchar (0); };
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    double sign = 1.0;

    if (at (i) == '-' || at (i) == 0x2212 || at (i) == '+')
        sign = at (i++) == '+' ? 1.0 : -1.0;

    const auto unitFrom = [&trimmed] (int index) { return trimmed.substring (index).trim().toLowerCase(); };

    if (at (i) == 0x221e || trimmed.substring (i, i + 3).equalsIgnoreCase ("inf"))
    {
        const auto rest = trimmed.substring (i);
        const auto skipped = at (i) == 0x221e ? 1 : rest.startsWithIgnoreCase ("infinity") ? 8 : 3;
        result.hasNumber = true;
        result.number = sign * std::numeric_limits<double>::infinity();
        result.unit = unitFrom (i + skipped);
        return result;
    }

    const auto start = i;
    int digits = 0;

    for (; isDigit (at (i)); ++i)
        ++digits;

    if (at (i) == '.')
        for (++i; isDigit (at (i)); ++i)
            ++digits;

    if (digits == 0)
        return {};

    // An exponent only counts when digits follow it: "2e" is two of unit "e".
    if (at (i) == 'e' || at (i) == 'E')
    {
        auto j = i + 1;

        if (at (j) == '+' || at (j) == '-')
            ++j;

        if (isDigit (at (j)))
            for (i = j; isDigit (at (i)); ++i) {}
    }

    result.hasNumber = true;
    result.number = sign * trimmed.substring (start, i).getDoubleValue();
    result.unit = unitFrom (i);
    return result;
}
} // namespace

juce::String formatParameterValue (const juce::String& parameterID, double value)
{
    switch (kindOf (parameterID))
    {
        case ValueKind::cutoff:
            return formatFrequency (value);

        // The LFO rarely runs above a few hertz, so it keeps hertz with two decimals throughout.
        case ValueKind::lfoRate:
            return decimals (value, 2) + " Hz";

        case ValueKind::tempo:
            return plainNumber (value);

        // A level reads "−∞" only where the engine silences it; the sub sounds further down.
        case ValueKind::subLevel:
            return formatLevel (value, subSilenceFloorDb);

        case ValueKind::level:
            return formatDecibels (value);

        // The envelope moves the cutoff by semitones, both ways around zero, so it
        // always shows its sign.
        case ValueKind::envAmount:
            return (value < 0.0 ? minusSign() + decimals (std::abs (value), 1) : "+" + decimals (value, 1)) + " st";

        case ValueKind::cents:
            return formatCents (value);

        case ValueKind::detuneHz:
            return signedDecimals (value, 1) + " Hz";

        case ValueKind::degrees:
            return formatDegrees (value);

        case ValueKind::time:
            return formatTime (value);

        case ValueKind::percent:
            return formatPercent (value);

        case ValueKind::plain:
            return formatPlainValue (value);

        case ValueKind::signedPercent:
            return formatSignedPercent (value);

        case ValueKind::none:
        default:
            return {};
    }
}

std::optional<double> readTypedValue (const juce::String& parameterID, const juce::String& typed,
                                      const juce::String& shown, juce::Range<double> range)
{
    const auto clamped = [range] (double value) { return juce::jlimit (range.getStart(), range.getEnd(), value); };
    const auto within = [range] (double value) { return value >= range.getStart() && value <= range.getEnd(); };
    const auto kind = kindOf (parameterID);
    const auto read = splitNumberAndUnit (typed);

    // Text that holds no number is no value at all: a slip of the keyboard or a
    // pasted word must not throw the value to 0.
    if (! read.hasNumber)
        return std::nullopt;

    if (const auto perUnit = ownUnitsPer (kind, read.unit))
        return clamped (read.number * *perUnit);

    // A bare number (or one with a unit this value isn't measured in) is in the unit
    // the value was shown in: "300" next to "800 ms" is 300 ms.
    const auto inShownUnit = read.number * ownUnitsPer (kind, splitNumberAndUnit (shown).unit).value_or (1.0);

    // A number the shown unit can't hold but the parameter's own unit can keeps the
    // meaning it has always had: "4500" next to "20.00 kHz" is 4500 Hz.
    if (! within (inShownUnit) && within (read.number))
        return read.number;

    return clamped (inShownUnit);
}
} // namespace vestrel::ui
