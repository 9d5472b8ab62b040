#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui
{
// The framework's software renderer, which also keeps what a window's repaint hands
// it: the window's backing image, where the window's (0, 0) lies in that image and
// the area being repainted (in the image's pixels). With these the editor writes its
// grain straight into the image, which the general image blend does far more slowly.
class WindowGraphicsContext final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    WindowGraphicsContext (const juce::Image& image, juce::Point<int> originInImage, const juce::RectangleList<int>& repaintedArea)
        : juce::LowLevelGraphicsSoftwareRenderer (image, originInImage, repaintedArea),
          target (image),
          origin (originInImage),
          repainted (repaintedArea)
    {
    }

    const juce::Image target;
    const juce::Point<int> origin;
    const juce::RectangleList<int> repainted;
};

// The editor's look-and-feel. It restyles only what the plug-in's own widgets don't
// paint themselves: text-button faces in the card style, the combo-box face and
// arrow, and the fonts of buttons, combo boxes, popup menus, alert windows and
// slider pop-ups. Everything else, colour scheme included, is JUCE's dark V4 look;
// no colour is set here, and a button's own colour ids are ignored. Every popup menu
// drawn in it hands the keyboard focus back to the control that opened it when it
// closes (see returnKeyboardFocusWhenClosed).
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
    // One row height for every menu; a long combo-box list in columns.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    // The framework asks this while it builds a menu's window, then hands the window
    // to preparePopupMenuWindow: the menu's target is the control that opened it.
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;

    //==========================================================================
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    //==========================================================================
    juce::Font getLabelFont (juce::Label&) override;

    //==========================================================================
    juce::Font getSliderPopupFont (juce::Slider&) override;

    //==========================================================================
    // A window paints through a WindowGraphicsContext (the framework asks the look-
    // and-feel of the window's component, which is the default one while an editor
    // is open).
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

private:
    // The control that opened the menu whose window is being built.
    juce::Component::SafePointer<juce::Component> menuOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace vestrel::ui
