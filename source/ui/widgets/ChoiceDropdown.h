#pragma once

#include "ui/widgets/Attachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vestrel::ui::widgets
{
// A combo box bound to a choice parameter: its items are the parameter's choices in
// capitals, and picking one is one complete change gesture on the parameter.
class ChoiceDropdown : public juce::Component
{
public:
    // `name` is what the box is called for tooltips and screen readers ("Noise colour").
    ChoiceDropdown (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, const juce::String& name);

    void resized() override;

    // Wide enough for the widest item beside the arrow, and never narrower than 88 px.
    int getIdealWidth() const;

    // The only child, filling the dropdown.
    juce::ComboBox comboBox;
    // Declared after the box so it lets go of the box first; null when the tree has
    // no parameter of that ID.
    std::unique_ptr<ComboBoxAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceDropdown)
};
} // namespace vestrel::ui::widgets
