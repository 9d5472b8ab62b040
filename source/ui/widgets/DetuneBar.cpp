#include "ui/widgets/DetuneBar.h"

#include "ui/Theme.h"
#include "ui/ValueFormatting.h"
#include "ui/widgets/ValueChip.h"

#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
const juce::String detuneID { "osc2Detune" };

// The bar's size as the synth page places it.
constexpr int defaultWidth = 280;
constexpr int defaultHeight = 32;

// The right end belongs to the read-out: a 56 × 22 chip in a 64 px slice.
constexpr int readoutSlice = 64;
constexpr int readoutWidth = 56;
constexpr int readoutHeight = 22;

// The track sits 4 px in from the left and 4 px short of the read-out's slice, with
// 5 px above and below.
constexpr int trackInsetX = 4;
constexpr int trackInsetY = 5;
constexpr float trackCorner = 2.0f;
constexpr juce::uint8 trackOutlineAlpha = 82; // a faint hairline: the track is a groove, not a card

// The caption sits inside the track, 4 px further in on each side.
constexpr int captionInsetX = 8;

// The thumb stops 2 px short of each end of the track so its outline stays inside.
constexpr float thumbEndGap = 2.0f;
constexpr float thumbDiameter = 12.0f;
constexpr float thumbOutline = 2.0f;
constexpr float fillHeight = 5.0f;
constexpr float fillCorner = 2.5f;
// The centre mark is 3 px shorter than the track, so it reads as a tick, not a wall.
constexpr float centreMarkShortening = 3.0f;

// The focus ring runs round the track with a little gap, inside the bar's margin.
constexpr float focusRingOffset = 2.5f;
constexpr float focusRingStroke = 2.0f;
constexpr float focusRingCorner = 3.0f;

// An arrow key steps the detune by this many cents.
constexpr double keyStepCents = 1.0;

// The inline editor: the value font with a little air, and the theme's edit colours.
const juce::BorderSize<int> editorBorder { 1, 4, 1, 4 };
constexpr juce::uint8 editorHighlightAlpha = 76;

const juce::String centSign = juce::String::charToString (0x00a2);
} // namespace

juce::String formatDetune (double cents)
{
    const auto whole = juce::roundToInt (cents);

    if (whole == 0)
        return "0 " + centSign;

    return (whole > 0 ? "+" : "") + juce::String (whole) + " " + centSign;
}

//==============================================================================
DetuneBar::DetuneBar (juce::AudioProcessorValueTreeState& parameterTree)
    : tree (&parameterTree), parameter (parameterTree.getParameter (detuneID))
{
    watch.watch (*tree, detuneID);

    readout = std::make_unique<ValueChip>();
    readout->setDisplayText (formatDetune (getRealValue()));
    addAndMakeVisible (*readout);

    setTitle ("Detune");
    // Without its parameter the bar has nothing for the keys to do: it is no Tab stop.
    setWantsKeyboardFocus (parameter != nullptr);
    setSize (defaultWidth, defaultHeight);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

DetuneBar::~DetuneBar()
{
    watch.unwatchAll();
    // A bar that goes mid-drag still closes the host's gesture.
    endDrag();
    inlineEditor.close();
    readout.reset();
}

//==============================================================================
double DetuneBar::getRealValue() const
{
    if (parameter == nullptr)
        return 0.0;

    const auto& range = parameter->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void DetuneBar::setRealValue (double cents)
{
    // NaN would pass the clamp and reach the engine; it is no detune at all.
    if (parameter == nullptr || std::isnan (cents))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), cents);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (clamped)));
}

void DetuneBar::writeCents (double cents)
{
    if (parameter == nullptr || std::isnan (cents))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), cents);
    edit.writeOnce (*parameter, parameter->convertTo0to1 (static_cast<float> (clamped)));
}

juce::Rectangle<int> DetuneBar::trackArea() const noexcept
{
    const auto width = juce::jmax (juce::jmax (getWidth() - readoutSlice, 0) - 2 * trackInsetX, 0);
    return { trackInsetX, trackInsetY, width, juce::jmax (getHeight() - 2 * trackInsetY, 0) };
}

