#include "ui/widgets/ChoiceDropdown.h"

#include "ui/Theme.h"
#include "ui/widgets/Attachments.h"

namespace vestrel::ui::widgets
{
namespace
{
// Room beside the widest item for the text inset and the arrow.
constexpr int arrowAndInsetWidth = 42;
constexpr int minimumIdealWidth = 88;
} // namespace

ChoiceDropdown::ChoiceDropdown (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                const juce::String& name)
{
    comboBox.setWantsKeyboardFocus (true);
    comboBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    comboBox.setTitle (name);
    comboBox.setTooltip (name);
    comboBox.setHelpText ("Choose " + name.toLowerCase() + ".");
    comboBox.setJustificationType (juce::Justification::centredLeft);
    // A wheel over a crowded card would change settings by accident.
    comboBox.setScrollWheelEnabled (false);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID)))
    {
        // Item ids count from 1 (0 means nothing selected). A combo box can't hold
        // an empty item, so an empty choice text is left out.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].isNotEmpty())
                comboBox.addItem (choice->choices[i].toUpperCase(), i + 1);
    }

    addAndMakeVisible (comboBox);
    attachment = makeComboBoxAttachment (tree, parameterID, comboBox);
}

void ChoiceDropdown::resized()
{
    comboBox.setBounds (getLocalBounds());
}

int ChoiceDropdown::getIdealWidth() const
{
    int widest = 0;

    for (int i = 0; i < comboBox.getNumItems(); ++i)
        widest = juce::jmax (widest, textWidthForRole (FontRole::value, comboBox.getItemText (i)));

    return juce::jmax (widest + arrowAndInsetWidth, minimumIdealWidth);
}
} // namespace vestrel::ui::widgets
