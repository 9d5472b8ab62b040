/*
 * Wraps user writes in host change gestures. begin only stores the parameter; write opens the
 * gesture on the first write that changes the value; end closes it only if it was opened; the
 * destructor calls end. writeOnce does a whole gesture in one call and leaves any stored
 * continuous edit untouched.
 */
#include "ui/binding/ParameterEdit.h"

#include <utility>

namespace vestrel::ui
{
ParameterEdit::ParameterEdit (std::function<void()> callBeforeGesture) : beforeGesture (std::move (callBeforeGesture)) {}

ParameterEdit::~ParameterEdit()
{
    end();
}

bool ParameterEdit::wouldChange (const juce::RangedAudioParameter& parameter, double normalised)
{
    const auto target = static_cast<float> (juce::jlimit (0.0, 1.0, normalised));
    // Both sides are compared in real units, so two normalised values that snap to the same step
    // count as no change.
    return parameter.convertFrom0to1 (target) != parameter.convertFrom0to1 (parameter.getValue());
}

void ParameterEdit::begin (juce::RangedAudioParameter& parameterToEdit)
{
    // Closing the previous edit first means replacing the pointer never leaves a host gesture
    // open.
    end();
    parameter = &parameterToEdit;
}

void ParameterEdit::write (double normalised)
{
    if (parameter == nullptr || ! wouldChange (*parameter, normalised))
        return;

    if (! gestureOpen)
    {
        if (beforeGesture)
            beforeGesture();

        parameter->beginChangeGesture();
        gestureOpen = true;
    }

    parameter->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, normalised)));
}

void ParameterEdit::end()
{
    if (parameter != nullptr && gestureOpen)
        parameter->endChangeGesture();

    // Cleared even when no gesture opened, so isUnderWay reads false after every end.
    parameter = nullptr;
    gestureOpen = false;
}

bool ParameterEdit::writeOnce (juce::RangedAudioParameter& parameterToEdit, double normalised)
{
    // Returning before beforeGesture runs means an edit that changes nothing opens no undo
    // transaction.
    if (! wouldChange (parameterToEdit, normalised))
        return false;

    // Apart from any continuous edit under way, which goes on as it was.
    if (beforeGesture)
        beforeGesture();

    parameterToEdit.beginChangeGesture();
    parameterToEdit.setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, normalised)));
    parameterToEdit.endChangeGesture();
    return true;
}
} // namespace vestrel::ui
