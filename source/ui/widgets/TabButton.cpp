/*
 * Paints a toggle button as a card: the constructor makes each click flip the toggle state, and
 * paintButton draws the card from that state plus hover, press, focus and enabled, then the label
 * in upper case.
 */
#include "ui/widgets/TabButton.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; owners lay the button out themselves.
constexpr int initialWidth = 96;
constexpr int initialHeight = 56;
} // namespace

TabButton::TabButton (const juce::String& buttonText) : juce::Button (buttonText)
{
    setButtonText (buttonText);
    // The toggle state each click flips is what paintButton reads as "on".
    setClickingTogglesState (true);
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (buttonText);
}

void TabButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, on,
              hasKeyboardFocus (false), isEnabled());

    auto colour = (shouldDrawButtonAsHighlighted || on) ? theme::textBright : theme::text;

    // Disabled wins over hover and on, so a disabled button that is on still draws its label
    // muted.
    if (! isEnabled())
        colour = theme::textMuted;

    g.setColour (colour);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace vestrel::ui::widgets
