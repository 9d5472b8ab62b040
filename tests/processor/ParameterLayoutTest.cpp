/*
 * Checks that the processor shows a host its parameters in a fixed order, with fixed IDs, names,
 * parameter classes, ranges, skews and defaults. A table of Expected rows is built by small helper
 * functions. The first test walks the processor's parameter list side by side with that table, so
 * a row's position must match the parameter's host index. The other tests check the skews that
 * makeTimeRange computes, how switches and choices handle a host's write and what listeners hear
 * of it, and the order of the choice vocabularies.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/ParameterVocabularies.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <map>
#include <vector>

namespace
{
// Says which JUCE parameter class a row must cast to and which extra checks the layout test runs
// for it.
enum class Kind { choice, floating, boolean };

// One expected parameter; for a choice, start and end are the first and last index and
// defaultValue is an index.
struct Expected
{
    std::string id;
    std::string name; // UTF-8
    Kind kind;
    float start = 0, end = 0, defaultValue = 0;
    float midTravel = 0; // value at normalised 0.5; 0 for "linear, check the midpoint arithmetically"
    // Set only for choices; the referenced list must outlive the row, since only the pointer is
    // kept.
    const juce::StringArray* choices = nullptr;
};

// The range runs from 0 to one less than the list size: octaveChoices has five entries, so end is
// 4, and the default 2 picks "0".
Expected choice (std::string id, std::string name, const juce::StringArray& list, int defaultIndex)
{
    return { id, name, Kind::choice, 0.0f, static_cast<float> (list.size() - 1), static_cast<float> (defaultIndex), 0.0f, &list };
}
// Mid-travel is the arithmetic mean, so osc1Level from -60 to 6 is expected to read -27 at
// normalised 0.5.
Expected linear (std::string id, std::string name, float start, float end, float defaultValue)
{
    return { id, name, Kind::floating, start, end, defaultValue, 0.5f * (start + end) };
}
// mid is the value expected at normalised 0.5; for the cutoff, 632.456 is sqrt (20 * 20000).
Expected skewed (std::string id, std::string name, float start, float end, float defaultValue, float mid)
{
    return { id, name, Kind::floating, start, end, defaultValue, mid };
}
// A switch counts as a range from 0 to 1, with its default stored as 1 or 0.
Expected boolean (std::string id, std::string name, bool defaultValue)
{
    return { id, name, Kind::boolean, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, 0.0f };
}

// The geometric mean of the envelope time range, sqrt (0.001 * 4) = 0.0632456 seconds, expected at
// mid-travel.
constexpr float envelopeMid = 0.0632456f;

// Appends attack, decay, sustain and release in that order, since host order matters; the prefix
// "amp" gives the IDs "ampAttack" and so on and the names "amp attack" and so on.
void addEnvelope (std::vector<Expected>& rows, const char* prefix, const char* names, float a, float d, float s, float r)
{
    const std::string id (prefix), name (names);
    rows.push_back (skewed (id + "Attack", name + " attack", 0.001f, 4.0f, a, envelopeMid));
    rows.push_back (skewed (id + "Decay", name + " decay", 0.001f, 4.0f, d, envelopeMid));
    rows.push_back (linear (id + "Sustain", name + " sustain", 0.0f, 1.0f, s));
    rows.push_back (skewed (id + "Release", name + " release", 0.001f, 4.0f, r, envelopeMid));
}

// Position in the returned vector is the host index, so a row inserted or moved here must match
// the processor's layout exactly.
std::vector<Expected> expectedLayout()
{
    using namespace vestrel;
    std::vector<Expected> rows;
    rows.push_back (choice ("osc1Wave", "osc 1 wave", waveformChoices, 0));
    rows.push_back (linear ("osc1DcwDepth", "osc 1 dcw", 0, 1, 0));
    addEnvelope (rows, "osc1Dcw", "osc 1 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    rows.push_back (linear ("osc1Level", "osc 1 level", -60, 6, 0));
    rows.push_back (linear ("osc1PulseWidth", "osc 1 pw", 0.05f, 0.95f, 0.5f));
    rows.push_back (boolean ("syncOsc1", "osc 1 sync", false));
    rows.push_back (choice ("osc2Wave", "osc 2 wave", waveformChoices, 0));
    rows.push_back (linear ("osc2DcwDepth", "osc 2 dcw", 0, 1, 0));
    addEnvelope (rows, "osc2Dcw", "osc 2 dcw", 0.005f, 0.5f, 0.8f, 0.3f);
    rows.push_back (linear ("osc2Level", "osc 2 level", -60, 6, -60));
    rows.push_back (linear ("osc2Detune", "osc 2 detune", -100, 100, 0));
    rows.push_back (linear ("osc2DetuneHz", "osc 2 detune hz", -20, 20, 0));
    rows.push_back (choice ("detuneMode", "detune mode", detuneModeChoices, 0));
    rows.push_back (linear ("osc2PhaseOffset", "osc 2 phase", -180, 180, 0));
    rows.push_back (linear ("osc2PulseWidth", "osc 2 pw", 0.05f, 0.95f, 0.5f));
    rows.push_back (boolean ("syncOsc2", "osc 2 sync", false));
    rows.push_back (linear ("oscDrift", "drift", 0, 1, 0));
    rows.push_back (choice ("subMode", "sub mode", subModeChoices, 0));
    rows.push_back (choice ("subWave", "sub wave", waveformChoices, 0));
    rows.push_back (linear ("subDcwDepth", "sub dcw", 0, 1, 0));
    rows.push_back (linear ("subLevel", "sub", -120, 0, -90));
    rows.push_back (choice ("subRouting", "sub routing", subRoutingChoices, 0));
    rows.push_back (linear ("noiseLevel", "noise level", -90, 0, -90));
    rows.push_back (choice ("noiseColour", "noise colour", noiseColourChoices, 0));
    rows.push_back (linear ("noiseRouting", "noise routing", 0, 1, 0));
    rows.push_back (choice ("mode", "mode", oscMixChoices, 0));
    rows.push_back (boolean ("driveEnabled", "drive enabled", true));
    rows.push_back (linear ("drive", "drive", 0, 24, 0));
    // The name is given as UTF-8 bytes, and the literal is split so that the hex escape ends
    // before "d", which is itself a hex digit.
    rows.push_back (linear ("velToDrive", "vel\xe2\x86\x92" "drive", 0, 1, 0));
    rows.push_back (linear ("driveGain", "drive makeup", -12, 24, 0));
    rows.push_back (boolean ("driveAutoMakeup", "auto makeup", false));
    rows.push_back (choice ("driveMode", "drive mode", driveModeChoices, 0));
    rows.push_back (choice ("drivePosition", "drive position", drivePositionChoices, 0));
    rows.push_back (boolean ("filterEnabled", "filter enabled", true));
    rows.push_back (skewed ("filterCutoff", "cutoff", 20, 20000, 20000, 632.456f));
    rows.push_back (linear ("filterReso", "resonance", 0, 1, 0));
    rows.push_back (linear ("filterEnvAmount", "env amount", -48, 48, 0));
    // Split for the same reason, since "f" is also a hex digit.
    rows.push_back (linear ("velToFilterEnv", "vel\xe2\x86\x92" "filter", 0, 1, 0));
    rows.push_back (choice ("filterModel", "filter model", filterModelChoices, 0));
    addEnvelope (rows, "filter", "filter", 0.005f, 0.5f, 0.6f, 0.3f);
    addEnvelope (rows, "amp", "amp", 0.005f, 0.1f, 1.0f, 0.2f);
    // With skew 0.4, mid-travel is 2 * 0.5^(1 / 0.4) = 0.353553 seconds.
    rows.push_back (skewed ("glideTime", "glide", 0, 2, 0, 0.353553f));
    rows.push_back (boolean ("legato", "legato", false));
    rows.push_back (choice ("phaseMode", "phase", phaseModeChoices, 2));
    rows.push_back (choice ("stereoMode", "stereo", stereoModeChoices, 1));
    rows.push_back (choice ("octave", "octave", octaveChoices, 2));
    rows.push_back (linear ("outputGain", "output", -60, 6, -6));
    // The geometric mean of 0.05 and 20 is exactly 1 Hz.
    rows.push_back (skewed ("lfo1Rate", "lfo 1 rate", 0.05f, 20, 1, 1.0f));
    rows.push_back (linear ("lfo1Depth", "lfo 1 depth", 0, 1, 0));
    rows.push_back (choice ("lfo1Shape", "lfo 1 shape", lfoShapeChoices, 0));
    rows.push_back (choice ("lfo1Sync", "lfo 1 sync", lfoSyncChoices, 0));
    rows.push_back (linear ("lfoSyncBpm", "sync bpm", 40, 240, 120));
    rows.push_back (linear ("lfo1Phase", "lfo 1 phase", -180, 180, 0));
    rows.push_back (choice ("lfo1Retrig", "lfo 1 retrig", lfoRetrigChoices, 0));

    // Each row holds ID and name pairs for a slot's source, destination, amount and curve, in host
    // order.
    static const char* slotIds[4][8] = {
        { "mod1Source", "mod 1 src", "mod1Dest", "mod 1 dst", "mod1Amount", "mod 1 amt", "matrix1Curve", "mod 1 curve" },
        { "mod2Source", "mod 2 src", "mod2Dest", "mod 2 dst", "mod2Amount", "mod 2 amt", "matrix2Curve", "mod 2 curve" },
        { "mod3Source", "mod 3 src", "mod3Dest", "mod 3 dst", "mod3Amount", "mod 3 amt", "matrix3Curve", "mod 3 curve" },
        { "mod4Source", "mod 4 src", "mod4Dest", "mod 4 dst", "mod4Amount", "mod 4 amt", "matrix4Curve", "mod 4 curve" },
    };
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto* s = slotIds[slot];
        // Only slot 1 has non-off defaults: source index 1 and destination index 3, with amount
        // 0.5.
        rows.push_back (choice (s[0], s[1], modSourceChoices, slot == 0 ? 1 : 0));
        rows.push_back (choice (s[2], s[3], modDestChoices, slot == 0 ? 3 : 0));
        rows.push_back (linear (s[4], s[5], -1, 1, slot == 0 ? 0.5f : 0.0f));
        rows.push_back (choice (s[6], s[7], modCurveChoices, 0));
    }
    return rows;
}
} // namespace

TEST (ParameterLayout, HostOrderIdsNamesKindsRangesAndDefaults)
{
    VestrelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedLayout();

    // Both sizes are asserted before the loop, so indexing parameters by the table's positions
    // stays in range.
    ASSERT_EQ (expected.size(), 82u);
    ASSERT_EQ (parameters.size(), 82);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE ("position " + std::to_string (i + 1) + " " + row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        // A length of 100 exceeds every name, so the whole name is compared; the expected text is
        // decoded from UTF-8 so that the byte-escaped names match.
        EXPECT_EQ (ranged->getName (100), juce::String::fromUTF8 (row.name.c_str()));
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), juce::String());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);

        // The tree stores values in their own range: a fresh processor holds the defaults.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id.c_str())->load(), row.defaultValue, 1.0e-6f);

        switch (row.kind)
        {
            case Kind::choice:
            {
                auto* choiceParameter = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choiceParameter, nullptr);
                EXPECT_EQ (choiceParameter->choices, *row.choices);
                // A fresh processor must already sit on the default index.
                EXPECT_EQ (choiceParameter->getIndex(), static_cast<int> (row.defaultValue));
                break;
            }
            case Kind::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case Kind::floating:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                // An interval of 0 means the range is continuous, with no snapping.
                EXPECT_EQ (range.interval, 0.0f);
                // The absolute term keeps a tolerance when mid-travel is 0, as for the mod amounts
                // from -1 to 1.
                EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.midTravel, std::abs (row.midTravel) * 1.0e-5f + 1.0e-6f);
                break;
        }
    }
}

// A skew s puts the geometric mean at mid-travel when s = log 0.5 / log ((mean - start) / (end -
// start)): for 20 to 20000, (632.456 - 20) / 19980 = 0.03065 gives 0.198894. A range starting at 0
// has no geometric mean, and 0.4 is expected there.
TEST (ParameterLayout, SkewsPutTheGeometricMeanAtMidTravel)
{
    struct Case { float start, end, skew; };
    const Case cases[] = { { 20.0f, 20000.0f, 0.198894f }, { 0.05f, 20.0f, 0.227670f },
                           { 0.001f, 4.0f, 0.166513f }, { 0.0f, 2.0f, 0.4f } };

    for (const auto& c : cases)
        EXPECT_NEAR (vestrel::makeTimeRange (c.start, c.end).skew, c.skew, 1.0e-5f) << c.start << ".." << c.end;
}

// What a host hears through the processor's listeners (the VST3 wrapper is one), in order.
struct HostView final : juce::AudioProcessorListener
{
    // Records each change in call order, so a test can compare the whole sequence.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        heard.emplace_back (index, newValue);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> heard;
};

// A switch is on or off and a choice on one of its steps, whatever a host writes:
// each reads back the step it took, stores that and shows its text. The listeners
// hear the host's own write (the wrapper sends nothing back from inside it) and
// nothing after it, however long the message loop runs: the step is never sent to
// the host as an edit of the plug-in's own, which a host recording automation would
// take for one.
TEST (ParameterLayout, SwitchesAndChoicesHoldTheStepAWriteTookAndSendNothingBack)
{
    // Includes values between steps, exact step boundaries, and values outside 0..1 (1.7 and
    // -0.2), so both snapping and clamping are covered.
    const float written[] = { 0.103f, 0.6f, 0.4999f, 0.5f, 1.0f, 0.0f, 0.35f, 0.9f, 1.7f, -0.2f };

    VestrelAudioProcessor processor;
    HostView host;
    processor.addListener (&host);
    int stepped = 0, switches = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Continuous parameters keep any written value, so only stepped ones are checked.
        if (! ranged->isDiscrete())
            continue;

        ++stepped;
        switches += ranged->isBoolean() ? 1 : 0;

        for (const float value : written)
        {
            SCOPED_TRACE (ranged->paramID + " written " + juce::String (value));
            // step is the value the write should snap to, and held is that step converted back to
            // normalised form, which getValue must return.
            const auto step = ranged->convertFrom0to1 (value);
            const auto held = ranged->convertTo0to1 (step);

            host.heard.clear();
            ranged->setValueNotifyingHost (value);

            EXPECT_EQ (ranged->getValue(), held);
            EXPECT_EQ (processor.apvts.getRawParameterValue (ranged->paramID)->load(), step);
            // The text shown for the held value must match the text of the raw write, so the
            // display agrees with what the host sent.
            EXPECT_EQ (ranged->getText (ranged->getValue(), 100), ranged->getText (value, 100));
            // Exactly one notification, and it carries the host's raw value rather than the
            // snapped one, so nothing echoes back as an edit.
            EXPECT_EQ (host.heard, (std::vector<std::pair<int, float>> { { ranged->getParameterIndex(), value } }));
        }
    }

    // There are 35 stepped parameters: 17 single choices plus 12 mod-slot choices, with the 6
    // switches making up the rest.
    EXPECT_EQ (stepped, 35);
    EXPECT_EQ (switches, 6);

    host.heard.clear();
    // Lets the message loop run so that any deferred notification would be delivered before the
    // check below.
    vestrel::testing::settle (200);
    EXPECT_TRUE (host.heard.empty()) << host.heard.size() << " values sent after the writes";

    processor.removeListener (&host);
}

// Each string lists one vocabulary's entries separated by spaces; an underscore stands for a space
// inside an entry, so "mod_wheel" becomes "mod wheel".
TEST (ParameterVocabularies, ListsKeepTheirStoredOrder)
{
    using namespace vestrel;
    const std::pair<const juce::StringArray*, const char*> lists[] = {
        { &waveformChoices, "saw square pulse sinepulse halfsine ressaw restriangle restrapezoid pwm" },
        { &oscMixChoices, "mix ring" },
        { &phaseModeChoices, "free first per" },
        { &subModeChoices, "sine pd" },
        { &detuneModeChoices, "cents hz" },
        { &stereoModeChoices, "wide mono" },
        { &octaveChoices, "-2 -1 0 +1 +2" },
        { &driveModeChoices, "soft diode fold" },
        { &filterModelChoices, "ladder diode state phase" },
        { &noiseColourChoices, "white pink brown" },
        { &drivePositionChoices, "pre_filter post_filter" },
        { &subRoutingChoices, "pre_drive post_filter" },
        { &lfoShapeChoices, "sine tri sqr s&h" },
        { &lfoSyncChoices, "free sync" },
        { &lfoRetrigChoices, "free retrig" },
        { &modCurveChoices, "lin exp" },
        { &modSourceChoices, "off velocity key mod_wheel aftertouch lfo_1 dcw_env_osc_1 dcw_env_osc_2" },
        { &modDestChoices, "off cutoff drive amp osc1_dcw osc2_dcw sub_level pitch osc1_level osc2_level "
                           "osc2_detune osc2_detune_hz osc2_phase sub_dcw resonance filter_env drift lfo1_rate "
                           "lfo1_depth output noise_level osc1_pw osc2_pw" },
    };

    for (const auto& [list, words] : lists)
    {
        // No quote characters are given, so entries such as "s&h" and "+1" split only on spaces.
        auto expected = juce::StringArray::fromTokens (words, " ", "");
        for (auto& entry : expected)
            entry = entry.replaceCharacter ('_', ' ');
        EXPECT_EQ (*list, expected) << words;
    }

    // These counts must match the list sizes, or the index-based code that uses them would run
    // past the lists or fall short of them.
    EXPECT_EQ (waveformChoices.size(), numWaveforms);
    EXPECT_EQ (modSourceChoices.size(), numModSources);
    EXPECT_EQ (modDestChoices.size(), numModDestinations);
}
