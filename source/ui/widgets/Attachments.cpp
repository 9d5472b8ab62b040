#include "ui/widgets/Attachments.h"

#include "processor/PluginProcessor.h"

#include <utility>

namespace vestrel::ui::widgets
{
ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& parameterToFollow, std::function<void()> beginUndoStep,
                                          std::function<void (float)> showValue)
    : parameter (parameterToFollow),
      show (std::move (showValue)),
      // Each gesture is its own step to undo: the tree records what the parameter
      // ends at when it next copies the parameters into its state.
      edit (std::move (beginUndoStep)),
      watch ([this] { sendInitialUpdate(); }, ParameterWatch::OnMessageThread::atOnce)
{
    watch.watch (parameter);
}

void ParameterAttachment::sendInitialUpdate()
{
    // The value when the control is brought up to date, however many changes
    // came before it.
    if (show)
        show (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    edit.writeOnce (parameter, parameter.convertTo0to1 (newValue));
}

void ParameterAttachment::beginGesture()
{
    edit.begin (parameter);
}

void ParameterAttachment::setValueAsPartOfGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);

    if (edit.isUnderWay())
        edit.write (normalised);
    else if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterAttachment::endGesture()
{
    edit.end();
}

//==============================================================================
namespace
{
// The parameter's range with its own conversions, so that a skewed or stepped
// parameter moves and snaps on the slider as it does in the host. The conversions
// work between the slider's current ends, should its range ever be narrowed.
juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();

    // Each conversion keeps its own copy of the range and moves only its ends.
    const auto within = [] (juce::NormalisableRange<float>& copy, double start, double end) -> auto&
    {
        copy.start = static_cast<float> (start);
        copy.end = static_cast<float> (end);
        return copy;
    };

    juce::NormalisableRange<double> result {
        range.start,
        range.end,
        [within, copy = range] (double start, double end, double normalised) mutable
        { return static_cast<double> (within (copy, start, end).convertFrom0to1 (static_cast<float> (normalised))); },
        [within, copy = range] (double start, double end, double value) mutable
        { return static_cast<double> (within (copy, start, end).convertTo0to1 (static_cast<float> (value))); },
        [within, copy = range] (double start, double end, double value) mutable
        { return static_cast<double> (within (copy, start, end).snapToLegalValue (static_cast<float> (value))); }
    };

    result.interval = range.interval;
    result.skew = range.skew;
    result.symmetricSkew = range.symmetricSkew;
    return result;
}
} // namespace

SliderAttachment::SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToBind,
                                    std::function<void()> beginUndoStep)
    : slider (sliderToBind), attachment (parameter, std::move (beginUndoStep), [this] (float value) { show (value); })
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return static_cast<double> (parameter.convertFrom0to1 (parameter.getValueForText (text))); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));
    slider.setNormalisableRange (sliderRangeFor (parameter));

    attachment.sendInitialUpdate();
    // A slider whose value was already the parameter's still redraws its text.
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::show (float value)
{
    const juce::ScopedValueSetter<bool> moving (showing, true);
    slider.setValue (value, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! showing)
        attachment.setValueAsPartOfGesture (static_cast<float> (slider.getValue()));
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBoxToBind,
                                        std::function<void()> beginUndoStep)
    : comboBox (comboBoxToBind), attachment (parameter, std::move (beginUndoStep), [this] (float value) { show (value); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::show (float value)
{
    const auto normalised = attachment.getParameter().convertTo0to1 (value);
    const auto index = juce::roundToInt (normalised * static_cast<float> (comboBox.getNumItems() - 1));

    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> moving (showing, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (showing)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto normalised = numItems > 1 ? static_cast<float> (comboBox.getSelectedItemIndex()) / static_cast<float> (numItems - 1)
                                         : 0.0f;

    attachment.setValueAsCompleteGesture (attachment.getParameter().convertFrom0to1 (normalised));
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& buttonToBind,
                                    std::function<void()> beginUndoStep)
    : button (buttonToBind), attachment (parameter, std::move (beginUndoStep), [this] (float value) { show (value); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::show (float value)
{
    const juce::ScopedValueSetter<bool> moving (showing, true);
    button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! showing)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
namespace
{
// What starts a gesture's undo step. A host may save the state on a thread of its
// own, and the save's copy of the parameters records into the same history: the
// processor starts the step under the lock its saves and loads hold. A tree of any
// other processor has only its undo manager.
std::function<void()> undoStepsOf (juce::AudioProcessorValueTreeState& tree)
{
    if (auto* processor = dynamic_cast<ProcessorBase*> (&tree.processor))
        return [processor] { processor->beginUndoStep(); };

    if (auto* undoManager = tree.undoManager)
        return [undoManager] { undoManager->beginNewTransaction(); };

    return {};
}

template <typename Attachment, typename Control>
std::unique_ptr<Attachment> makeAttachment (juce::AudioProcessorValueTreeState& tree, juce::StringRef parameterID,
                                            Control& control)
{
    if (auto* parameter = tree.getParameter (parameterID))
        return std::make_unique<Attachment> (*parameter, control, undoStepsOf (tree));

    return {};
}
} // namespace

std::unique_ptr<SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& tree, juce::StringRef parameterID,
                                                        juce::Slider& slider)
{
    return makeAttachment<SliderAttachment> (tree, parameterID, slider);
}

std::unique_ptr<ComboBoxAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                            juce::StringRef parameterID, juce::ComboBox& comboBox)
{
    return makeAttachment<ComboBoxAttachment> (tree, parameterID, comboBox);
}

std::unique_ptr<ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, juce::StringRef parameterID,
                                                        juce::Button& button)
{
    return makeAttachment<ButtonAttachment> (tree, parameterID, button);
}
} // namespace vestrel::ui::widgets
