/*
 * Checks the modulation-matrix model and its parameter helpers against a real processor's
 * parameter tree. The fixture owns a fresh processor per test, or per case where a loop calls
 * make_unique again. It sets slots up by writing their parameters directly, before any recorder
 * exists, so that setup never shows in the recorded events. SlotRecorder then listens to the
 * sixteen slot parameters and records each gesture edge and write in order. A test compares that
 * list against oneGestureEach to prove exactly which parameters were written, each in its own
 * gesture. The last three tests check the tables that map parameter IDs to destinations, drag keys
 * to sources, and sources to their names.
 */
#include <gtest/gtest.h>

#include "processor/ParameterVocabularies.h"
#include "processor/PluginProcessor.h"
#include "ui/matrix/ModulationModel.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
namespace matrix = vestrel::ui::matrix;
using vestrel::ModDest;
using vestrel::ModSource;

// The model functions take plain int indices, so the enum values are converted once here. The same
// constants serve as arguments and as the choice indices the tests expect to read back.
constexpr int cutoff = static_cast<int> (ModDest::cutoff);
constexpr int resonance = static_cast<int> (ModDest::resonance);
constexpr int drift = static_cast<int> (ModDest::drift);
constexpr int amp = static_cast<int> (ModDest::amp);
constexpr int lfo1 = static_cast<int> (ModSource::lfo1);
constexpr int velocity = static_cast<int> (ModSource::velocity);
constexpr int key = static_cast<int> (ModSource::key);

// Writes down, in order, every gesture edge and value change of the sixteen slot
// parameters, as "begin mod2Source", "set mod2Source", "end mod2Source".
class SlotRecorder final : private juce::AudioProcessorParameter::Listener
{
public:
    // Watches the Source, Dest and Amount parameters and the Curve parameter of slots 1 to 4.
    // Because Curve is watched, any write to it would appear in events, and several tests rely on
    // that to prove the curve is left alone.
    explicit SlotRecorder (VestrelAudioProcessor& p) : processor (p)
    {
        for (int slot = 1; slot <= 4; ++slot)
            for (auto id : { "mod" + juce::String (slot) + "Source", "mod" + juce::String (slot) + "Dest",
                             "mod" + juce::String (slot) + "Amount", "matrix" + juce::String (slot) + "Curve" })
            {
                auto* parameter = processor.apvts.getParameter (id);
                parameter->addListener (this);
                watched.push_back (parameter);
            }
    }

    // Detaches from exactly the parameters it attached to. Each recorder is declared after the
    // processor is replaced and dies at the end of its scope, before the next replacement, so it
    // never outlives the processor it listens to.
    ~SlotRecorder() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    // A write made inside a gesture appears as three entries: begin, set, end.
    std::vector<std::string> events;

private:
    std::string idOf (int index) const
    {
        // The listener callbacks give only a position in the processor's parameter list. The ID is
        // read back through that list.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return parameter->getParameterID().toStdString();
    }

