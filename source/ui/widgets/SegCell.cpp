/*
 * Sizes a toggle cell to fit its heading-font text and paints it as a card whose text colour
 * follows its enabled, on and hover states.
 */
#include "ui/widgets/SegCell.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// A cell is never narrower than this, and keeps this much room around its text.
constexpr int narrowestCell = 43;
constexpr int textPadding = 24;
constexpr int cellHeight = 32;
} // namespace

SegCell::SegCell (const juce::String& cellText) : juce::Button (cellText)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setButtonText (cellText);
    // A heading text 30 wide gives max(43, 30 + 24) = 54; one 10 wide stays at the narrowest, 43.
    setSize (juce::jmax (narrowestCell, textWidthForRole (FontRole::heading, cellText) + textPadding), cellHeight);
}

void SegCell::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, on,
              hasKeyboardFocus (false), isEnabled());

    auto colour = theme::text;

    // Disabled is tested first, so a disabled cell reads muted even when it is on or hovered.
    if (! isEnabled())
        colour = theme::textMuted;
    else if (on || shouldDrawButtonAsHighlighted)
        colour = theme::textBright;

    g.setColour (colour);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centred, false);
}
} // namespace vestrel::ui::widgets
