/*
 * Maps the matrix's source and destination indices to drag keys, display names and control
 * parameter IDs, and reads and writes each slot's source, destination and amount parameters
 * through the parameter tree. Every slot search runs from slot 1 up to matrix::numSlots and stops
 * at the first match. Writes turn a choice index or a real value into the normalised value and
 * wrap it in a change gesture. The functions in the matrix namespace only pass the processor's
 * apvts to the helpers here.
 */
#include "ui/matrix/ModulationModel.h"

#include "processor/ParameterVocabularies.h"
#include "processor/PluginProcessor.h"
#include "ui/ValueFormatting.h"

#include <cmath>
#include <iterator>

namespace vestrel::ui
{
namespace
{
// dragKey is the text matched by sourceIndexForKey and returned by keyForSource; displayName is
// what modSourceDisplayNames lists.
struct SourceRow
{
    const char* dragKey;
    const char* displayName;
};

// Sources 1..7 in the matrix's order; "off" has neither key nor name.
constexpr SourceRow sourceRows[] = {
    { "velocity", "Velocity" },
    { "key", "Key" },
    { "modwheel", "Mod wheel" },
    { "aftertouch", "Aftertouch" },
    { "lfo1", "LFO 1" },
    { "dcw1Env", "DCW env osc 1" },
    { "dcw2Env", "DCW env osc 2" },
};

// Row i stands for source i + 1, so the table needs exactly one row for each source after off,
// which is index 0.
static_assert (std::size (sourceRows) == numModSources - 1, "one row per source after \"off\"");

// Pairs a control's parameter ID with the destination it stands for; destIndexForParam searches it
// by exact match.
struct DestinationRow
{
    const char* parameterID;
    ModDest dest;
};

// The controls that stand for a matrix destination. Amp and pitch have no single
// control of their own, so no parameter leads to them.
constexpr DestinationRow destinationRows[] = {
    { "filterCutoff", ModDest::cutoff },
    { "drive", ModDest::drive },
    { "osc1DcwDepth", ModDest::osc1Dcw },
    { "osc2DcwDepth", ModDest::osc2Dcw },
    { "subLevel", ModDest::subLevel },
    { "osc1Level", ModDest::osc1Level },
    { "osc2Level", ModDest::osc2Level },
    { "osc2Detune", ModDest::osc2Detune },
    { "osc2DetuneHz", ModDest::osc2DetuneHz },
    { "osc2PhaseOffset", ModDest::osc2Phase },
    { "subDcwDepth", ModDest::subDcw },
    { "filterReso", ModDest::resonance },
    { "filterEnvAmount", ModDest::filterEnv },
    { "oscDrift", ModDest::drift },
    { "lfo1Rate", ModDest::lfo1Rate },
    { "lfo1Depth", ModDest::lfo1Depth },
    { "outputGain", ModDest::output },
    { "noiseLevel", ModDest::noiseLevel },
    { "osc1PulseWidth", ModDest::osc1Pw },
    { "osc2PulseWidth", ModDest::osc2Pw },
};

// Slot numbers start at 1, so slot 2's parameters are mod2Source, mod2Dest and mod2Amount.
juce::String sourceID (int slot) { return "mod" + juce::String (slot) + "Source"; }
juce::String destID (int slot) { return "mod" + juce::String (slot) + "Dest"; }
juce::String amountID (int slot) { return "mod" + juce::String (slot) + "Amount"; }

juce::AudioParameterChoice* choiceParameter (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    // Null both when the ID is unknown and when the parameter isn't a choice.
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));
}

// Only a slot whose source and destination are both choice parameters takes part
// in the searches; anything else is passed over rather than misread.
bool slotIsReadable (const juce::AudioProcessorValueTreeState& tree, int slot)
{
    return choiceParameter (tree, destID (slot)) != nullptr && choiceParameter (tree, sourceID (slot)) != nullptr;
}

void writeChoiceIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, int index)
{
    auto* parameter = choiceParameter (tree, parameterID);

    // The division below needs at least two choices; with one it would divide by zero.
    if (parameter == nullptr || parameter->choices.size() < 2)
        return;

    // With 8 choices, index 3 gives 3 / 7, about 0.43. Index 9 gives 9 / 7, which the clamp brings
    // down to 1, the last entry.
    const auto normalised = static_cast<float> (index) / static_cast<float> (parameter->choices.size() - 1);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter->endChangeGesture();
}

int findSlotInUse (const juce::AudioProcessorValueTreeState& tree, int dest)
{
    // A slot counts only when its destination is dest and its source is above 0 (off); the first
    // such slot from 1 wins.
    for (int slot = 1; slot <= matrix::numSlots; ++slot)
        if (slotIsReadable (tree, slot) && getChoiceIndex (tree, destID (slot)) == dest
            && getChoiceIndex (tree, sourceID (slot)) > 0)
            return slot;

    return 0;
}

void ensureAudibleAmount (juce::AudioProcessorValueTreeState& tree, int slot)
{
    // Only magnitudes below the threshold are replaced: an amount of 0.0005 becomes 0.35, while
    // -0.2 stays.
    if (std::abs (getRealValue (tree, amountID (slot))) < matrix::zeroAmountThreshold)
        setRealValue (tree, amountID (slot), matrix::startAmount);
}

void clearRoutingsTo (juce::AudioProcessorValueTreeState& tree, int dest)
{
    // Every slot on dest, also one already off: the rewrite is harmless and keeps
    // the rule simple to state.
    for (int slot = 1; slot <= matrix::numSlots; ++slot)
    {
        // Here only the destination must be a choice. A slot whose source isn't one still has its
        // amount zeroed, and writeChoiceIndex skips its source.
        if (choiceParameter (tree, destID (slot)) == nullptr || getChoiceIndex (tree, destID (slot)) != dest)
            continue;

        writeChoiceIndex (tree, sourceID (slot), 0);
        setRealValue (tree, amountID (slot), 0.0f);
    }
}

juce::String describeRoutingTo (const juce::AudioProcessorValueTreeState& tree, int dest)
{
    const auto names = modSourceDisplayNames();

    for (int slot = 1; slot <= matrix::numSlots; ++slot)
    {
        if (! slotIsReadable (tree, slot) || getChoiceIndex (tree, destID (slot)) != dest)
            continue;

        const auto source = getChoiceIndex (tree, sourceID (slot));

        // Off (0), and any index past the seven names, is not reported, and the search goes on to
        // the next slot on dest.
        if (source < 1 || source > names.size())
            continue;

        // The raw value is already in the amount's own range, not normalised; a missing parameter
        // reads as 0.
        const auto* amount = tree.getRawParameterValue (amountID (slot));

        // The amount as the editor writes every amount, on the chips as in the matrix.
        return "Modulating: " + names[source - 1] + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
             + formatSignedPercent (amount != nullptr ? amount->load() : 0.0f);
    }

    return {};
}
} // namespace

const juce::StringArray modSourceShortLabels { "OFF", "VEL", "KEY", "MWHL", "AT", "LFO1", "DCW1", "DCW2" };

juce::StringArray modSourceDisplayNames()
{
    juce::StringArray names;

    for (const auto& row : sourceRows)
        names.add (row.displayName);

    return names;
}

int sourceIndexForKey (const juce::String& dragKey)
{
    // Row 0 is source 1, hence i + 1.
    for (int i = 0; i < static_cast<int> (std::size (sourceRows)); ++i)
        if (dragKey == sourceRows[i].dragKey)
            return i + 1;

    return static_cast<int> (ModSource::off);
}

juce::String keyForSource (int source)
{
    // Source 1..7 uses row source - 1; off and out-of-range indices have no key.
    if (source < 1 || source > static_cast<int> (std::size (sourceRows)))
        return {};

    return sourceRows[source - 1].dragKey;
}

