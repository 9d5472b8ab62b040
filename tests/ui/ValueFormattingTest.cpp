#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/ValueFormatting.h"

namespace
{
using vestrel::ui::formatParameterValue;

// Expected texts are written with "-" for the minus sign, "~" for infinity, "$" for
// the cent sign and "@" for the degree sign, then translated here, so every table
// row stays readable while the comparison runs against the real code points.
juce::String text (const char* pattern)
{
    juce::String result;

    for (auto* c = pattern; *c != 0; ++c)
    {
        switch (*c)
        {
            case '-': result << juce::String::charToString (0x2212); break;
            case '~': result << juce::String::charToString (0x221e); break;
            case '$': result << juce::String::charToString (0x00a2); break;
            case '@': result << juce::String::charToString (0x00b0); break;
            default:  result << juce::String::charToString (static_cast<juce::juce_wchar> (*c)); break;
        }
    }

    return result;
}

struct Case
{
    const char* id;
    double value;
    const char* expected; // in the notation of text()
};

// One or more rows per rule, in the order the rules are tried.
const Case formattingCases[] = {
    // Cutoff: whole hertz below 1 kHz (rounded before the threshold is looked at), then kilohertz.
    { "filterCutoff", 440.0, "440 Hz" },
    { "filterCutoff", 999.6, "1000 Hz" },
    { "filterCutoff", 1000.0, "1.00 kHz" },
    { "filterCutoff", 2500.0, "2.50 kHz" },
    { "filterCutoff", 20000.0, "20.00 kHz" },
    { "filterCutoff", 20.0, "20 Hz" },
    // Exact halves go to the even neighbour.
    { "filterCutoff", 440.5, "440 Hz" },
    { "filterCutoff", 441.5, "442 Hz" },
    // LFO rate: hertz with two decimals everywhere.
    { "lfo1Rate", 1.0, "1.00 Hz" },
    { "lfo1Rate", 0.05, "0.05 Hz" },
    { "lfo1Rate", 20.0, "20.00 Hz" },
    // Tempo: the plain number.
    { "lfoSyncBpm", 120.0, "120" },
    { "lfoSyncBpm", 97.25, "97.25" },
    { "lfoSyncBpm", 97.5, "97.5" },
    // Levels in decibels, minus sign, no plus; "-~" exactly where the engine silences
    // the level: at or below -90 dB, and at or below -110 dB for the sub, which the
    // engine still sounds further down.
    { "subLevel", -90.0, "-90.0 dB" },
    { "subLevel", -109.96, "-110.0 dB" },
    { "subLevel", -110.0, "-~ dB" },
    { "subLevel", -120.0, "-~ dB" },
    { "noiseLevel", -89.96, "-90.0 dB" },
    { "noiseLevel", -90.0, "-~ dB" },
    { "osc2Level", -60.0, "-60.0 dB" },
    { "outputGain", -60.0, "-60.0 dB" },
    { "outputGain", -6.0, "-6.0 dB" },
    { "osc1Level", 0.0, "0.0 dB" },
    { "osc1Level", 6.0, "6.0 dB" },
    { "driveGain", -12.0, "-12.0 dB" },
    { "drive", 24.0, "24.0 dB" },
    // Envelope amount: semitones of cutoff, always with a sign.
    { "filterEnvAmount", 0.0, "+0.0 st" },
    { "filterEnvAmount", 12.0, "+12.0 st" },
    { "filterEnvAmount", -12.0, "-12.0 st" },
    { "filterEnvAmount", 44.0, "+44.0 st" },
    // Detune.
    { "osc2Detune", 12.5, "12.5 $" },
    { "osc2Detune", -3.0, "-3.0 $" },
    { "osc2Detune", 0.0, "0.0 $" },
    { "osc2DetuneHz", -20.0, "-20.0 Hz" },
    { "osc2DetuneHz", 1.25, "1.2 Hz" },
    // Phases.
    { "osc2PhaseOffset", 90.0, "90@" },
    { "osc2PhaseOffset", -45.5, "-45.5@" },
    { "lfo1Phase", -180.0, "-180@" },
    { "lfo1Phase", 0.0, "0@" },
    // Envelope times by suffix.
    { "ampAttack", 0.005, "5 ms" },
    { "filterDecay", 1.0, "1.00 s" },
    { "osc1DcwRelease", 0.9996, "1000 ms" },
    { "osc2DcwAttack", 1.5, "1.50 s" },
    { "ampRelease", 4.0, "4.00 s" },
    // Sustains and depths as whole percent.
    { "ampSustain", 1.0, "100%" },
    { "filterSustain", 0.6, "60%" },
    { "osc1DcwSustain", 0.8, "80%" },
    { "lfo1Depth", 0.005, "0%" },
    { "osc1DcwDepth", 0.125, "12%" },
    { "osc2DcwDepth", 0.375, "38%" },
    { "subDcwDepth", 1.0, "100%" },
    // Resonance: two decimals, no unit.
    { "filterReso", 0.5, "0.50" },
    { "filterReso", 0.0, "0.00" },
    // Proportions.
    { "oscDrift", 0.25, "25%" },
    { "osc1PulseWidth", 0.05, "5%" },
    { "osc2PulseWidth", 0.95, "95%" },
    { "velToDrive", 1.0, "100%" },
    { "velToFilterEnv", 0.5, "50%" },
    // Glide time.
    { "glideTime", 0.0, "0 ms" },
    { "glideTime", 2.0, "2.00 s" },
    // Noise split.
    { "noiseRouting", 0.5, "50%" },
    // Modulation amounts: signed percent with the minus sign, no plus.
    { "mod1Amount", 0.5, "50%" },
    { "mod2Amount", -0.25, "-25%" },
    { "mod3Amount", -1.0, "-100%" },
    { "mod4Amount", 0.0, "0%" },
    { "mod4Amount", -0.004, "0%" },
    // Everything outside the table has no text.
    { "octave", 1.0, "" },
    { "legato", 1.0, "" },
    { "mod1Source", 1.0, "" },
    { "matrix1Curve", 1.0, "" },
    { "osc1Wave", 3.0, "" },
    { "FilterCutoff", 440.0, "" },
    { "filtercutoff", 440.0, "" },
    { "", 0.0, "" },
};

TEST (ValueFormatting, EveryRuleWritesItsUnitAndSign)
{
    for (const auto& c : formattingCases)
        EXPECT_EQ (formatParameterValue (c.id, c.value), text (c.expected)) << c.id << " at " << c.value;
}

TEST (ValueFormatting, TextsUseTheTypographicSignsAsUtf8)
{
    // The bytes a chip hands to the font: U+2212 U+221E, U+00A2, U+00B0.
    EXPECT_EQ (formatParameterValue ("subLevel", -110.0).toStdString(), "\xe2\x88\x92\xe2\x88\x9e dB");
    EXPECT_EQ (formatParameterValue ("osc2Level", -60.0).toStdString(), "\xe2\x88\x92" "60.0 dB");
    EXPECT_EQ (formatParameterValue ("osc2Detune", 12.5).toStdString(), "12.5 \xc2\xa2");
    EXPECT_EQ (formatParameterValue ("lfo1Phase", 90.0).toStdString(), "90\xc2\xb0");
    EXPECT_FALSE (formatParameterValue ("mod3Amount", -1.0).containsChar ('-'));
}

TEST (ValueFormatting, UnitFormatsFollowTheirOwnRules)
{
    using namespace vestrel::ui;
    EXPECT_EQ (formatFrequency (-440.0), "-440 Hz"); // whole numbers keep the ASCII hyphen
    EXPECT_EQ (formatFrequency (-1500.0), "-1.50 kHz");
    EXPECT_EQ (formatDecibels (-0.04), text ("-0.0 dB"));
    EXPECT_EQ (formatTime (0.0025), "2 ms");
    EXPECT_EQ (formatPercent (0.8), "80%");
    EXPECT_EQ (formatSignedPercent (0.375), "38%");
    EXPECT_EQ (formatSignedPercent (-0.375), text ("-38%"));
    EXPECT_EQ (formatCents (-0.25), text ("-0.2 $"));
    EXPECT_EQ (formatDegrees (97.25), text ("97.25@"));
    EXPECT_EQ (formatPlainValue (12.0), "12.00");
    EXPECT_EQ (formatPlainValue (-1.0), "-1.00");
}

TEST (ValueFormatting, EveryFloatParameterHasATextAndNoSwitchOrChoiceDoes)
{
    VestrelAudioProcessor processor;
    int floats = 0, others = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& id = ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();

        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
        {
            ++floats;

            for (auto value : { range.start, range.end, range.convertFrom0to1 (ranged->getDefaultValue()) })
                EXPECT_FALSE (formatParameterValue (id, value).isEmpty()) << id << " at " << value;
        }
        else
        {
            ++others;
            EXPECT_TRUE (formatParameterValue (id, range.start).isEmpty()) << id;
            EXPECT_TRUE (formatParameterValue (id, range.end).isEmpty()) << id;
        }
    }

    EXPECT_EQ (floats + others, 82);
    EXPECT_EQ (floats, 47);
}

TEST (ValueFormatting, TheShownTextOfEveryFloatReadsBackAsTheSameText)
{
    // Whatever a chip shows, its inline editor opens with that text; read back and
    // shown again, it gives exactly that text: the editor is as precise as the chip.
    VestrelAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto& id = ranged->getParameterID();
        const auto& range = ranged->getNormalisableRange();

        for (int step = 0; step <= 200; ++step)
        {
            const double value = ranged->convertFrom0to1 (static_cast<float> (step) / 200.0f);
            const auto shown = formatParameterValue (id, value);
            const auto read = vestrel::ui::readTypedValue (id, shown, shown, { range.start, range.end });
            ASSERT_TRUE (read.has_value()) << id << " at " << value << " shows " << shown;
            EXPECT_EQ (formatParameterValue (id, *read), shown) << id << " at " << value << " reads back as " << *read;
        }
    }
}
} // namespace
