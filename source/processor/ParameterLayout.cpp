/*
 * Builds the synth's parameter set: createParameterLayout appends each parameter in turn, and that
 * call order is the host order, 82 parameters in all, as numParameters states. Small helpers give
 * every ID the same version and build linear ranges. Choice lists come from ParameterVocabularies,
 * so defaults written as enum casts index those lists. Switches are SwitchParameter, which reads
 * back the snapped value, and time-like ranges come from makeTimeRange.
 */
#include "processor/ParameterLayout.h"

#include "processor/ParameterVocabularies.h"

#include <cmath>

namespace vestrel
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The version hint that every ParameterID here carries; all parameters share it.
constexpr int parameterVersion = 1;

// An interval of 0 leaves the range continuous, and a skew of 1 maps knob travel to value
// linearly.
juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end, 0.0f, 1.0f };
}

void addFloat (Layout& layout, const char* id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                             name, range, defaultValue));
}

void addFloat (Layout& layout, const char* id, const juce::String& name, float start, float end,
               float defaultValue)
{
    addFloat (layout, id, name, linearRange (start, end), defaultValue);
}

void addChoice (Layout& layout, const char* id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion },
                                                              name, choices, defaultIndex));
}

// An on/off switch. A host may write any value between 0 and 1 to it; the switch
// is then on (from 0.5) or off, as a choice holds its nearest step, and that is the
// value the plug-in reads back: the tree, the saved state, a reloaded project. The
// framework's switch would read back what was written while the state saved the
// snapped value. The host is never sent the snapped value: it keeps what it wrote,
// whose text is the step's, and a host recording automation would take such a
// report for an edit of its own.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    // Reports the snapped step instead of the stored number: a host write of 0.6 makes get() true
    // and reads back 1, while a write of 0.3 reads back 0.
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

void addBool (Layout& layout, const char* id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<SwitchParameter> (juce::ParameterID { id, parameterVersion }, name, defaultValue));
}

// Adds one matrix slot's four parameters: source, destination, amount (-1..1) and curve. Slot 1
// defaults to velocity into amp at 0.5; the other slots start off, with amount 0. Slot 2's IDs,
// for example, are mod2Source, mod2Dest, mod2Amount and matrix2Curve.
void addMatrixSlot (Layout& layout, int slot)
{
    const auto number = juce::String (slot);
    const bool first = slot == 1;

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "mod" + number + "Source", parameterVersion }, "mod " + number + " src",
        modSourceChoices, first ? static_cast<int> (ModSource::velocity) : 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "mod" + number + "Dest", parameterVersion }, "mod " + number + " dst",
        modDestChoices, first ? static_cast<int> (ModDest::amp) : 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "mod" + number + "Amount", parameterVersion }, "mod " + number + " amt",
        linearRange (-1.0f, 1.0f), first ? 0.5f : 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "matrix" + number + "Curve", parameterVersion }, "mod " + number + " curve",
        modCurveChoices, 0));
}
} // namespace

juce::NormalisableRange<float> makeTimeRange (float start, float end)
{
    float skew = 0.4f;

    // Both ends must be positive. With a start of 0 the log's argument below is 0 and the skew
    // would come out 0, so such ranges (glide, 0..2) keep 0.4.
    if (start > 0.0f && end > 0.0f)
    {
        const auto geometricMean = std::sqrt (start * end);
        // JUCE maps a value v to ((v - start) / (end - start))^skew, so this skew sends the
        // geometric mean to 0.5. For 20..20000 the mean is about 632, its proportion about 0.0307,
        // and the skew about 0.199.
        skew = std::log (0.5f) / std::log ((geometricMean - start) / (end - start));
    }

    return { start, end, 0.0f, skew };
}

juce::NormalisableRange<float> makeEnvelopeTimeRange()
{
    // The skew comes out near 0.167, so mid-travel is about 0.063 s, the geometric mean of 0.001
    // and 4.
    return makeTimeRange (0.001f, 4.0f);
}

void addEnvelopeParameters (Layout& layout, const juce::String& idPrefix, const juce::String& namePrefix,
                            float attack, float decay, float sustain, float release)
{
    // IDs and names are the prefix plus a suffix: "amp" gives ampAttack and "amp attack". The
    // calls below append in attack, decay, sustain, release order.
    const auto add = [&] (const char* suffix, const char* nameSuffix, juce::NormalisableRange<float> range,
                          float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { idPrefix + suffix, parameterVersion }, namePrefix + nameSuffix, range,
            defaultValue));
    };

    add ("Attack", " attack", makeEnvelopeTimeRange(), attack);
    add ("Decay", " decay", makeEnvelopeTimeRange(), decay);
    // Sustain is a level, not a time, so it stays linear over 0..1.
    add ("Sustain", " sustain", linearRange (0.0f, 1.0f), sustain);
    add ("Release", " release", makeEnvelopeTimeRange(), release);
}

