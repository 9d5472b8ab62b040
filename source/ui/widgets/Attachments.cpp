#include "ui/widgets/Attachments.h"

namespace vestrel::ui::widgets
{
std::unique_ptr<juce::SliderParameterAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                       juce::StringRef parameterID,
                                                                       juce::Slider& slider)
{
    if (auto* parameter = tree.getParameter (parameterID))
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);

    return {};
}

std::unique_ptr<juce::ComboBoxParameterAttachment> makeComboBoxAttachment (juce::AudioProcessorValueTreeState& tree,
                                                                           const juce::String& parameterID,
                                                                           juce::ComboBox& comboBox)
{
    if (auto* parameter = tree.getParameter (parameterID))
        return std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, comboBox, tree.undoManager);

    return {};
}
} // namespace vestrel::ui::widgets
