#pragma once

#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/InlineEditor.h"

#include <memory>

namespace vestrel::ui::widgets
{
// The compact numeric field of the section cards: a small card with an optional
// caption and a parameter's value as text.
//
// A bound chip edits its parameter by a vertical drag (200 px sweep the range,
// 2000 px with shift or ctrl), the wheel, the arrow keys, or typing into an inline
// editor opened by a double-click, Return or space. A switch (a bool, or a choice
// of two) flips on a click, on space and on each notch of the wheel instead, and
// its editor takes the names it shows. While the editor is open the keys are its
// own; those it leaves go on to the page, never to the chip's keys under it. An
// edit that changes nothing tells the host nothing. The chip repaints whenever its
// parameter changes, from whatever source.
// It is also a drop target for modulation sources: a dropped source key is routed
// to the chip's parameter through the matrix. While a slot in use modulates the
// chip's parameter, whoever routed it (a drop here, the matrix panel, a preset, the
// host), the chip wears a thin strip in that source's colour.
//
// An unbound chip (or one bound to an ID the tree doesn't hold) shows a text its
// owner sets and is part of its owner: it takes neither the keyboard focus nor the
// mouse, which go to the owner. Everything runs on the message thread except the
// parameter listener.
class ValueChip : public juce::Component, public juce::DragAndDropTarget
{
public:
    // An unbound chip, 87 × 22.
    ValueChip();
    // A chip bound to the tree's parameter `parameterID`, with an optional caption.
    ValueChip (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, const juce::String& caption);
    ~ValueChip() override;

    // Binds the chip to another parameter (or rebinds it), dropping the old listener.
    // An ID the tree doesn't hold leaves the chip showing its display text.
    void bindParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                        const juce::String& caption);

    // The text an unbound chip shows; also its accessible description.
    void setDisplayText (const juce::String& text);

    // The text the chip shows for its parameter's current value.
    juce::String getValueText() const;

    // Width that shows the caption and the current value text in full.
    int getIdealWidth() const;
    // Width that shows the caption and `valueText` in full: what a card asks for when
    // its chip must keep the caption at every value, not only at the one shown now.
    int getIdealWidthFor (const juce::String& valueText) const;

    // Opens the inline editor holding the value as the chip shows it, unit and all
    // ("4.50 kHz", "45%", "SYNC"), all selected. Return or a click elsewhere commits
    // what was typed (see readTypedValue for how it reads), escape cancels; an edit
    // committed as it opened writes nothing.
    void beginInlineEdit();

    // The inline editor while one is open (for the owner and tests), else null.
    juce::TextEditor* getInlineEditor() const noexcept { return inlineEditor.get(); }

    // Key and colour of the source that modulates the chip's parameter (the first
    // slot in use routed to it); empty and transparent when none.
    const juce::String& getSourceKey() const noexcept { return sourceKey; }
    juce::Colour getSourceTint() const noexcept { return sourceTint; }

    const juce::String& getParameterID() const noexcept { return parameterID; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    // Whether the chip takes the keyboard focus and the mouse: only while it has a
    // parameter to edit.
    void takeInput (bool shouldTake);
    void removeListeners();
    // Brings the source strip up to date with the matrix.
    void followRouting();
    void endDrag();
    void step (double delta);
    // A switch has two entries, a choice one per choice; anything else none.
    int entryCount() const;
    int currentEntry() const;
    void writeEntry (int entry);
    bool isSwitch() const { return entryCount() == 2; }
    void toggle();
    void writeNormalised (double normalised);
    // The entry whose name the text is (any case), or -1.
    int entryNamed (const juce::String& text) const;
    void commitInlineEdit();
    void cancelInlineEdit();
    juce::Rectangle<int> editorBounds() const;

    juce::String caption;
    juce::String displayText;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    juce::String parameterID;
    juce::RangedAudioParameter* parameter = nullptr;
    // Hears the bound parameter (and the sync switch, for the LFO rate, and the
    // matrix slots, for a modulation destination) on any thread and has the chip
    // brought up to date on the message thread.
    ParameterWatch watch { [this]
                           {
                               followRouting();
                               repaint();
                           } };
    InlineEditor inlineEditor { *this };
    // The text the open editor started with, and whether it showed a note division.
    juce::String openingText;
    bool openedOnDivision = false;
    // The drag under way, and the one-off edits of clicks, keys and typing.
    ParameterEdit edit;
    bool dragging = false;
    bool hovered = false;
    bool dragHover = false;
    juce::Point<int> mouseDownPosition;
    double dragStartValue = 0.0;
    juce::String sourceKey;
    juce::Colour sourceTint { juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueChip)
};
} // namespace vestrel::ui::widgets
