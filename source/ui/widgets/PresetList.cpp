#include "ui/widgets/PresetList.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// Layout of the top bar.
const juce::Rectangle<int> searchArea { 24, 32, 455, 36 };
const juce::Rectangle<int> sortArea { 487, 32, 89, 36 };
constexpr int ruleY = 68;
constexpr int searchIndentLeft = 12;
constexpr int searchIndentTop = 8;
constexpr juce::uint8 searchHighlightAlpha = 0x4C;

// Rows: 66 px each, starting under the top bar; everything below moves up by the
// scroll offset.
constexpr int rowsLeft = 24;
constexpr int rowsTop = 84;
constexpr int rowWidth = 552;
constexpr int rowHeight = 66;
// Rows starting this close to the bottom edge are not painted: it is the margin
// left free under the last visible row.
constexpr int bottomMargin = 32;

// Positions inside a row, relative to its top.
constexpr int numberLeft = 40, numberTop = 25, numberWidth = 24, numberHeight = 15;
constexpr int textLeft = 72, textWidth = 363;
constexpr int nameTop = 16, nameHeight = 18;
constexpr int descriptionTop = 34, descriptionHeight = 16;
constexpr int badgeLeft = 419, badgeTop = 23, badgeWidth = 63, badgeHeight = 20;

// The AUDITION box, relative to the row's top.
constexpr int auditionLeft = 498;
constexpr int auditionTop = 20;
constexpr int auditionWidth = 72;
constexpr int auditionHeight = 25;
constexpr juce::uint8 auditionMarkAlpha = 0x2E;  // lime wash of the marked box
constexpr juce::uint8 auditionHoverAlpha = 0x66; // lime outline of the hovered box
constexpr float auditionHoverLift = 0.1f;        // the hovered box lifts off the surface a little

constexpr float cornerSize = 2.0f;

// Pixels per unit of JUCE's wheel delta. A mouse wheel's notch is about a fifth of a
// unit on every desktop, so a notch moves the rows about one and a half rows.
constexpr float wheelPixelsPerUnit = 500.0f;

const juce::String emptyListText { "No presets match the search." };
constexpr int emptyListTop = 108;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

//==============================================================================
HairBorderButton::HairBorderButton (const juce::String& buttonText) : juce::Button (buttonText)
{
    setButtonText (buttonText);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (buttonText);
}

void HairBorderButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, false,
              hasKeyboardFocus (false), isEnabled());

    auto colour = shouldDrawButtonAsHighlighted ? theme::textBright : theme::text;

    if (! isEnabled())
        colour = theme::textMuted;

    g.setColour (colour);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
PresetList::PresetList()
{
    searchEditor = std::make_unique<juce::TextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    searchEditor->setTextToShowWhenEmpty (utf8 ("search presets\xe2\x80\xa6"), theme::textDim);
    styleTextEditor (*searchEditor, makeFont (fontSpecFor (FontRole::body)), theme::panel, theme::hairline,
                     theme::accent, theme::textBright, theme::accent.withAlpha (searchHighlightAlpha));
    searchEditor->setIndents (searchIndentLeft, searchIndentTop);
    searchEditor->onTextChange = [this]
    {
        if (onSearchChanged)
            onSearchChanged (searchEditor->getText());
    };
    addAndMakeVisible (*searchEditor);

    sortButton = std::make_unique<HairBorderButton> (utf8 ("SORT \xc2\xb7 A\xe2\x86\x92Z"));
    sortButton->onClick = [this]
    {
        if (onSortToggled)
            onSortToggled();
    };
    addAndMakeVisible (*sortButton);
}

void PresetList::resized()
{
    searchEditor->setBounds (searchArea);
    sortButton->setBounds (sortArea);
}

void PresetList::setSortLabel (const juce::String& text)
{
    sortButton->setButtonText (text);
    sortButton->repaint();
}

//==============================================================================
int PresetList::rowAt (juce::Point<int> position) const
{
    if (entries.empty() || position.x < rowsLeft || position.x >= rowsLeft + rowWidth)
        return -1;

    const auto offsetFromFirstRow = position.y - rowsTop + scrollOffset;

    if (offsetFromFirstRow < 0)
        return -1;

    const auto row = offsetFromFirstRow / rowHeight;
    return row < static_cast<int> (entries.size()) ? row : -1;
}

juce::Rectangle<int> PresetList::rowBounds (int row) const
{
    return { rowsLeft, rowsTop + rowHeight * row - scrollOffset, rowWidth, rowHeight };
}

juce::Rectangle<int> PresetList::auditionBounds (int row) const
{
    return { auditionLeft, rowsTop + auditionTop + rowHeight * row - scrollOffset, auditionWidth, auditionHeight };
}

bool PresetList::isInAuditionBox (juce::Point<int> position, int row) const
{
    return row >= 0 && auditionBounds (row).contains (position);
}

void PresetList::ensureRowVisible (int row)
{
    if (row < 0 || row >= static_cast<int> (entries.size()))
        return;

    // Whole rows are visible between the top of the rows and the bottom margin.
    const auto visibleHeight = getHeight() - (rowsTop + bottomMargin);
    const auto top = rowHeight * row;

    if (top < scrollOffset)
        scrollOffset = top;
    else if (top + rowHeight > scrollOffset + visibleHeight)
        scrollOffset = top + rowHeight - visibleHeight;

    scrollOffset = juce::jmax (0, scrollOffset);
}

int PresetList::largestScrollOffset() const
{
    const auto visibleHeight = getHeight() - (rowsTop + bottomMargin);
    return juce::jmax (0, rowHeight * static_cast<int> (entries.size()) - visibleHeight);
}

