#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui
{
// The editor's look-and-feel. It restyles only what the plug-in's own widgets don't
// paint themselves: text-button faces in the card style, the combo-box face and
// arrow, and the fonts of buttons, combo boxes, popup menus, alert windows and
// slider pop-ups. Everything else, colour scheme included, is JUCE's dark V4 look;
// no colour is set here, and a button's own colour ids are ignored.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel() = default;

    //==========================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==========================================================================
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    //==========================================================================
    juce::Font getPopupMenuFont() override;

    //==========================================================================
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    //==========================================================================
    juce::Font getLabelFont (juce::Label&) override;

    //==========================================================================
    juce::Font getSliderPopupFont (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace vestrel::ui