int sourceRoutedTo (const juce::AudioProcessorValueTreeState& tree, int dest)
{
    // "off" is no destination, whatever slots hold it.
    const auto slot = dest > 0 ? findSlotInUse (tree, dest) : 0;
    // Cannot be -1 here: findSlotInUse only returns slots whose source is a choice above 0.
    return slot > 0 ? getChoiceIndex (tree, sourceID (slot)) : 0;
}

int destIndexForParam (const juce::String& parameterID)
{
    // Any parameter ID not in the table gives off (0).
    for (const auto& row : destinationRows)
        if (parameterID == row.parameterID)
            return static_cast<int> (row.dest);

    return static_cast<int> (ModDest::off);
}

int getChoiceIndex (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    if (auto* parameter = choiceParameter (tree, parameterID))
        return parameter->getIndex();

    return -1;
}

float getRealValue (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    auto* parameter = tree.getParameter (parameterID);

    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    // Clamping the stored value to 0..1 before converting, then snapping, keeps the result a legal
    // value of the range; on a stepped range it never falls between steps.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void setRealValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, float value)
{
    auto* parameter = tree.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();

    parameter->beginChangeGesture();
    // Snapping also clamps to the range, so 1.5 on a -1..1 range is written as the top, normalised
    // 1.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    parameter->endChangeGesture();
}

bool assignDroppedSource (juce::AudioProcessorValueTreeState& tree, int source, int dest)
{
    // An index past the end of its list would be clamped onto the last entry by the
    // choice write and so route something nobody asked for; refuse it instead.
    if (source < 1 || dest < 1 || source >= numModSources || dest >= numModDestinations)
        return false;

    // A slot already routed to dest is taken over, whether it is in use or not, so
    // a destination that was cleared gets its old slot (and curve) back.
    for (int slot = 1; slot <= matrix::numSlots; ++slot)
    {
        // The first pass matches the destination only. A slot still on dest keeps its amount
        // unless that amount counts as zero; a missing dest parameter reads -1 and never matches.
        if (getChoiceIndex (tree, destID (slot)) != dest)
            continue;

        writeChoiceIndex (tree, sourceID (slot), source);
        ensureAudibleAmount (tree, slot);
        return true;
    }

    for (int slot = 1; slot <= matrix::numSlots; ++slot)
    {
        // A slot is free when its source is off. A missing source parameter reads -1 and is not
        // free. With slots 1 and 3 busy elsewhere and slot 2 off, slot 2 gets the source, dest and
        // 0.35.
        if (getChoiceIndex (tree, sourceID (slot)) != 0)
            continue;

        writeChoiceIndex (tree, sourceID (slot), source);
        writeChoiceIndex (tree, destID (slot), dest);
        setRealValue (tree, amountID (slot), matrix::startAmount);
        return true;
    }

    // Every slot holds a source routed to some other destination.
    return false;
}
} // namespace vestrel::ui

namespace vestrel::ui::matrix
{
int slotForDestination (VestrelAudioProcessor& processor, int dest)
{
    return findSlotInUse (processor.apvts, dest);
}

juce::RangedAudioParameter* amountParameterFor (VestrelAudioProcessor& processor, int slot)
{
    // Slot 0 is what slotForDestination returns for no slot, so chaining the two gives null rather
    // than a lookup of mod0Amount.
    if (slot < 1)
        return nullptr;

    return processor.apvts.getParameter (amountID (slot));
}

void setChoiceIndex (VestrelAudioProcessor& processor, const juce::String& parameterID, int index)
{
    writeChoiceIndex (processor.apvts, parameterID, index);
}

bool assignSource (VestrelAudioProcessor& processor, int source, int dest)
{
    return assignDroppedSource (processor.apvts, source, dest);
}

void setStartAmount (VestrelAudioProcessor& processor, int slot)
{
    ensureAudibleAmount (processor.apvts, slot);
}

void clearDestination (VestrelAudioProcessor& processor, int dest)
{
    clearRoutingsTo (processor.apvts, dest);
}

juce::String modulationText (VestrelAudioProcessor& processor, int dest)
{
    return describeRoutingTo (processor.apvts, dest);
}
} // namespace vestrel::ui::matrix
