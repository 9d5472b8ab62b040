#include "ui/widgets/DriveThumbnail.h"

#include "engine/DriveShaper.h"
#include "processor/ParameterVocabularies.h"
#include "ui/Theme.h"
#include "ui/ValueFormatting.h"

#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// A starting size; the drive card places it.
constexpr int initialWidth = 160;
constexpr int initialHeight = 36;

constexpr float cornerSize = 2.0f;
// The curve keeps this far from the edges.
constexpr float plotInset = 4.0f;
// Points along the input axis: enough for a smooth bend at the size it is shown.
constexpr int curvePoints = 96;
// Full-scale output reaches this fraction of the plot's height above (or below) the
// zero line, so a curve at ±1 stays clear of the outline.
constexpr float curveHeightScale = 0.45f;
constexpr float curveThickness = 1.5f;
// The zero line over the curve: half a pixel of dim text, faint enough not to hide it.
constexpr float zeroLineThickness = 0.5f;
constexpr juce::uint8 zeroLineAlpha = 0x66;

// Gains up to this are 0 dB of drive: "soft" then draws the plain diagonal.
constexpr float unityDriveLimit = 1.000001f;

// Pixels of vertical drag that sweep the whole drive range.
constexpr double dragPixelsForFullRange = 200.0;

// The inline editor's text sits this far inside its outline, and the editor this
// far inside the thumbnail.
constexpr int editorBorderVertical = 1;
constexpr int editorBorderHorizontal = 4;
constexpr int editorInsetX = 4;
constexpr int editorInsetY = 6;
constexpr juce::uint8 editorHighlightAlpha = 76;

// The curve the user sees for a mode at a drive gain (1 or more), from the engine's
// own transfer functions. "soft" is shown normalised to reach the corners at any
// drive, so the picture shows the bend rather than the level drop; "fold" is shown
// without its anti-aliasing (previous input = this input gives the plain sine).
float displayedTransfer (DriveMode mode, float x, float gain) noexcept
{
    switch (mode)
    {
        case DriveMode::diode:
            return diodeTransfer (x, gain);
        case DriveMode::fold:
            return foldTransfer (x, x, gain);
        case DriveMode::soft:
        default:
            return gain <= unityDriveLimit ? x : softTransfer (x, gain) / softTransfer (1.0f, gain);
    }
}

float realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

DriveThumbnail::DriveThumbnail (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree),
      driveParameter (tree.getParameter ("drive")),
      driveModeParameter (tree.getParameter ("driveMode"))
{
    watch.watch (parameterTree, "drive");
    watch.watch (parameterTree, "driveMode");

    setSize (initialWidth, initialHeight);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

DriveThumbnail::~DriveThumbnail()
{
    watch.unwatchAll();

    // Closed with the window in the middle of a drag: the host must still see the
    // gesture end, or it would go on treating the parameter as held.
    edit.end();

    inlineEditor.close();
}

//==============================================================================
void DriveThumbnail::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, cornerSize);
    g.setColour (theme::hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f),
                            cornerSize, 1.0f);

    const auto w = juce::jmax (width - 2.0f * plotInset, 0.0f);
    const auto h = juce::jmax (height - 2.0f * plotInset, 0.0f);

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto decibels = driveParameter != nullptr ? realValue (*driveParameter) : 0.0f;
    const auto gain = juce::jmax (std::pow (10.0f, decibels / 20.0f), 1.0f);
    const auto modeIndex = driveModeParameter != nullptr ? juce::jlimit (0, 2, juce::roundToInt (realValue (*driveModeParameter))) : 0;
    const auto mode = static_cast<DriveMode> (modeIndex);

    const auto zeroY = h * 0.5f + plotInset;
    juce::Path curve;

    for (int i = 0; i < curvePoints; ++i)
    {
        const auto along = static_cast<float> (i) / static_cast<float> (curvePoints - 1);
        const auto x = 2.0f * along - 1.0f;
        const auto y = juce::jlimit (-1.0f, 1.0f, displayedTransfer (mode, x, gain));
        const auto point = juce::Point<float> (w * along + plotInset, zeroY - h * curveHeightScale * y);

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (theme::accent);
    g.strokePath (curve, juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (theme::textDim.withAlpha (zeroLineAlpha));
    g.fillRect (juce::Rectangle<float> (plotInset, zeroY, w, zeroLineThickness));
}

//==============================================================================
void DriveThumbnail::mouseDown (const juce::MouseEvent& e)
{
    if (driveParameter == nullptr)
        return;

    // The host hears of the drag once it moves the value.
    dragging = true;
    dragStartY = e.y;
    dragStartValue = driveParameter->getValue();
    edit.begin (*driveParameter);
}

void DriveThumbnail::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || driveParameter == nullptr)
        return;

    edit.write (static_cast<double> (dragStartY - e.y) / dragPixelsForFullRange + dragStartValue);
}

void DriveThumbnail::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;
    edit.end();
}

void DriveThumbnail::mouseDoubleClick (const juce::MouseEvent&)
{
    if (driveParameter == nullptr)
        return;

    auto editor = std::make_unique<juce::TextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    styleTextEditor (*editor, makeFont (fontSpecFor (FontRole::value)), theme::surface, theme::accentBright,
                     theme::accentBright, theme::textBright, theme::accent.withAlpha (editorHighlightAlpha));
    editor->setBorder ({ editorBorderVertical, editorBorderHorizontal, editorBorderVertical, editorBorderHorizontal });
    // The drive as its chip shows it, so a bare number reads as decibels.
    openingText = formatParameterValue ("drive", realValue (*driveParameter));
    editor->setText (openingText, false);
    editor->selectAll();
    editor->setBounds (editorInsetX, editorInsetY, juce::jmax (getWidth() - 2 * editorInsetX, 0),
                       juce::jmax (getHeight() - 2 * editorInsetY, 0));
    editor->setEscapeAndReturnKeysConsumed (true);

    inlineEditor.open (std::move (editor), [this] { commitInlineEdit(); }, [this] { closeInlineEdit(); });
}

void DriveThumbnail::commitInlineEdit()
{
    auto* editor = inlineEditor.get();

    // Left as it opened, the text is the value rounded to a tenth of a decibel:
    // writing it back would move the value by the rounding.
    if (editor == nullptr || driveParameter == nullptr || editor->getText() == openingText)
    {
        closeInlineEdit();
        return;
    }

    // Text with no number (including "nan") leaves the drive as it was.
    const auto& range = driveParameter->getNormalisableRange();
    if (const auto decibels = readTypedValue ("drive", editor->getText(), openingText, { range.start, range.end }))
        edit.writeOnce (*driveParameter, driveParameter->convertTo0to1 (static_cast<float> (*decibels)));

    closeInlineEdit();
}

void DriveThumbnail::closeInlineEdit()
{
    inlineEditor.close();
    repaint();
}
} // namespace vestrel::ui::widgets
