/*
 * Defines the choice texts declared in the header. A choice parameter's stored index selects an
 * entry, so each list matches its enum in ChoiceIndices.h entry for entry.
 */
#include "processor/ParameterVocabularies.h"

namespace vestrel
{
// Nine entries, matching numWaveforms. Osc 1, osc 2 and the sub all use this list.
const juce::StringArray waveformChoices { "saw", "square", "pulse", "sinepulse", "halfsine",
                                          "ressaw", "restriangle", "restrapezoid", "pwm" };
const juce::StringArray oscMixChoices { "mix", "ring" };
const juce::StringArray phaseModeChoices { "free", "first", "per" };
const juce::StringArray subModeChoices { "sine", "pd" };
const juce::StringArray detuneModeChoices { "cents", "hz" };
const juce::StringArray stereoModeChoices { "wide", "mono" };
// These are display texts only: index 2, whose text is "0", is OctaveShift::none, the default.
const juce::StringArray octaveChoices { "-2", "-1", "0", "+1", "+2" };
const juce::StringArray driveModeChoices { "soft", "diode", "fold" };
const juce::StringArray filterModelChoices { "ladder", "diode", "state", "phase" };
const juce::StringArray noiseColourChoices { "white", "pink", "brown" };
const juce::StringArray drivePositionChoices { "pre filter", "post filter" };
const juce::StringArray subRoutingChoices { "pre drive", "post filter" };
const juce::StringArray lfoShapeChoices { "sine", "tri", "sqr", "s&h" };
const juce::StringArray lfoSyncChoices { "free", "sync" };
const juce::StringArray lfoRetrigChoices { "free", "retrig" };
const juce::StringArray modCurveChoices { "lin", "exp" };

const juce::StringArray modSourceChoices { "off", "velocity", "key", "mod wheel", "aftertouch",
                                           "lfo 1", "dcw env osc 1", "dcw env osc 2" };

// 23 entries, matching numModDestinations; modSourceChoices above has 8, matching numModSources.
const juce::StringArray modDestChoices {
    "off",        "cutoff",         "drive",       "amp",        "osc1 dcw",   "osc2 dcw",
    "sub level",  "pitch",          "osc1 level",  "osc2 level", "osc2 detune", "osc2 detune hz",
    "osc2 phase", "sub dcw",        "resonance",   "filter env", "drift",      "lfo1 rate",
    "lfo1 depth", "output",         "noise level", "osc1 pw",    "osc2 pw"
};
} // namespace vestrel
