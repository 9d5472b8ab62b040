#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vestrel::ui::widgets
{
// Binds a slider or a combo box to a parameter of the tree, found by ID. The
// attachment sets the control's range and texts, turns drags and choices into
// change gestures and records edits in the tree's undo manager; keep it as long as
// the control lives. Null, with the control left alone, when the tree has no such
// parameter.
std::unique_ptr<juce::SliderParameterAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                       juce::StringRef parameterID,
                                                                       juce::Slider& slider);

std::unique_ptr<juce::ComboBoxParameterAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                           const juce::String& parameterID,
                                                                           juce::ComboBox& comboBox);
} // namespace vestrel::ui::widgets