//==============================================================================
void PresetList::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position.toInt());
}

void PresetList::updateHover (juce::Point<int> position)
{
    const auto row = rowAt (position);
    const auto boxRow = isInAuditionBox (position, row) ? row : -1;

    if (row != hoverRow || boxRow != auditionHoverRow)
    {
        hoverRow = row;
        auditionHoverRow = boxRow;
        repaint();
    }
}

void PresetList::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel up (a positive delta) brings the earlier rows back into view.
    wheelRemainder -= wheel.deltaY * wheelPixelsPerUnit;
    const auto step = static_cast<int> (wheelRemainder);
    wheelRemainder -= static_cast<float> (step);

    const auto target = juce::jlimit (0, largestScrollOffset(), scrollOffset + step);

    // Held against either end, the wheel builds up nothing to undo on the way back.
    if (target != scrollOffset + step)
        wheelRemainder = 0.0f;

    if (target == scrollOffset)
        return;

    scrollOffset = target;
    repaint();

    // The rows moved under a mouse that stayed put.
    updateHover (e.position.toInt());
}

void PresetList::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1 || auditionHoverRow != -1)
    {
        hoverRow = -1;
        auditionHoverRow = -1;
        repaint();
    }
}

void PresetList::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position.toInt();
    const auto row = rowAt (position);

    if (row < 0)
        return;

    if (isInAuditionBox (position, row))
    {
        // A second click on the marked box clears the mark but still auditions.
        auditionRow = auditionRow == row ? -1 : row;
        repaint();

        if (onAudition)
            onAudition (row);

        return;
    }

    if (row == selectedRow)
        return;

    selectedRow = row;
    repaint();

    if (onSelect)
        onSelect (row);
}

void PresetList::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Each click of a pair on the AUDITION box has already acted on its own.
    const auto position = e.position.toInt();
    const auto row = rowAt (position);

    if (row >= 0 && ! isInAuditionBox (position, row) && onLoad)
        onLoad (row);
}

juce::MouseCursor PresetList::getMouseCursor()
{
    return rowAt (getMouseXYRelative()) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

//==============================================================================
void PresetList::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);
    g.setColour (theme::hairline);
    g.fillRect (0, ruleY, getWidth(), 1);

    if (entries.empty())
    {
        g.setColour (theme::textDim);
        g.setFont (makeFont (fontSpecFor (FontRole::body)));
        g.drawText (emptyListText, 0, emptyListTop, getWidth(), juce::jmax (0, getHeight() - emptyListTop),
                    juce::Justification::centredTop, false);
        return;
    }

    for (int row = 0; row < static_cast<int> (entries.size()); ++row)
        if (const auto* entry = entries[static_cast<size_t> (row)])
            paintRow (g, row, *entry);
}

void PresetList::paintRow (juce::Graphics& g, int row, const presets::PresetEntry& entry) const
{
    const auto bounds = rowBounds (row);
    const auto top = bounds.getY();

    // Rows wholly above the band or starting in the bottom margin are left out;
    // the others are painted whole, unclipped.
    if (top + rowHeight <= rowsTop || top >= getHeight() - bottomMargin)
        return;

    if (row == selectedRow)
    {
        g.setColour (theme::accentGlow);
        g.fillRect (bounds);
        g.setColour (theme::accentDeep);
        g.drawRect (bounds, 1);
    }
    else if (row == hoverRow)
    {
        g.setColour (theme::hoverWash);
        g.fillRect (bounds);
    }

    // The display position, not the catalogue position: every list starts at 01.
    g.setColour (theme::textDim);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (juce::String (row + 1).paddedLeft ('0', 2), numberLeft, top + numberTop, numberWidth, numberHeight,
                juce::Justification::centredLeft, false);

    g.setColour (entry.available ? theme::textBright : theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::body)));
    g.drawText (entry.displayName, textLeft, top + nameTop, textWidth, nameHeight, juce::Justification::centredLeft, true);

    g.setColour (theme::textDim);
    g.setFont (makeFont (fontSpecFor (FontRole::bodySmall)));
    g.drawText (entry.description, textLeft, top + descriptionTop, textWidth, descriptionHeight,
                juce::Justification::centredLeft, true);

    if (entry.flagship)
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (static_cast<float> (badgeLeft) + 0.5f, static_cast<float> (top + badgeTop) + 0.5f,
                                static_cast<float> (badgeWidth - 1), static_cast<float> (badgeHeight - 1), cornerSize, 1.0f);
        g.setFont (makeFont (fontSpecFor (FontRole::label)));
        g.drawText ("FLAGSHIP", badgeLeft, top + badgeTop, badgeWidth, badgeHeight, juce::Justification::centred, false);
    }

    juce::Colour fill = theme::surface, outline = theme::hairline, label = theme::text;

    if (row == auditionRow)
    {
        fill = theme::accent.withAlpha (auditionMarkAlpha);
        outline = theme::accent;
        label = theme::accent;
    }
    else if (row == auditionHoverRow)
    {
        fill = theme::surface.brighter (auditionHoverLift);
        outline = theme::accent.withAlpha (auditionHoverAlpha);
        label = theme::textBright;
    }

    const auto box = auditionBounds (row);
    const auto boxF = box.toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (boxF, cornerSize);
    g.setColour (outline);
    g.drawRoundedRectangle (boxF.getX() + 0.5f, boxF.getY() + 0.5f, boxF.getWidth() - 1.0f, boxF.getHeight() - 1.0f,
                            cornerSize, 1.0f);
    g.setColour (label);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText ("AUDITION", box, juce::Justification::centred, false);
}
} // namespace vestrel::ui::widgets
