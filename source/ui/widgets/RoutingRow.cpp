#include "ui/widgets/RoutingRow.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; the matrix panel gives each row its own bounds.
constexpr int initialWidth = 680;
constexpr int initialHeight = 60;

constexpr float rowCornerSize = 2.0f;
// Everything sits this far inside the row's outline.
constexpr int rowPadding = 12;

// Columns, left to right.
constexpr int indexColumnWidth = 24;
constexpr int dotColumnWidth = 12;
constexpr int sourceWidth = 140;
constexpr int destinationWidth = 160;
constexpr int amountColumnWidth = 220;
constexpr int curveCellWidth = 40;
constexpr int clearWidth = 32;
constexpr int columnGap = 8;

// The bar is slim and centred in its column; its track leaves room for "−100%".
constexpr int amountBarWidth = 220;
constexpr int amountBarHeight = 15;
constexpr int amountTrackWidth = 156;

// The "in use" dot beside the slot number.
constexpr float dotDiameter = 6.0f;

// Both curve cells share this group, so turning one on turns the other off.
constexpr int curveRadioGroup = 1;

// What the destination list calls no destination.
const juce::String emptyDestinationText { "off" };
} // namespace

RoutingRow::RoutingRow()
{
    sourceButton.setWantsKeyboardFocus (true);
    sourceButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    sourceButton.setTitle ("Modulation source");
    sourceButton.setHelpText ("Choose the source for this modulation slot.");
    addAndMakeVisible (sourceButton);

    destinationBox.setWantsKeyboardFocus (true);
    destinationBox.setTooltip ("Choose modulation destination");
    addAndMakeVisible (destinationBox);

    amountBar.trackWidth = amountTrackWidth;
    addAndMakeVisible (amountBar);

    linCell = std::make_unique<SegCell> ("LIN");
    expCell = std::make_unique<SegCell> ("EXP");
    linCell->setRadioGroupId (curveRadioGroup);
    expCell->setRadioGroupId (curveRadioGroup);
    linCell->setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (*linCell);
    addAndMakeVisible (*expCell);

    clearButton.setButtonText (juce::String::fromUTF8 ("\xe2\x9c\x95")); // ✕
    clearButton.setWantsKeyboardFocus (true);
    clearButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    clearButton.setTitle ("Clear modulation slot");
    clearButton.setTooltip ("Clear modulation slot");
    clearButton.setHelpText ("Remove the source, destination, and amount from this modulation slot.");
    clearButton.onClick = [this] {
        if (onClear)
            onClear();
    };
    addAndMakeVisible (clearButton);

    setSize (initialWidth, initialHeight);
}

RoutingRow::~RoutingRow() = default;

void RoutingRow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (theme::panel);
    g.fillRoundedRectangle (bounds, rowCornerSize);

    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                            juce::jmax (bounds.getHeight() - 1.0f, 0.0f), rowCornerSize, 1.0f);

    const auto innerWidth = juce::jmax (getWidth() - 2 * rowPadding, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * rowPadding, 0);
    const auto indexWidth = juce::jmin (indexColumnWidth, innerWidth);

    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (textForRole (FontRole::label, juce::String::formatted ("%02d", index)),
                juce::Rectangle<int> (rowPadding, rowPadding, indexWidth, innerHeight),
                juce::Justification::centredLeft, true);

    if (! empty)
    {
        const auto dotWidth = static_cast<float> (juce::jmin (dotColumnWidth, innerWidth - indexWidth));
        const auto x = static_cast<float> (rowPadding + indexWidth) + (dotWidth - dotDiameter) / 2.0f;
        const auto y = static_cast<float> (rowPadding) + (static_cast<float> (innerHeight) - dotDiameter) / 2.0f;
        g.setColour (theme::modulation);
        g.fillEllipse (x, y, dotDiameter, dotDiameter);
    }
}

void RoutingRow::resized()
{
    // Columns are cut off the inner area from the left; a narrow row gives the last
    // ones what is left, down to nothing.
    const auto innerHeight = juce::jmax (getHeight() - 2 * rowPadding, 0);
    auto inner = juce::Rectangle<int> (rowPadding, rowPadding, juce::jmax (getWidth() - 2 * rowPadding, 0), innerHeight);

    inner.removeFromLeft (indexColumnWidth + dotColumnWidth);
    sourceButton.setBounds (inner.removeFromLeft (sourceWidth));

    inner.removeFromLeft (columnGap);
    destinationBox.setBounds (inner.removeFromLeft (destinationWidth));

    inner.removeFromLeft (columnGap);
    const auto amountColumn = inner.removeFromLeft (amountColumnWidth);
    amountBar.setBounds (amountColumn.getX() + (amountColumn.getWidth() - amountBarWidth) / 2,
                         rowPadding + (innerHeight - amountBarHeight) / 2, amountBarWidth, amountBarHeight);

    inner.removeFromLeft (columnGap);
    linCell->setBounds (inner.removeFromLeft (curveCellWidth));
    expCell->setBounds (inner.removeFromLeft (curveCellWidth));

    inner.removeFromLeft (columnGap);
    clearButton.setBounds (inner.removeFromLeft (clearWidth));
}

void RoutingRow::setIndex (int slotNumber)
{
    index = slotNumber;
    repaint();
}

void RoutingRow::setEmpty (bool slotIsEmpty)
{
    empty = slotIsEmpty;
    sourceButton.setVisible (! empty);
    amountBar.setVisible (! empty);

    // The list's own "off", where the list has one; without a notification, or an
    // owner's attachment on the box would write the slot's destination to "off".
    if (empty)
        destinationBox.setText (emptyDestinationText, juce::dontSendNotification);

    repaint();
}

void RoutingRow::setAmount (float amount)
{
    amountBar.setValue (amount);
    repaint();
}

void RoutingRow::setSourceText (const juce::String& text)
{
    sourceButton.setButtonText (text);
    repaint();
}
} // namespace vestrel::ui::widgets
