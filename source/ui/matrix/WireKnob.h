#pragma once

#include <juce_core/juce_core.h>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
class KnobWidget;
}

namespace vestrel::ui::matrix
{
// Turns a knob into a modulation destination of the four matrix slots: sources
// dropped on it or chosen from its menu are routed to `destIndex`, "Remove
// modulation" clears that destination, a drag on its ring edits the routing's
// amount as one host gesture, "MIDI learn" arms (or cancels) learning of
// `parameterID`, and "Reveal in matrix" opens the matrix of the editor the knob
// sits in.
//
// The ring shows while a slot in use is routed to the destination, and keeps
// following the slot parameters whoever changes them (the matrix panel, value and
// source chips, presets, the host). The learn pulse shows while the processor waits
// for a controller for `parameterID`, so it stops once a controller is learnt or
// another knob takes the learn over.
//
// Binding the knob's own value to `parameterID` is the caller's job. Calling this
// again replaces everything an earlier call set up. The processor must outlive the
// knob. Message thread only.
void wireKnob (widgets::KnobWidget& knob, VestrelAudioProcessor& processor, const juce::String& parameterID,
               int destIndex);
} // namespace vestrel::ui::matrix
