#pragma once

#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vestrel::ui::widgets
{
// Binds one control to one parameter of the tree: the control shows the
// parameter's value, and the user's edits of the control become change gestures
// on the parameter, each gesture a step of the tree's undo history.
//
// A change the host makes on its audio thread only marks the control stale; the
// control follows on the next tick of its watch, so nothing on that thread posts a
// message, allocates or asks which thread it is. A change made on the message
// thread (the user's own edit, a preset load, an undo) shows before it returns.
//
// Build, use and destroy on the message thread. The parameter and the control
// must outlive the attachment.
class ParameterAttachment
{
public:
    // `show` puts a value (in the parameter's own units) on the control, on the
    // message thread after each change; `beginUndoStep` runs before each gesture.
    ParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void()> beginUndoStep,
                         std::function<void (float)> show);

    // Shows the parameter's value now: call it once the control is set up (its
    // range, its items).
    void sendInitialUpdate();

    // A one-off edit (a click, a choice): a whole gesture, nothing when the value
    // is already the parameter's.
    void setValueAsCompleteGesture (float newValue);

    // A continuous edit (a drag): begin, any number of values, end. The host hears
    // of it from the first value that changes the parameter; an edit that changes
    // nothing sends it nothing.
    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

private:
    juce::RangedAudioParameter& parameter;
    const std::function<void (float)> show;
    ParameterEdit edit;
    // Last, so that it stops hearing the parameter before the rest goes.
    ParameterWatch watch;

    JUCE_DECLARE_NON_COPYABLE (ParameterAttachment)
};

// A slider takes the parameter's range (with its skew and interval), its texts and
// its default as the double-click value; a drag is one gesture.
class SliderAttachment final : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, std::function<void()> beginUndoStep);
    ~SliderAttachment() override;

private:
    void show (float value);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    bool showing = false; // set while the attachment itself moves the slider
    ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};

// A combo box's items are spread evenly over the parameter's range, the first at
// its start and the last at its end; each choice is one gesture.
class ComboBoxAttachment final : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox,
                        std::function<void()> beginUndoStep);
    ~ComboBoxAttachment() override;

private:
    void show (float value);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    bool showing = false;
    ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxAttachment)
};

// A button is on at a value of 0.5 and above; each click is one gesture writing 1
// or 0.
class ButtonAttachment final : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, std::function<void()> beginUndoStep);
    ~ButtonAttachment() override;

private:
    void show (float value);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    bool showing = false;
    ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};

// Binds a control to a parameter of the tree, found by ID, each gesture a step of
// the tree's undo history; keep the attachment as long as the control lives. Null,
// with the control left alone, when the tree has no such parameter.
std::unique_ptr<SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                        juce::StringRef parameterID, juce::Slider& slider);

std::unique_ptr<ComboBoxAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                            juce::StringRef parameterID, juce::ComboBox& comboBox);

std::unique_ptr<ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& tree,
                                                        juce::StringRef parameterID, juce::Button& button);
} // namespace vestrel::ui::widgets
