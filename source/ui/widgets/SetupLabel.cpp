/*
 * Sets up a label as a static caption: text set without notifying listeners, font, colour and left
 * alignment applied, and mouse clicks passed through.
 */
#include "ui/widgets/SetupLabel.h"

namespace vestrel::ui::widgets
{
void setupLabel (juce::Label& label, juce::StringRef text, const juce::Font& font, juce::Colour colour)
{
    label.setText (juce::String (text), juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft); // repaints only on a change
    label.setInterceptsMouseClicks (false, false);
}
} // namespace vestrel::ui::widgets