// The call order below is the host order, so inserting a parameter moves the position of every
// later one.
Layout createParameterLayout()
{
    Layout layout;

    // Oscillator 1
    addChoice (layout, "osc1Wave", "osc 1 wave", waveformChoices, 0);
    addFloat (layout, "osc1DcwDepth", "osc 1 dcw", 0.0f, 1.0f, 0.0f);
    addEnvelopeParameters (layout, "osc1Dcw", "osc 1 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    addFloat (layout, "osc1Level", "osc 1 level", -60.0f, 6.0f, 0.0f);
    addFloat (layout, "osc1PulseWidth", "osc 1 pw", 0.05f, 0.95f, 0.5f);
    addBool (layout, "syncOsc1", "osc 1 sync", false);

    // Oscillator 2
    addChoice (layout, "osc2Wave", "osc 2 wave", waveformChoices, 0);
    addFloat (layout, "osc2DcwDepth", "osc 2 dcw", 0.0f, 1.0f, 0.0f);
    addEnvelopeParameters (layout, "osc2Dcw", "osc 2 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    // Osc 2 starts at its range's floor, -60, while osc 1 starts at 0.
    addFloat (layout, "osc2Level", "osc 2 level", -60.0f, 6.0f, -60.0f);
    addFloat (layout, "osc2Detune", "osc 2 detune", -100.0f, 100.0f, 0.0f);
    addFloat (layout, "osc2DetuneHz", "osc 2 detune hz", -20.0f, 20.0f, 0.0f);
    addChoice (layout, "detuneMode", "detune mode", detuneModeChoices, 0);
    addFloat (layout, "osc2PhaseOffset", "osc 2 phase", -180.0f, 180.0f, 0.0f);
    addFloat (layout, "osc2PulseWidth", "osc 2 pw", 0.05f, 0.95f, 0.5f);
    addBool (layout, "syncOsc2", "osc 2 sync", false);

    // Drift, sub oscillator, noise and oscillator mix
    addFloat (layout, "oscDrift", "drift", 0.0f, 1.0f, 0.0f);
    addChoice (layout, "subMode", "sub mode", subModeChoices, 0);
    addChoice (layout, "subWave", "sub wave", waveformChoices, 0);
    addFloat (layout, "subDcwDepth", "sub dcw", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "subLevel", "sub", -120.0f, 0.0f, -90.0f);
    addChoice (layout, "subRouting", "sub routing", subRoutingChoices, 0);
    addFloat (layout, "noiseLevel", "noise level", -90.0f, 0.0f, -90.0f);
    addChoice (layout, "noiseColour", "noise colour", noiseColourChoices, 0);
    addFloat (layout, "noiseRouting", "noise routing", 0.0f, 1.0f, 0.0f);
    addChoice (layout, "mode", "mode", oscMixChoices, 0);

    // Drive
    addBool (layout, "driveEnabled", "drive enabled", true);
    addFloat (layout, "drive", "drive", 0.0f, 24.0f, 0.0f);
    // The name is given as UTF-8 bytes. The literal is split because "\x92drive" would run the hex
    // escape on into the "d", which is a hex digit.
    addFloat (layout, "velToDrive", juce::String::fromUTF8 ("vel\xe2\x86\x92" "drive"), 0.0f, 1.0f, 0.0f);
    addFloat (layout, "driveGain", "drive makeup", -12.0f, 24.0f, 0.0f);
    addBool (layout, "driveAutoMakeup", "auto makeup", false);
    addChoice (layout, "driveMode", "drive mode", driveModeChoices, 0);
    addChoice (layout, "drivePosition", "drive position", drivePositionChoices, 0);

    // Filter
    addBool (layout, "filterEnabled", "filter enabled", true);
    // A default at the top of the range leaves the filter fully open.
    addFloat (layout, "filterCutoff", "cutoff", makeTimeRange (20.0f, 20000.0f), 20000.0f);
    addFloat (layout, "filterReso", "resonance", 0.0f, 1.0f, 0.0f);
    addFloat (layout, "filterEnvAmount", "env amount", -48.0f, 48.0f, 0.0f);
    addFloat (layout, "velToFilterEnv", juce::String::fromUTF8 ("vel\xe2\x86\x92" "filter"), 0.0f, 1.0f, 0.0f);
    addChoice (layout, "filterModel", "filter model", filterModelChoices, 0);
    addEnvelopeParameters (layout, "filter", "filter", 0.005f, 0.5f, 0.6f, 0.3f);

    // Amplitude envelope, performance and output
    addEnvelopeParameters (layout, "amp", "amp", 0.005f, 0.1f, 1.0f, 0.2f);
    // The range starts at 0, so makeTimeRange falls back to a skew of 0.4; the default sits at the
    // bottom.
    addFloat (layout, "glideTime", "glide", makeTimeRange (0.0f, 2.0f), 0.0f);
    addBool (layout, "legato", "legato", false);
    // Enum casts keep these defaults in step with the choice lists: per, mono, and the octave at
    // index 2, whose text is "0".
    addChoice (layout, "phaseMode", "phase", phaseModeChoices, static_cast<int> (PhaseMode::per));
    addChoice (layout, "stereoMode", "stereo", stereoModeChoices, static_cast<int> (StereoMode::mono));
    addChoice (layout, "octave", "octave", octaveChoices, static_cast<int> (OctaveShift::none));
    addFloat (layout, "outputGain", "output", -60.0f, 6.0f, -6.0f);

    // LFO
    addFloat (layout, "lfo1Rate", "lfo 1 rate", makeTimeRange (0.05f, 20.0f), 1.0f);
    addFloat (layout, "lfo1Depth", "lfo 1 depth", 0.0f, 1.0f, 0.0f);
    addChoice (layout, "lfo1Shape", "lfo 1 shape", lfoShapeChoices, 0);
    addChoice (layout, "lfo1Sync", "lfo 1 sync", lfoSyncChoices, 0);
    // This is the same 40..240 span to which the header's fallback tempo is clamped.
    addFloat (layout, "lfoSyncBpm", "sync bpm", 40.0f, 240.0f, 120.0f);
    addFloat (layout, "lfo1Phase", "lfo 1 phase", -180.0f, 180.0f, 0.0f);
    addChoice (layout, "lfo1Retrig", "lfo 1 retrig", lfoRetrigChoices, 0);

    // Four slots add 16 parameters, which come last in host order.
    for (int slot = 1; slot <= 4; ++slot)
        addMatrixSlot (layout, slot);

    return layout;
}
} // namespace vestrel