    // The new value is ignored: only which parameter was written, and in what order, matters.
    void parameterValueChanged (int index, float) override { events.push_back ("set " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    VestrelAudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> watched;
};

// The events of one gesture around one write for each parameter, in this order.
std::vector<std::string> oneGestureEach (std::initializer_list<const char*> ids)
{
    // For { "a", "b" } this gives begin a, set a, end a, begin b, set b, end b.
    std::vector<std::string> events;

    for (auto* id : ids)
        for (auto* step : { "begin ", "set ", "end " })
            events.push_back (step + std::string (id));

    return events;
}

class ModulationModel : public ::testing::Test
{
protected:
    // Puts a slot into a state without going through the model under test.
    void setSlot (int slot, int source, int dest, float amount)
    {
        // The choice parameters are assigned through the parameter's index operator and the amount
        // through setValueNotifyingHost, with no gesture around either. This is setup only.
        setIndex ("mod" + juce::String (slot) + "Source", source);
        setIndex ("mod" + juce::String (slot) + "Dest", dest);
        auto* amountParameter = tree().getParameter ("mod" + juce::String (slot) + "Amount");
        // The amount is given in real units and converted to its 0..1 position before it is
        // written.
        amountParameter->setValueNotifyingHost (amountParameter->convertTo0to1 (amount));
    }

    void setIndex (const juce::String& id, int index)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (tree().getParameter (id));
        *parameter = index;
    }

    int source (int slot) const { return index ("mod" + juce::String (slot) + "Source"); }
    int dest (int slot) const { return index ("mod" + juce::String (slot) + "Dest"); }
    int curve (int slot) const { return index ("matrix" + juce::String (slot) + "Curve"); }
    // Reads the tree's raw value, which is in real units, so it compares directly with amounts
    // passed to setSlot.
    float amount (int slot) const { return tree().getRawParameterValue ("mod" + juce::String (slot) + "Amount")->load(); }

    int index (const juce::String& id) const
    {
        return dynamic_cast<juce::AudioParameterChoice*> (tree().getParameter (id))->getIndex();
    }

    juce::AudioProcessorValueTreeState& tree() const { return processor->apvts; }

    // The slots of a fresh processor: 1 routes velocity to amp at 0.5, 2..4 are off on "off".
    std::unique_ptr<VestrelAudioProcessor> processor = std::make_unique<VestrelAudioProcessor>();
};

// Slot 1 of a fresh processor already routes velocity to amp, so the first free slot is 2. Source,
// Dest and Amount are each written in a separate gesture.
TEST_F (ModulationModel, RoutingToAFreshDestinationFillsTheFirstFreeSlotOneGesturePerWrite)
{
    // This is set before the recorder exists, so only a later write to the curve would show.
    setIndex ("matrix2Curve", 1); // must survive: the curve is never written
    SlotRecorder recorder (*processor);

    EXPECT_TRUE (matrix::assignSource (*processor, lfo1, cutoff));

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod2Source", "mod2Dest", "mod2Amount" }));
    EXPECT_EQ (source (2), lfo1);
    EXPECT_EQ (dest (2), cutoff);
    EXPECT_FLOAT_EQ (amount (2), matrix::startAmount);
    EXPECT_EQ (curve (2), 1);
    EXPECT_EQ (source (1), velocity); // slot 1 untouched
    EXPECT_EQ (dest (1), amp);
    EXPECT_FLOAT_EQ (amount (1), 0.5f);
    EXPECT_EQ (matrix::slotForDestination (*processor, cutoff), 2);
}

// Slot 3 already sits on cutoff, so only its source and its nil amount are written. Its Dest is
// not written, because it already matches. assignDroppedSource takes the tree rather than the
// processor.
TEST_F (ModulationModel, ASlotAlreadyRoutedToTheDestinationIsReusedBeforeAnEarlierFreeOne)
{
    setSlot (3, 0, cutoff, 0.0f); // routed to cutoff but off; slot 2 is free on "off"
    SlotRecorder recorder (*processor);

    EXPECT_TRUE (vestrel::ui::assignDroppedSource (tree(), key, cutoff));

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod3Source", "mod3Amount" }));
    EXPECT_EQ (source (3), key);
    EXPECT_FLOAT_EQ (amount (3), matrix::startAmount);
    EXPECT_EQ (source (2), 0);
    EXPECT_EQ (dest (2), 0);
}

// Amounts below 0.001 in size are treated as nil. Both 0.0004 and -0.0009 are replaced, while
// 0.001 stays. An audible amount such as -0.5 keeps its value and its sign, so only the Source is
// written.
TEST_F (ModulationModel, ReusingASlotTakesItOverAndKeepsAnAudibleAmountWithItsSign)
{
    struct Case
    {
        float before, after;
    };

    // Amounts strictly below 0.001 in size count as nothing and get the start amount.
    for (auto c : { Case { -0.5f, -0.5f }, Case { 0.0004f, matrix::startAmount }, Case { -0.0009f, matrix::startAmount },
                    Case { 0.0f, matrix::startAmount }, Case { 0.001f, 0.001f }, Case { 0.8f, 0.8f } })
    {
        // A new processor for each case, so no slot left by the previous case leaks into this one.
        processor = std::make_unique<VestrelAudioProcessor>();
        setSlot (2, velocity, resonance, c.before); // another source already on the destination
        // The stored value is read back rather than compared with c.before, because the trip
        // through the 0..1 position need not return the same float.
        const auto stored = amount (2);
        SlotRecorder recorder (*processor);

        EXPECT_TRUE (matrix::assignSource (*processor, lfo1, resonance));

        EXPECT_EQ (source (2), lfo1) << c.before;
        EXPECT_EQ (dest (2), resonance);
        const bool rewritten = c.after == matrix::startAmount;
        EXPECT_FLOAT_EQ (amount (2), rewritten ? matrix::startAmount : stored) << c.before;
        EXPECT_EQ (recorder.events, rewritten ? oneGestureEach ({ "mod2Source", "mod2Amount" }) : oneGestureEach ({ "mod2Source" }))
            << c.before;
        EXPECT_EQ (source (3), 0) << "a reused routing must not spill into another slot";
    }
}

// The second drop rewrites mod2Source even though it already holds lfo1, and the set event still
// fires. The amount, -0.6 and audible, is kept.
TEST_F (ModulationModel, DroppingTheSameSourceTwiceKeepsOneSlotAndTheAmountSetSinceThen)
{
    ASSERT_TRUE (matrix::assignSource (*processor, lfo1, drift));
    // This write happens before the recorder exists, so its gesture is not counted.
    vestrel::ui::setRealValue (tree(), "mod2Amount", -0.6f);
    SlotRecorder recorder (*processor);

    ASSERT_TRUE (matrix::assignSource (*processor, lfo1, drift));

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod2Source" }));
    EXPECT_EQ (source (2), lfo1);
    EXPECT_EQ (source (3), 0);
    EXPECT_FLOAT_EQ (amount (2), -0.6f);
}

// Only the first call finds a nil amount. The second now sees the start amount, slot 1 holds 0.5,
// and slot 5 is outside 1..4. All three write nothing.
TEST_F (ModulationModel, TheStartAmountIsWrittenOnlyOverANilAmount)
{
    setSlot (3, lfo1, drift, 0.0f);
    SlotRecorder recorder (*processor);

    matrix::setStartAmount (*processor, 3);
    matrix::setStartAmount (*processor, 3); // now audible: left alone
    matrix::setStartAmount (*processor, 1); // 0.5 already
    matrix::setStartAmount (*processor, 5); // no such slot

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod3Amount" }));
    EXPECT_FLOAT_EQ (amount (3), matrix::startAmount);
    EXPECT_FLOAT_EQ (amount (1), 0.5f);
}

// A routing is refused for a source or destination that is off, negative or past the end of its
// list. It is also refused when no slot is free or already on the destination.
TEST_F (ModulationModel, RefusedRoutingsWriteNothing)
{
    struct Case
    {
        int source, dest;
        bool fillSlots;
    };

    const Case cases[] = {
        { 0, cutoff, false },
        { lfo1, 0, false },
        { -1, cutoff, false },
        { lfo1, -3, false },
        { vestrel::numModSources, cutoff, false }, // past "dcw env osc 2"
        { lfo1, vestrel::numModDestinations, false }, // past "osc2 pw"
        { lfo1, cutoff, true }, // all four slots in use elsewhere
    };

    for (const auto& c : cases)
    {
        processor = std::make_unique<VestrelAudioProcessor>();

        // Slots 2 to 4 get the key source on other destinations, and slot 1 keeps velocity on amp.
        // No slot is free and none is on cutoff.
        if (c.fillSlots)
            for (int slot = 2; slot <= 4; ++slot)
                setSlot (slot, key, slot + 10, 0.0f);

        SlotRecorder recorder (*processor);
        // A refusal must return false and leave every slot parameter unwritten.
        EXPECT_FALSE (matrix::assignSource (*processor, c.source, c.dest)) << c.source << " -> " << c.dest;
        EXPECT_TRUE (recorder.events.empty()) << c.source << " -> " << c.dest;
    }
}

// Every slot on cutoff gets its source set to off and its amount to 0, and its Dest and Curve are
// left alone. Slot 4 is written even though it was already off, while slot 3 on resonance is
// untouched.
TEST_F (ModulationModel, ClearingADestinationTurnsOffEverySlotOnItButKeepsTheRouting)
{
    setSlot (2, lfo1, cutoff, 0.4f);
    setSlot (3, key, resonance, 0.6f);
    setSlot (4, 0, cutoff, 0.0f); // already off: rewritten all the same
    setIndex ("matrix2Curve", 1);
    SlotRecorder recorder (*processor);

    matrix::clearDestination (*processor, cutoff);

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod2Source", "mod2Amount", "mod4Source", "mod4Amount" }));
    for (int slot : { 2, 4 })
    {
        EXPECT_EQ (source (slot), 0);
        EXPECT_EQ (amount (slot), 0.0f);
        EXPECT_EQ (dest (slot), cutoff);
    }
    EXPECT_EQ (curve (2), 1);
    EXPECT_EQ (source (3), key);
    EXPECT_FLOAT_EQ (amount (3), 0.6f);
    // Once their sources are off the cleared slots are no longer found, so the destination reads
    // as unrouted and its text is empty.
    EXPECT_EQ (matrix::slotForDestination (*processor, cutoff), 0);
    EXPECT_TRUE (matrix::modulationText (*processor, cutoff).isEmpty());

    // The cleared slot comes back for the next routing to the same destination.
    EXPECT_TRUE (matrix::assignSource (*processor, velocity, cutoff));
    EXPECT_EQ (source (2), velocity);
    EXPECT_FLOAT_EQ (amount (2), matrix::startAmount);
    EXPECT_EQ (curve (2), 1);
}

TEST_F (ModulationModel, TheSlotOfADestinationIsTheFirstInUseOnIt)
{
    EXPECT_EQ (matrix::slotForDestination (*processor, amp), 1);
    EXPECT_EQ (matrix::slotForDestination (*processor, cutoff), 0);
    // Asking for destination 0 gives 0 even though slots 2 to 4 sit on it, because their sources
    // are off.
    EXPECT_EQ (matrix::slotForDestination (*processor, 0), 0); // slots 2..4 sit on "off" but are free

    setSlot (2, 0, cutoff, 0.3f);
    EXPECT_EQ (matrix::slotForDestination (*processor, cutoff), 0) << "a routed slot whose source is off is never found";

    setSlot (4, key, cutoff, 0.3f);
    setSlot (3, lfo1, cutoff, 0.3f);
    // Slots 3 and 4 are both routed with a source; the lower slot wins, even though slot 4 was set
    // first.
    EXPECT_EQ (matrix::slotForDestination (*processor, cutoff), 3);
}

TEST_F (ModulationModel, AmountsAreReadAndChangedThroughTheSlotOfTheDestination)
{
    // Only slot numbers 1 to 4 map to an amount parameter; 0, -1 and 5 give null.
    EXPECT_EQ (matrix::amountParameterFor (*processor, 0), nullptr);
    EXPECT_EQ (matrix::amountParameterFor (*processor, -1), nullptr);
    EXPECT_EQ (matrix::amountParameterFor (*processor, 5), nullptr);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ (matrix::amountParameterFor (*processor, slot), tree().getParameter ("mod" + juce::String (slot) + "Amount"));

    setSlot (3, lfo1, drift, -0.25f);
    auto* parameter = matrix::amountParameterFor (*processor, matrix::slotForDestination (*processor, drift));
    ASSERT_EQ (parameter, tree().getParameter ("mod3Amount"));
    EXPECT_FLOAT_EQ (vestrel::ui::getRealValue (tree(), parameter->getParameterID()), -0.25f);

    SlotRecorder recorder (*processor);
    vestrel::ui::setRealValue (tree(), "mod3Amount", 0.75f);
    // 3.0 is clamped to the top of the range, 1.0, and still makes one full gesture.
    vestrel::ui::setRealValue (tree(), "mod3Amount", 3.0f); // clamped to the range
    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod3Amount", "mod3Amount" }));
    EXPECT_FLOAT_EQ (amount (3), 1.0f);
    EXPECT_FLOAT_EQ (vestrel::ui::getRealValue (tree(), "mod3Amount"), 1.0f);

    // A value in a skewed range comes back in that range's units.
    vestrel::ui::setRealValue (tree(), "filterCutoff", 632.456f);
    EXPECT_NEAR (vestrel::ui::getRealValue (tree(), "filterCutoff"), 632.456f, 0.01f);
    EXPECT_NEAR (tree().getParameter ("filterCutoff")->getValue(), 0.5f, 1.0e-5f);

    // An unknown ID reads as 0, and a write to it neither changes anything nor records an event.
    EXPECT_EQ (vestrel::ui::getRealValue (tree(), "noSuchParameter"), 0.0f);
    vestrel::ui::setRealValue (tree(), "noSuchParameter", 1.0f); // does nothing, and doesn't crash
}

TEST_F (ModulationModel, ChoiceIndicesAreReadAndWrittenOnlyOnChoiceParameters)
{
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "mod1Source"), velocity);
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "mod1Dest"), amp);
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "phaseMode"), 2);
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "mod1Amount"), -1);
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "legato"), -1);
    EXPECT_EQ (vestrel::ui::getChoiceIndex (tree(), "noSuchParameter"), -1);

    SlotRecorder recorder (*processor);
    // Indices are clamped to the choice list: 99 becomes the last destination and -4 becomes 0.
    // Non-choice and unknown IDs write nothing, so three gestures result.
    matrix::setChoiceIndex (*processor, "mod2Dest", 17);
    matrix::setChoiceIndex (*processor, "mod3Dest", 99); // clamped to the last entry
    matrix::setChoiceIndex (*processor, "mod4Source", -4); // clamped to "off"
    matrix::setChoiceIndex (*processor, "mod1Amount", 1); // not a choice: nothing
    matrix::setChoiceIndex (*processor, "noSuchParameter", 1);

    EXPECT_EQ (recorder.events, oneGestureEach ({ "mod2Dest", "mod3Dest", "mod4Source" }));
    EXPECT_EQ (dest (2), 17);
    EXPECT_EQ (dest (3), vestrel::numModDestinations - 1);
    EXPECT_EQ (source (4), 0);
    EXPECT_FLOAT_EQ (amount (1), 0.5f);
}

