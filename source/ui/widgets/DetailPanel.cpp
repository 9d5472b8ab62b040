/*
 * Shows the details of one selected preset in a fixed column: a category line, title, description,
 * a preview picture and a two-column table of label and value pairs, with a LOAD button and a
 * favourite star below. setEntry is where data arrives: it stores a raw pointer to the entry and
 * the category name, enables or disables both buttons, and looks up and decodes the preview
 * picture once, so paint only draws what setEntry left behind. The entry is read again on every
 * paint, so it must stay alive while it is set. Clicks are only forwarded to onLoad and
 * onFavouriteToggled; the star's lit state comes from the owner through setFavourite.
 */
#include "ui/widgets/DetailPanel.h"

#include "processor/RegularFileRead.h"
#include "ui/Theme.h"

#include <cmath>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace vestrel::ui::widgets
{
namespace
{
// Where preview pictures are looked for, below each folder of the two walks.
constexpr const char* previewsFolderPath = "presets/previews";
// The working directory and five of its ancestors; the module file and seven of its
// ancestors (its own folder among them).
constexpr int workingDirectoryWalkLength = 6;
constexpr int moduleWalkLength = 8;

// Column geometry in component pixels.
const juce::Rectangle<int> loadArea { 24, 386, 178, 46 };
// Starts 8 px after loadArea ends (24 + 178 = 202) and ends at 256, the same right edge as the
// 232-px text areas that start at 24.
const juce::Rectangle<int> starArea { 210, 386, 46, 46 };
const juce::Rectangle<int> categoryLineArea { 24, 32, 232, 13 };
const juce::Rectangle<int> titleArea { 24, 64, 232, 34 };
const juce::Rectangle<int> descriptionArea { 24, 114, 232, 60 };
constexpr int descriptionMaxLines = 3;

// The box spans x 24 to 256 and y 190 to 286; the picture area (36 to 244, 214 to 278) leaves 12
// px at each side and 8 px below.
const juce::Rectangle<int> previewBox { 24, 190, 232, 96 };
const juce::Rectangle<int> previewCaptionArea { 36, 198, 200, 12 };
const juce::Rectangle<int> previewPictureArea { 36, 214, 208, 64 };

// The signature table: two columns, rows from y 302 sharing 60 px, never under 20 px.
constexpr int signatureLeft = 24;
// Starts 16 px below the preview box. Rows share the 60 px: 2 rows get 30 px each, while 4 rows
// would get 15 and are raised to 20.
constexpr int signatureTop = 302;
constexpr int signatureColumnWidth = 116;
constexpr int signatureTableHeight = 60;
constexpr int signatureMinRowHeight = 20;
// Each cell puts an 11-px label on top; its value takes the rest of the row height.
constexpr int signatureLabelHeight = 11;

constexpr float cornerSize = 2.0f;

// The LOAD button darkens while pressed and brightens a little under the mouse.
constexpr float accentPressedDarkening = 0.15f;
constexpr float accentHoverLift = 0.05f;
constexpr float accentOutlineThickness = 1.5f;
constexpr float focusOutlineThickness = 2.0f;

// The star: ten points alternating between the outer and inner radius.
constexpr int starPoints = 10;
constexpr float starOuterRadius = 10.0f;
constexpr float starInnerRadius = 4.0f;

// Reads the literal's bytes as UTF-8, so the non-ASCII separator in the flagship line comes out as
// one character.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Up to `length` folders from `start` upwards; the walk ends at a path that is empty
// or doesn't exist.
juce::File searchUpwards (const juce::String& src, juce::File folder, int length)
{
    // Each step tries folder/presets/previews/src, then moves one folder up.
    for (int step = 0; step < length; ++step)
    {
        // A default-constructed start folder has an empty path, so the walk ends at once.
        if (folder.getFullPathName().isEmpty() || ! folder.exists())
            break;

        const auto previews = folder.getChildFile (previewsFolderPath);
        const auto candidate = previews.getChildFile (src);

        // The name was checked already; this keeps the lookup inside the folder even so.
        if (candidate.getParentDirectory() == previews)
            if (auto found = fileIfExists (candidate); found != juce::File())
                return found;

        folder = folder.getParentDirectory();
    }

    return {};
}

juce::Rectangle<float> insetOutline (juce::Rectangle<float> bounds)
{
    // Moves the outline half a pixel in, so a stroke centred on it stays inside the bounds. The
    // size shrinks by one pixel but never below zero.
    return { bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
             juce::jmax (0.0f, bounds.getHeight() - 1.0f) };
}
} // namespace

//==============================================================================
juce::File fileIfExists (const juce::File& file)
{
    // An empty result is the same value as juce::File(), which every caller compares against to
    // mean "not found".
    if (file.getFullPathName().isEmpty())
        return {};

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Asked without opening, which for a FIFO would wait.
    struct stat status {};
    // Only regular files pass; directories, FIFOs and devices give the empty result. stat follows
    // symbolic links.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode))
        return file;
#else
    if (file.existsAsFile())
        return file;
#endif

    return {};
}

juce::Image loadPreviewPicture (const juce::File& file)
{
    // Opened without waiting, so a FIFO swapped in after the lookup is refused too.
    const auto read = readRegularFile (file, largestPreviewFileBytes);

    // Any other outcome gives an invalid Image, which drawPreview shows as "NO PREVIEW".
    if (read.outcome != FileReadOutcome::read)
        return {};

    return decodePreviewPicture (read.bytes.getData(), read.bytes.getSize());
}

bool isSafePreviewName (const juce::String& src)
{
    // Rejects empty names, any slash or backslash, any "..", a leading '~' and ".". For example,
    // "tone.png" passes, while "sub/tone.png" and "a..b.png" fail.
    return src.isNotEmpty() && ! src.containsAnyOf ("/\\") && ! src.contains ("..") && ! src.startsWithChar ('~')
           && src != ".";
}

juce::File findPreviewImage (const juce::String& src, const juce::File& workingDirectory, const juce::File& moduleFile)
{
    if (! isSafePreviewName (src))
        return {};

    // A match under the working directory wins; the module walk runs only when that walk finds
    // nothing.
    if (auto found = searchUpwards (src, workingDirectory, workingDirectoryWalkLength); found != juce::File())
        return found;

    return searchUpwards (src, moduleFile, moduleWalkLength);
}

// The overload used by setEntry, with the process's real starting points.
juce::File findPreviewImage (const juce::String& src)
{
    // The module's own file: the plug-in's shared library inside a host, the
    // program itself when linked in.
    return findPreviewImage (src, juce::File::getCurrentWorkingDirectory(),
                             juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

//==============================================================================
AccentButton::AccentButton (const juce::String& buttonText) : juce::Button (buttonText)
{
    // The title is the name given to the button for accessibility.
    setButtonText (buttonText);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (buttonText);
}

void AccentButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Disabled, it reads as a plain card with dim text: nothing here to press.
    if (! isEnabled())
    {
        drawCard (g, getLocalBounds().toFloat(), false, false, false, false, false);
        g.setColour (theme::textMuted);
        g.setFont (makeFont (fontSpecFor (FontRole::heading)));
        g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    auto fill = theme::accent;

    // Pressed takes precedence over hover, so a held button never shows the hover tint.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (accentPressedDarkening);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (accentHoverLift);

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerSize);

    // With keyboard focus, a brighter outline 2 px thick replaces the 1.5-px accent one.
    if (hasKeyboardFocus (false))
    {
        g.setColour (theme::accentBright);
        g.drawRoundedRectangle (insetOutline (bounds), cornerSize, focusOutlineThickness);
    }
    else
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (insetOutline (bounds), cornerSize, accentOutlineThickness);
    }

    // Text in the background colour, so it stands out against the accent fill.
    g.setColour (theme::background);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (getButtonText().toUpperCase(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
StarButton::StarButton() : juce::Button ("favourite")
{
    // Toggleable, but a click does not flip it; the lit state changes only through setFavourite or
    // enableForEntry, after the owner handles onFavouriteToggled.
    setToggleable (true);
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Favourite preset");
}

void StarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = getToggleState();
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, on,
              hasKeyboardFocus (false), isEnabled());

    // Skips building the path when nothing of the button is visible.
    if (g.isClipEmpty())
        return;

    // When on, accent; otherwise bright while hovered and plain text at rest. Disabled overrides
    // all three.
    auto colour = on ? theme::accent : (shouldDrawButtonAsHighlighted ? theme::textBright : theme::text);

    if (! isEnabled())
        colour = theme::textMuted;

    // Point 0 straight above the centre, the others following clockwise on screen.
    const auto cx = static_cast<float> (getWidth()) / 2.0f;
    const auto cy = static_cast<float> (getHeight()) / 2.0f;
    juce::Path star;

    for (int i = 0; i < starPoints; ++i)
    {
        const auto radius = i % 2 == 0 ? starOuterRadius : starInnerRadius;
        // Steps of 36 degrees starting at minus 90. Screen y grows downward, so i = 0 points
        // straight up. The outer radius at even i makes five tips.
        const auto angle = (0.2f * static_cast<float> (i) - 0.5f) * juce::MathConstants<float>::pi;
        const juce::Point<float> point { cx + radius * std::cos (angle), cy + radius * std::sin (angle) };

        if (i == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }

    star.closeSubPath();
    g.setColour (colour);

    // A favourite is filled; otherwise it is a 1-px mitered outline.
    if (on)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
DetailPanel::DetailPanel()
{
    // Both buttons must exist before enableForEntry runs, because it dereferences them.
    loadButton = std::make_unique<AccentButton> ("LOAD");
    // Only forwards the click when a handler is set; the panel changes nothing itself.
    loadButton->onClick = [this]
    {
        if (onLoad)
            onLoad();
    };
    addAndMakeVisible (*loadButton);

    starButton = std::make_unique<StarButton>();
    starButton->onClick = [this]
    {
        if (onFavouriteToggled)
            onFavouriteToggled();
    };
    addAndMakeVisible (*starButton);
    // entry starts out null, so both buttons begin disabled.
    enableForEntry();
}

// With no preset selected there is nothing to load or star.
void DetailPanel::enableForEntry()
{
    loadButton->setEnabled (entry != nullptr);
    starButton->setEnabled (entry != nullptr);

    // Clears the star so a favourite from the previous entry does not stay lit.
    if (entry == nullptr)
        starButton->setToggleState (false, juce::dontSendNotification);
}

void DetailPanel::resized()
{
    loadButton->setBounds (loadArea);
    starButton->setBounds (starArea);
}

void DetailPanel::setEntry (const presets::PresetEntry* newEntry, const juce::String& newCategoryName)
{
    entry = newEntry;
    categoryName = newCategoryName;
    // Cleared first, so a failed lookup or decode shows "NO PREVIEW" rather than the last picture.
    previewImage = {};

    enableForEntry();

    // The lookup and decode run on the calling thread, reading the disk on each call that has an
    // entry.
    if (entry != nullptr)
        if (const auto file = findPreviewImage (entry->previewSrc); file != juce::File())
            previewImage = loadPreviewPicture (file);

    repaint();
}

void DetailPanel::setFavourite (bool isFavourite)
{
    starButton->setToggleState (isFavourite, juce::dontSendNotification);
}

void DetailPanel::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);
    const auto labelFont = makeFont (fontSpecFor (FontRole::label));

    // With no entry only this text is drawn; enableForEntry has already disabled the buttons.
    if (entry == nullptr)
    {
        g.setColour (theme::textDim);
        g.setFont (labelFont);
        g.drawText ("NO SELECTION", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // A flagship entry gets a prefix and the accent colour; others show the category name alone in
    // the plain text colour.
    const auto categoryLine = entry->flagship ? utf8 ("FLAGSHIP \xc2\xb7 ") + categoryName : categoryName;
    g.setColour (entry->flagship ? theme::accent : theme::text);
    g.setFont (labelFont);
    g.drawText (categoryLine.toUpperCase(), categoryLineArea, juce::Justification::centredLeft, true);

    g.setColour (theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::display)));
    g.drawText (entry->displayName, titleArea, juce::Justification::centredLeft, true);

    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::body)));
    // The description is fitted into the area on at most three lines.
    g.drawFittedText (entry->description, descriptionArea, juce::Justification::topLeft, descriptionMaxLines);

    drawPreview (g);

    // An entry with no pairs leaves the table space empty.
    if (! entry->signature.empty())
        drawSignature (g);
}

