#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VestrelAudioProcessor;

// The editor's view of the four modulation-matrix slots. Each slot is four host
// parameters (mod<N>Source, mod<N>Dest, mod<N>Amount, matrix<N>Curve); this model
// keeps no state of its own, reads them through the parameter tree and wraps
// every write in its own change gesture, so a host records each as one user edit.
// Knobs, value chips, source chips and the matrix panel all route, clear and
// describe modulation through these functions, so they agree on which slot a
// source lands in. Message thread only.
namespace vestrel::ui
{
// The names of sources 1..7 as menus show them; element i is source i + 1.
juce::StringArray modSourceDisplayNames();

// Short labels of sources 0..7 ("OFF", "VEL", ...), element i holding source i.
extern const juce::StringArray modSourceShortLabels;

// The source a drag key names ("velocity", "lfo1", ...), compared exactly; 0 for any other text.
int sourceIndexForKey (const juce::String& dragKey);

// The matrix destination a parameter's control stands for; 0 when it has none.
int destIndexForParam (const juce::String& parameterID);

// The index of a choice parameter; -1 when there is no such parameter or it isn't a choice.
int getChoiceIndex (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

// A parameter's value in its own range; 0 when there is no such parameter.
float getRealValue (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

// Writes a value in the parameter's own range (clamped to it) inside one change gesture.
void setRealValue (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, float value);

// The source (1..7) of the first slot in use on dest, as slot searches find it;
// 0 when no slot in use is routed there.
int sourceRoutedTo (const juce::AudioProcessorValueTreeState& tree, int dest);

// The drag key of source 1..7 ("velocity", "lfo1", ...); empty for any other index.
juce::String keyForSource (int source);

// Routes source to dest: takes over the first slot already routed to dest, else
// fills the first free slot with a starting amount. False, with nothing written,
// when either index isn't a real source or destination or every slot is taken.
bool assignDroppedSource (juce::AudioProcessorValueTreeState& tree, int source, int dest);
} // namespace vestrel::ui

namespace vestrel::ui::matrix
{
constexpr int numSlots = 4;

// Amount given to a fresh routing, and to a reused slot whose amount is nil:
// clearly audible on any destination without jumping to full depth.
constexpr float startAmount = 0.35f;
// Amounts strictly smaller than this in magnitude count as no modulation at all.
constexpr float zeroAmountThreshold = 0.001f;

// The first slot (1..4) in use on dest; 0 when none. A slot routed to dest whose
// source is off doesn't count.
int slotForDestination (VestrelAudioProcessor& processor, int dest);

// The amount parameter of slot 1..4; null for any other slot.
juce::RangedAudioParameter* amountParameterFor (VestrelAudioProcessor& processor, int slot);

// Writes a choice index inside one change gesture; nothing unless the parameter is
// a choice of at least two entries. Indices past either end are clamped.
void setChoiceIndex (VestrelAudioProcessor& processor, const juce::String& parameterID, int index);

// The rule of assignDroppedSource, for callers that hold the processor.
bool assignSource (VestrelAudioProcessor& processor, int source, int dest);

// Gives slot 1..4 the starting amount when its amount counts as zero; any other
// amount, its sign included, stays.
void setStartAmount (VestrelAudioProcessor& processor, int slot);

// Turns off the source and zeroes the amount of every slot routed to dest. The
// slots keep their destination and curve, so a later routing to dest reuses them.
void clearDestination (VestrelAudioProcessor& processor, int dest);

// "Modulating: LFO 1 · +35 %" for the first slot in use on dest; empty when none.
juce::String modulationText (VestrelAudioProcessor& processor, int dest);
} // namespace vestrel::ui::matrix