TEST_F (ModulationModel, TheRoutingOfADestinationReadsAsOneLine)
{
    // The amount as every amount of the editor reads: whole percent, a negative one
    // with the minus sign, a positive one bare.
    const auto line = [] (const char* name, const char* amount)
    {
        // Builds the expected line: the prefix, the source's display name, a separator, then the
        // amount.
        return "Modulating: " + juce::String (name) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
             + juce::String (juce::CharPointer_UTF8 (amount));
    };

    struct Case
    {
        int source;
        float amount;
        juce::String expected;
    };

    // Amounts become whole percents: 0.35 gives 35%, and 0.125 gives 12.5, which rounds to the
    // even 12%. -0.375 gives a minus sign and 38%, while -0.004 gives -0.4, which rounds to 0 and
    // shows as a bare 0%.
    const Case cases[] = {
        { lfo1, 0.35f, line ("LFO 1", "35%") },
        { velocity, -0.2f, line ("Velocity", "\xe2\x88\x92" "20%") },
        { key, 0.0f, line ("Key", "0%") },
        { 3, 1.0f, line ("Mod wheel", "100%") },
        { 4, -1.0f, line ("Aftertouch", "\xe2\x88\x92" "100%") },
        { 6, 0.125f, line ("DCW env osc 1", "12%") }, // 12.5 rounds to the even neighbour
        { 7, -0.375f, line ("DCW env osc 2", "\xe2\x88\x92" "38%") },
        { 7, -0.004f, line ("DCW env osc 2", "0%") },
    };

    for (const auto& c : cases)
    {
        processor = std::make_unique<VestrelAudioProcessor>();
        // Slot 2 is on resonance with its source off and is skipped; slot 4 is a second routing
        // and is ignored. The line therefore always describes slot 3.
        setSlot (2, 0, resonance, 0.9f); // on the destination but off: passed over
        setSlot (3, c.source, resonance, c.amount);
        setSlot (4, lfo1, resonance, 0.9f); // a second routing: only the first is described
        EXPECT_EQ (matrix::modulationText (*processor, resonance), c.expected) << c.source << " " << c.amount;
    }

    // In a fresh processor cutoff has no routing and gives an empty string. Amp shows slot 1's
    // default, velocity at 0.5, as 50%.
    EXPECT_EQ (matrix::modulationText (*processor, cutoff), juce::String());
    EXPECT_EQ (matrix::modulationText (*processor, amp), line ("Velocity", "50%"));
}

