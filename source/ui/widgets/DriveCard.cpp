#include "ui/widgets/DriveCard.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// Everything on the card keeps this far from its edges.
constexpr int contentInset = 8;

// Left to right: the title's room, the mode dropdown, the thumbnail taking what the
// chips at the right end leave.
constexpr int titleWidth = 56;
constexpr int titleToDropdownGap = 8;
constexpr int modeDropdownMinWidth = 112;
constexpr int dropdownToThumbnailGap = 16;
constexpr int amountChipWidth = 104;
constexpr int onChipWidth = 52;
constexpr int chipGap = 8;

constexpr int controlHeight = 20;
// Tall enough to read the curve's bend; a taller card doesn't stretch it.
constexpr int thumbnailMaxHeight = 36;

// The orange bar along the left edge that marks the drive section.
constexpr float accentBarX = 3.0f;
constexpr float accentBarY = 10.0f;
constexpr float accentBarWidth = 2.0f;
constexpr float accentBarCorner = 1.0f;
// The title starts past the bar and gets at most this much of the content width.
constexpr int titleLeft = 16;
constexpr int titleMaxSpan = 64;

// A box as wide as the slot and `height` high (no taller than the slot), centred in it.
juce::Rectangle<int> centredIn (juce::Rectangle<int> slot, int height)
{
    return slot.withSizeKeepingCentre (slot.getWidth(), juce::jmin (height, slot.getHeight()));
}
} // namespace

DriveCard::DriveCard (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree),
      modeDropdown (tree, "driveMode", "Drive mode"),
      thumbnail (tree),
      onChip (tree, "driveEnabled", "ON"),
      amountChip (tree, "drive", "AMOUNT")
{
    addAndMakeVisible (modeDropdown);
    addAndMakeVisible (thumbnail);
    addAndMakeVisible (onChip);
    addAndMakeVisible (amountChip);
}

void DriveCard::resized()
{
    auto content = getLocalBounds().reduced (contentInset);

    content.removeFromLeft (titleWidth);
    content.removeFromLeft (titleToDropdownGap);
    modeDropdown.setBounds (centredIn (content.removeFromLeft (juce::jmax (modeDropdownMinWidth, modeDropdown.getIdealWidth())),
                                       controlHeight));
    content.removeFromLeft (dropdownToThumbnailGap);

    amountChip.setBounds (centredIn (content.removeFromRight (juce::jmax (amountChipWidth, amountChip.getIdealWidth())),
                                     controlHeight));
    content.removeFromRight (chipGap);
    onChip.setBounds (centredIn (content.removeFromRight (juce::jmax (onChipWidth, onChip.getIdealWidth())), controlHeight));
    content.removeFromRight (chipGap);

    thumbnail.setBounds (centredIn (content, thumbnailMaxHeight));
}

void DriveCard::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto contentWidth = juce::jmax (0, width - 2 * contentInset);
    const auto contentHeight = juce::jmax (0, height - 2 * contentInset);

    drawPanel (g, getLocalBounds());

    g.setColour (theme::driveOrange);
    g.fillRoundedRectangle (accentBarX, accentBarY, accentBarWidth,
                            static_cast<float> (juce::jmax (0, height - 2 * static_cast<int> (accentBarY))), accentBarCorner);

    g.setColour (theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, "DRIVE"),
                juce::Rectangle<int> { titleLeft, contentInset, juce::jmax (juce::jmin (contentWidth, titleMaxSpan) - (titleLeft - contentInset), 0),
                                       contentHeight },
                juce::Justification::centredLeft, true);
}
} // namespace vestrel::ui::widgets
