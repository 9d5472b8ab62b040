#include "ui/LookAndFeel.h"

#include "ui/binding/FocusKeeper.h"
#include "ui/Theme.h"

#include <utility>

namespace vestrel::ui
{
namespace
{
// Buttons lower than this are small captions rather than text buttons.
constexpr int smallButtonHeight = 25;
// Buttons lower than this shrink their font to fit: height − 8, at least 8 px.
constexpr int compactButtonHeight = 20;
constexpr int compactFontMargin = 8;
constexpr float smallestButtonFontHeight = 8.0f;
// Short all-capital texts ("OK", "75", "A/B") read as captions.
constexpr int longestCapitalWord = 5;
constexpr int longestSymbolText = 2;

// Button text keeps clear of the card's sides.
constexpr int buttonTextInset = 8;

// The combo-box arrow: a small chevron centred this far from the right edge.
constexpr float arrowCentreFromRight = 14.0f;
constexpr float arrowHalfWidth = 4.0f;
constexpr float arrowHalfHeight = 2.0f;
constexpr float arrowThickness = 1.5f;

// Where a combo box's text sits: clear of the left edge and of the arrow.
constexpr int comboTextLeft = 8;
constexpr int comboTextRightReserve = 30;

// Every menu's rows have one height, whichever control opened it (a combo box asks
// for its own height): a comfortable mark for the pointer, the body text unshrunk.
constexpr int menuRowHeight = 24;
// A combo box's list longer than this opens in columns, so it fits above or below
// the box on any screen the editor fits on, at any scale.
constexpr int longestMenuColumn = 12;

juce::Font fontFor (FontRole role)
{
    return makeFont (fontSpecFor (role));
}
} // namespace

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawCard (g, button.getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown,
              button.getToggleState(), button.hasKeyboardFocus (false), button.isEnabled());
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto text = button.getButtonText();
    const auto length = text.length(); // code points, not bytes
    const bool isCapitals = length <= longestCapitalWord && text == text.toUpperCase();
    // A dialog's buttons all read alike: "OK" as "Cancel" does.
    const bool inDialog = button.findParentComponentOfClass<juce::AlertWindow>() != nullptr;
    const bool isCaption = ! inDialog && (buttonHeight < smallButtonHeight || isCapitals || length <= longestSymbolText);

    auto font = fontFor (isCaption ? FontRole::label : FontRole::body);

    if (buttonHeight < compactButtonHeight)
        font.setHeight (juce::jmax (static_cast<float> (buttonHeight - compactFontMargin), smallestButtonFontHeight));

    return font;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                  bool shouldDrawButtonAsHighlighted, bool)
{
    auto colour = (button.getToggleState() || shouldDrawButtonAsHighlighted) ? theme::textBright : theme::text;

    if (! button.isEnabled())
        colour = theme::textMuted;

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(), buttonTextInset, 0,
                      juce::jmax (button.getWidth() - 2 * buttonTextInset, 0), juce::jmax (button.getHeight(), 0),
                      juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
juce::Font LookAndFeel::getAlertWindowTitleFont() { return fontFor (FontRole::dialogTitle); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return fontFor (FontRole::body); }
juce::Font LookAndFeel::getAlertWindowFont() { return fontFor (FontRole::body); }

juce::Font LookAndFeel::getPopupMenuFont() { return fontFor (FontRole::body); }

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                             int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, isSeparator ? 0 : menuRowHeight, idealWidth,
                                                     idealHeight);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto columns = juce::jmax (1, (box.getNumItems() + longestMenuColumn - 1) / longestMenuColumn);
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight (menuRowHeight)
        .withMinimumNumColumns (columns)
        .withMaximumNumColumns (columns);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    menuOpener = options.getTargetComponent();
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void LookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    juce::LookAndFeel_V4::preparePopupMenuWindow (newWindow);

    // A menu shown inside another component has no window of its own to take the focus.
    if (auto* opener = std::exchange (menuOpener, nullptr).getComponent(); opener != nullptr && newWindow.isOnDesktop())
        returnKeyboardFocusWhenClosed (newWindow, *opener);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                int, int, int, int, juce::ComboBox& box)
{
    drawCard (g, juce::Rectangle<int> (0, 0, width, height).toFloat(), box.isMouseOverOrDragging(), isButtonDown,
              false, box.hasKeyboardFocus (true), box.isEnabled());

    const auto cx = static_cast<float> (width) - arrowCentreFromRight;
    const auto cy = static_cast<float> (height) * 0.5f;

    juce::Path arrow;
    arrow.startNewSubPath (cx - arrowHalfWidth, cy - arrowHalfHeight);
    arrow.lineTo (cx, cy + arrowHalfHeight);
    arrow.lineTo (cx + arrowHalfWidth, cy - arrowHalfHeight);

    g.setColour (box.isEnabled() ? theme::text : theme::textMuted);
    g.strokePath (arrow, juce::PathStrokeType (arrowThickness, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return fontFor (FontRole::value); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboTextLeft, 1, box.getWidth() - comboTextRightReserve, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft); // repaints only on a change
}

//==============================================================================
juce::Font LookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&) { return fontFor (FontRole::value); }

//==============================================================================
std::unique_ptr<juce::LowLevelGraphicsContext> LookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                   juce::Point<int> origin,
                                                                                   const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<WindowGraphicsContext> (imageToRenderOn, origin, initialClip);
}
} // namespace vestrel::ui
