#pragma once

#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/InlineEditor.h"

#include <memory>

namespace vestrel::ui::widgets
{
class ValueChip;

// The read-out text of a detune in cents: whole cents with a sign and the cent sign
// ("+7 ¢", "-12 ¢"), and a plain "0 ¢" for anything that rounds to zero.
juce::String formatDetune (double cents);

// The horizontal control for oscillator 2's detune in cents: a centre-zero track
// with a fill from the centre to the value and a round thumb, and a read-out chip at
// its right end.
//
// A horizontal drag moves the value relative to where it began (the whole track
// width sweeps the whole range); the wheel moves it by the wheel's travel in cents;
// a double-click anywhere on the bar, the read-out included, opens an inline editor
// for typing a detune. The read-out is part of the bar: the bar takes the keyboard
// focus, where the arrow keys step the detune a cent at a time and Return or space
// opens the editor. Every edit is one
// change gesture, and one that changes nothing sends none. The bar follows changes
// made elsewhere (host automation, presets) through a parameter listener. Message
// thread, except that listener.
class DetuneBar : public juce::Component
{
public:
    explicit DetuneBar (juce::AudioProcessorValueTreeState& tree);
    ~DetuneBar() override;

    // The detune in cents; 0 when the tree has no detune parameter.
    double getRealValue() const;
    // Writes a detune in cents, clamped to the range. Opens no gesture: callers do.
    void setRealValue (double cents);

    // Opens the inline editor over the track, holding the value as the read-out shows
    // it ("+7 ¢"), all selected. Return or a click elsewhere commits; escape leaves
    // the value alone.
    void beginInlineEdit();
    // Writes the typed detune (cents unless "st" says semitones; clamped) as one
    // gesture and closes the editor. Text left as it opened, and text that holds no
    // number, write nothing.
    void commitInlineEdit();

    // The inline editor while one is open, else null.
    juce::TextEditor* getInlineEditor() const noexcept { return inlineEditor.get(); }
    // The chip at the right end that shows the value.
    ValueChip& getReadout() const noexcept { return *readout; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    // The track, left of the read-out; also where the inline editor opens.
    juce::Rectangle<int> trackArea() const noexcept;
    void endDrag();
    void cancelInlineEdit();
    // Writes a detune in cents (clamped) as one gesture, or nothing when it is
    // already the value.
    void writeCents (double cents);

    juce::AudioProcessorValueTreeState* tree;
    juce::RangedAudioParameter* parameter;
    // Hears the detune on any thread and has the bar repainted on the message thread,
    // where painting reads the value.
    ParameterWatch watch { [this] { repaint(); } };
    std::unique_ptr<ValueChip> readout;
    InlineEditor inlineEditor { *this };
    // The text the open editor started with.
    juce::String openingText;
    ParameterEdit edit;
    bool dragging = false;
    double dragStartValue = 0.0;
    int dragStartX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetuneBar)
};
} // namespace vestrel::ui::widgets
