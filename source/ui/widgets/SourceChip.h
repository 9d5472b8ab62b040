#pragma once

#include "processor/ParameterVocabularies.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vestrel::ui
{
// The colour a modulation source wears wherever it shows (its chip's dot, a value
// chip's strip, the LFO preview), by drag key; keys are compared exactly, and any
// text that isn't a source key gets the accent.
juce::Colour sourceColour (const juce::String& dragKey);
} // namespace vestrel::ui

namespace vestrel::ui::widgets
{
// One destination a source chip's menu offers.
struct AssignMenuItem
{
    int itemId;
    ModDest destination;
    const char* text;
};

// The destinations a source chip can be sent to from its menu, in menu order: the
// sound-shaping controls a player reaches for first, not the whole matrix list.
inline constexpr std::array<AssignMenuItem, 14> assignMenuItems { {
    { 101, ModDest::osc1Dcw, "OSC 1 DCW" },
    { 102, ModDest::osc2Dcw, "OSC 2 DCW" },
    { 103, ModDest::osc2Detune, "OSC 2 detune" },
    { 104, ModDest::osc1Level, "OSC 1 level" },
    { 105, ModDest::osc2Level, "OSC 2 level" },
    { 106, ModDest::cutoff, "Filter cutoff" },
    { 107, ModDest::resonance, "Filter resonance" },
    { 108, ModDest::filterEnv, "Filter envelope" },
    { 109, ModDest::drive, "Drive" },
    { 110, ModDest::subLevel, "Sub level" },
    { 111, ModDest::noiseLevel, "Noise level" },
    { 112, ModDest::lfo1Rate, "LFO 1 rate" },
    { 113, ModDest::lfo1Depth, "LFO 1 depth" },
    { 114, ModDest::output, "Output" },
} };

// A chip that stands for one modulation source. Dragging it carries the source's
// key to a knob or value chip (inside the editor's drag-and-drop container);
// clicking it, or Return or space while it has focus, offers a menu of
// destinations instead. Message thread only.
class SourceChip : public juce::Component
{
public:
    // `key` is the source's drag key ("lfo1"), `label` the text shown ("LFO 1").
    SourceChip (const juce::String& key, const juce::String& label);

    // The tree the menu assigns through; without one the chip still drags but its
    // menu stays shut.
    void setParameterTree (juce::AudioProcessorValueTreeState* tree);

    const juce::String& getKey() const noexcept { return key; }
    const juce::String& getLabel() const noexcept { return label; }
    juce::Colour getColour() const noexcept { return colour; }

    // Opens the destination menu beside the chip, without waiting for it; nothing
    // without a parameter tree.
    void showAssignMenu();

    // The menu as it opens: a header naming the source, then the destinations.
    juce::PopupMenu buildAssignMenu() const;

    // Routes the chip's source to the destination of menu item `result`. The chip
    // may have gone while its menu was open, and 0 is a dismissed menu: both do
    // nothing. A full matrix leaves everything as it was, silently.
    static void handleAssignResult (juce::Component::SafePointer<SourceChip> chip, int result);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void paint (juce::Graphics&) override;

private:
    juce::String key;
    juce::String label;
    juce::Colour colour;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    bool dragStarted = false;
    bool hovered = false;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceChip)
};
} // namespace vestrel::ui::widgets