//==============================================================================
void DetuneBar::paint (juce::Graphics& g)
{
    const auto track = trackArea();
    const auto trackF = track.toFloat();
    const auto cx = static_cast<float> (trackInsetX) + trackF.getWidth() * 0.5f;
    const auto cy = static_cast<float> (trackInsetY) + trackF.getHeight() * 0.5f;
    // A track too short for the thumb keeps it at the centre rather than running it backwards.
    const auto halfTravel = juce::jmax (trackF.getWidth() * 0.5f - thumbEndGap, 0.0f);

    // Where the value sits between the ends of the range, -1..1.
    const auto value = getRealValue();
    float position = 0.0f;

    if (parameter != nullptr)
    {
        const auto& range = parameter->getNormalisableRange();
        const auto halfSpan = (static_cast<double> (range.end) - range.start) * 0.5;

        if (halfSpan > 0.0)
            position = static_cast<float> (juce::jlimit (-1.0, 1.0, (value - (range.start + halfSpan)) / halfSpan));
    }

    g.setColour (theme::surface);
    g.fillRoundedRectangle (trackF, trackCorner);

    g.setColour (theme::hairline.withAlpha (trackOutlineAlpha));
    g.drawRoundedRectangle (trackF.getX() + 0.5f, trackF.getY() + 0.5f, juce::jmax (trackF.getWidth() - 1.0f, 0.0f),
                            juce::jmax (trackF.getHeight() - 1.0f, 0.0f), trackCorner, 1.0f);

    // The caption keeps to the half of the track that the fill and the thumb leave
    // free: the left while the detune is up or zero, the right while it is down.
    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (textForRole (FontRole::label, "DETUNE"),
                juce::Rectangle<int> (captionInsetX, 0,
                                      juce::jmax (juce::jmax (getWidth() - readoutSlice, 0) - 2 * captionInsetX, 0),
                                      getHeight()),
                position < 0.0f ? juce::Justification::centredRight : juce::Justification::centredLeft, true);

    g.setColour (theme::text);
    g.fillRect (juce::Rectangle<float> (1.0f, juce::jmax (trackF.getHeight() - centreMarkShortening, 0.0f))
                    .withCentre ({ cx, cy }));

    const auto thumbX = cx + position * halfTravel;

    g.setColour (theme::accent);
    g.fillRoundedRectangle (juce::jmin (cx, thumbX), cy - fillHeight * 0.5f, std::abs (thumbX - cx), fillHeight, fillCorner);

    const auto thumb = juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre ({ thumbX, cy });
    g.fillEllipse (thumb);
    g.setColour (theme::panel);
    g.drawEllipse (thumb, thumbOutline);

    // The read-out follows the value here, so every repaint (including the one
    // automation posts) keeps the two in step. Handing over an unchanged text would
    // repaint the chip, and with it this bar, for ever.
    if (const auto text = formatDetune (value); readout->getValueText() != text)
        readout->setDisplayText (text);
}

void DetuneBar::paintOverChildren (juce::Graphics& g)
{
    if (! hasKeyboardFocus (false))
        return;

    g.setColour (theme::accentBright);
    g.drawRoundedRectangle (trackArea().toFloat().expanded (focusRingOffset), focusRingCorner, focusRingStroke);
}

void DetuneBar::resized()
{
    const auto slice = getLocalBounds().removeFromRight (juce::jmin (getWidth(), readoutWidth));
    readout->setBounds (slice.withSizeKeepingCentre (readoutWidth, readoutHeight));

    if (auto* editor = inlineEditor.get())
        editor->setBounds (trackArea());
}

//==============================================================================
void DetuneBar::mouseDown (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    // A press whose release never arrived (a modal window took the mouse, say)
    // must not leave its gesture open under the new one. The host hears of this one
    // once the drag moves the value.
    endDrag();
    dragging = true;
    dragStartX = e.x;
    dragStartValue = parameter->getValue();
    edit.begin (*parameter);
    repaint();
}

void DetuneBar::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || parameter == nullptr)
        return;

    // The whole track width sweeps the whole range, so the thumb keeps pace with
    // the mouse; a bar with no track left has nothing to drag.
    const auto usable = trackArea().getWidth();

    if (usable <= 0)
        return;

    edit.write (dragStartValue + static_cast<double> (e.x - dragStartX) / usable);
}

void DetuneBar::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    endDrag();
    repaint();
}

void DetuneBar::endDrag()
{
    if (! dragging)
        return;

    dragging = false;
    edit.end();
}

void DetuneBar::mouseDoubleClick (const juce::MouseEvent&)
{
    beginInlineEdit();
}

void DetuneBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways scrolling, and any scrolling over a bar with nothing to change,
    // belongs to whatever holds the bar.
    if (parameter == nullptr || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // One unit of wheel travel is one cent: fine enough to tune a slow beat.
    writeCents (getRealValue() + static_cast<double> (wheel.deltaY));
}

bool DetuneBar::keyPressed (const juce::KeyPress& key)
{
    if (parameter == nullptr || key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        beginInlineEdit();
        return true;
    }

    const auto up = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey);
    const auto down = key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey);

    if (! up && ! down)
        return false;

    writeCents (getRealValue() + (up ? keyStepCents : -keyStepCents));
    return true;
}

//==============================================================================
void DetuneBar::beginInlineEdit()
{
    if (parameter == nullptr)
        return;

    auto editor = std::make_unique<juce::TextEditor>();
    styleTextEditor (*editor, makeFont (fontSpecFor (FontRole::value)), theme::surface, theme::accentBright,
                     theme::accentBright, theme::textBright, theme::accent.withAlpha (editorHighlightAlpha));
    editor->setBorder (editorBorder);
    // The value as the read-out shows it, so a bare number reads as cents.
    openingText = formatDetune (getRealValue());
    editor->setText (openingText, false);
    editor->selectAll();
    editor->setBounds (trackArea());
    editor->setEscapeAndReturnKeysConsumed (true);

    inlineEditor.open (std::move (editor), [this] { commitInlineEdit(); }, [this] { cancelInlineEdit(); });
}

void DetuneBar::commitInlineEdit()
{
    auto* editor = inlineEditor.get();

    // Left as it opened, the text is the value rounded to whole cents: writing it
    // back would move the value by the rounding.
    if (editor == nullptr || parameter == nullptr || editor->getText() == openingText)
    {
        inlineEditor.close();
        return;
    }

    // Text with no number (including "nan") leaves the detune as it was.
    const auto& range = parameter->getNormalisableRange();
    if (const auto cents = readTypedValue (detuneID, editor->getText(), openingText, { range.start, range.end }))
        writeCents (*cents);

    inlineEditor.close();
    repaint();
}

void DetuneBar::cancelInlineEdit()
{
    inlineEditor.close();
    repaint();
}
} // namespace vestrel::ui::widgets