void DetailPanel::drawPreview (juce::Graphics& g) const
{
    const auto box = previewBox.toFloat();
    g.setColour (theme::well);
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (insetOutline (box), cornerSize, 1.0f);

    const auto labelFont = makeFont (fontSpecFor (FontRole::label));
    g.setColour (theme::textDim);
    g.setFont (labelFont);
    g.drawText ("SIGNAL PREVIEW", previewCaptionArea, juce::Justification::centredLeft, false);

    if (previewImage.isValid())
    {
        if (! g.isClipEmpty())
            g.drawImage (previewImage, previewPictureArea.toFloat(),
                         juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                                                   | juce::RectanglePlacement::onlyReduceInSize));
        return;
    }

    g.setColour (theme::textDim);
    g.drawText ("NO PREVIEW", previewPictureArea, juce::Justification::centred, false);
}

void DetailPanel::drawSignature (juce::Graphics& g) const
{
    // Has its own guard, so it also works when called without paint's check.
    if (entry == nullptr || entry->signature.empty())
        return;

    const auto pairs = static_cast<int> (entry->signature.size());
    // Two pairs per row, rounded up: 5 pairs make 3 rows.
    const auto rows = (pairs + 1) / 2;
    // With 3 rows, 60 / 3 = 20; with 1 row the single row takes all 60 px.
    const auto rowHeight = juce::jmax (signatureMinRowHeight, signatureTableHeight / juce::jmax (1, rows));
    const auto labelFont = makeFont (fontSpecFor (FontRole::label));
    const auto valueFont = makeFont (fontSpecFor (FontRole::value));

    for (int k = 0; k < pairs; ++k)
    {
        const auto& pair = entry->signature[static_cast<size_t> (k)];
        // Even k goes in the left column and odd k in the right. For example, k = 3 lands at x =
        // 140 in the second row.
        const auto x = signatureLeft + signatureColumnWidth * (k % 2);
        const auto y = signatureTop + rowHeight * (k / 2);

        g.setColour (theme::textDim);
        g.setFont (labelFont);
        g.drawText (pair.label.toUpperCase(), x, y, signatureColumnWidth, signatureLabelHeight,
                    juce::Justification::topLeft, true);

        g.setColour (theme::textBright);
        g.setFont (valueFont);
        // The value sits under its label, in the row's remaining height, clamped at zero.
        g.drawText (pair.value, x, y + signatureLabelHeight, signatureColumnWidth,
                    juce::jmax (0, rowHeight - signatureLabelHeight), juce::Justification::topLeft, true);
    }
}
} // namespace vestrel::ui::widgets