// IDs must match exactly, including case. Anything else maps to ModDest::off.
TEST (ModulationTables, ParameterIDsMapToTheirDestinations)
{
    const std::pair<const char*, ModDest> rows[] = {
        { "filterCutoff", ModDest::cutoff }, { "drive", ModDest::drive },
        { "osc1DcwDepth", ModDest::osc1Dcw }, { "osc2DcwDepth", ModDest::osc2Dcw },
        { "subLevel", ModDest::subLevel }, { "osc1Level", ModDest::osc1Level },
        { "osc2Level", ModDest::osc2Level }, { "osc2Detune", ModDest::osc2Detune },
        { "osc2DetuneHz", ModDest::osc2DetuneHz }, { "osc2PhaseOffset", ModDest::osc2Phase },
        { "subDcwDepth", ModDest::subDcw }, { "filterReso", ModDest::resonance },
        { "filterEnvAmount", ModDest::filterEnv }, { "oscDrift", ModDest::drift },
        { "lfo1Rate", ModDest::lfo1Rate }, { "lfo1Depth", ModDest::lfo1Depth },
        { "outputGain", ModDest::output }, { "noiseLevel", ModDest::noiseLevel },
        { "osc1PulseWidth", ModDest::osc1Pw }, { "osc2PulseWidth", ModDest::osc2Pw },
        // No control stands for amp or pitch, and unknown or differently cased IDs have no destination.
        { "ampAttack", ModDest::off }, { "glideTime", ModDest::off }, { "FilterCutoff", ModDest::off },
        { "filtercutoff", ModDest::off }, { "Drive", ModDest::off }, { "mod1Amount", ModDest::off }, { "", ModDest::off },
    };

    for (const auto& [id, expected] : rows)
        EXPECT_EQ (vestrel::ui::destIndexForParam (id), static_cast<int> (expected)) << id;

    // Every destination but amp and pitch has exactly one control.
    VestrelAudioProcessor processor;
    // Counts the parameters that map to each destination. Unmatched parameters all land on index 0
    // (off), which is why the check starts at 1.
    std::vector<int> hits (vestrel::numModDestinations, 0);
    for (auto* parameter : processor.getParameters())
        ++hits[(size_t) vestrel::ui::destIndexForParam (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID())];
    for (int d = 1; d < vestrel::numModDestinations; ++d)
        EXPECT_EQ (hits[(size_t) d], (d == amp || d == static_cast<int> (ModDest::pitch)) ? 0 : 1) << vestrel::modDestChoices[d];
}

// Drag keys match exactly: a different case, an inner or trailing space, "off" or an empty key all
// give 0.
TEST (ModulationTables, DragKeysNameSourcesExactly)
{
    const std::pair<const char*, int> rows[] = {
        { "velocity", 1 }, { "key", 2 }, { "modwheel", 3 }, { "aftertouch", 4 }, { "lfo1", 5 }, { "dcw1Env", 6 }, { "dcw2Env", 7 },
        { "LFO1", 0 }, { "Velocity", 0 }, { "mod wheel", 0 }, { "off", 0 }, { "lfo 1", 0 }, { "dcw1env", 0 }, { "", 0 }, { "velocity ", 0 },
    };

    for (const auto& [text, expected] : rows)
        EXPECT_EQ (vestrel::ui::sourceIndexForKey (text), expected) << '"' << text << '"';
}

// The display names leave out "off", so source s has its name at position s - 1; for example, 3 is
// "Mod wheel". The short labels start with OFF, so their count equals numModSources.
TEST (ModulationTables, SourcesHaveDisplayNamesAndShortLabelsInMatrixOrder)
{
    EXPECT_EQ (vestrel::ui::modSourceDisplayNames(),
               juce::StringArray ({ "Velocity", "Key", "Mod wheel", "Aftertouch", "LFO 1", "DCW env osc 1", "DCW env osc 2" }));
    EXPECT_EQ (vestrel::ui::modSourceShortLabels,
               juce::StringArray ({ "OFF", "VEL", "KEY", "MWHL", "AT", "LFO1", "DCW1", "DCW2" }));
    EXPECT_EQ (vestrel::ui::modSourceShortLabels.size(), vestrel::numModSources);
}
} // namespace
