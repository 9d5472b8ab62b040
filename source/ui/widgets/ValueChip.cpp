#include "ui/widgets/ValueChip.h"

#include "engine/Lfo.h"
#include "ui/Theme.h"
#include "ui/ValueFormatting.h"
#include "ui/matrix/ModulationModel.h"
#include "ui/widgets/SourceChip.h"

#include <cmath>

namespace vestrel::ui::widgets
{
namespace
{
// A chip's starting size; the cards size it from getIdealWidth.
constexpr int initialWidth = 87;
constexpr int initialHeight = 22;

// Text sits this far in from either side of the card.
constexpr int textInset = 4;
// Room kept between the caption and the value when both show.
constexpr int captionGap = 8;
// getIdealWidth's margins: around the value alone, around caption and value.
constexpr int idealMarginWithoutCaption = 8;
constexpr int idealMarginWithCaption = 16;
constexpr int idealSlack = 2;

// A value too wide for the chip shrinks in half-pixel steps, but never below a
// height that still reads on screen; past that it is cut with an ellipsis.
constexpr float smallestValueHeight = 8.0f;
constexpr float valueHeightStep = 0.5f;

// Drag speed: the whole range over 200 px, or over 2000 px for fine moves with
// shift or ctrl held.
constexpr double dragPixelsForFullRange = 200.0;
constexpr double fineDragPixelsForFullRange = 2000.0;
// Keys move a hundredth of the range per press, a thousandth with shift; the wheel
// moves a hundredth per unit of wheel travel.
constexpr double keyStep = 0.01;
constexpr double fineKeyStep = 0.001;
constexpr double wheelStep = 0.01;

// The drop-target look while a source is dragged over the chip.
constexpr float dropCornerSize = 2.0f;
constexpr float dropOutlineThickness = 1.5f;
// The strip along the bottom that names the source a drop routed here.
constexpr int stripInset = 2;
constexpr int stripHeight = 2;

// The inline editor sits inside the card and keeps the value's font.
constexpr int editorInsetX = 4;
constexpr int editorInsetY = 2;
const juce::BorderSize<int> editorBorder { 1, 4, 1, 4 };
constexpr juce::uint8 editorHighlightAlpha = 0x4C;

// The rate's text shows the tempo division while this switch says "sync".
const juce::String lfoRateID { "lfo1Rate" };
const juce::String lfoSyncID { "lfo1Sync" };
constexpr int lfoSyncOn = 1;

// A parameter's own text that is only a number says less than our two decimals.
const juce::String bareNumberCharacters { "0123456789-.eE " };

juce::Font valueFont() { return makeFont (fontSpecFor (FontRole::value)); }

int widthIn (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}
} // namespace

//==============================================================================
ValueChip::ValueChip()
{
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setHelpText ("Drag vertically, use arrow keys, or double-click to type a value.");
}

ValueChip::ValueChip (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& id,
                      const juce::String& captionText)
    : ValueChip()
{
    bindParameter (parameterTree, id, captionText);
}

ValueChip::~ValueChip()
{
    removeListeners();
    // A chip that goes mid-drag still closes the host's gesture.
    endDrag();
}

void ValueChip::bindParameter (juce::AudioProcessorValueTreeState& parameterTree, const juce::String& id,
                               const juce::String& captionText)
{
    // Whatever was under way belongs to the old parameter: its gesture ends there,
    // and text typed in its units is dropped rather than written to the new one.
    endDrag();
    cancelInlineEdit();
    removeListeners();

    tree = &parameterTree;
    parameterID = id;
    parameter = parameterTree.getParameter (id);
    caption = captionText;

    setTitle (caption.isNotEmpty() ? caption : parameterID);

    if (parameterID.isNotEmpty())
    {
        watch.watch (*tree, parameterID);

        if (parameterID == lfoRateID)
            watch.watch (*tree, lfoSyncID);
    }

    repaint();
}

void ValueChip::removeListeners()
{
    watch.unwatchAll();
}

void ValueChip::setDisplayText (const juce::String& text)
{
    displayText = text;
    setDescription (text);
    repaint();
}

//==============================================================================
juce::String ValueChip::getValueText() const
{
    if (parameter == nullptr)
        return displayText;

    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getValue());
    const auto& range = parameter->getNormalisableRange();
    const double value = range.snapToLegalValue (range.convertFrom0to1 (normalised));

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->choices[choice->getIndex()].toUpperCase();

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        return parameter->getValue() >= 0.5f ? "ON" : "OFF";

    // Synced, the rate knob picks a note division, not a frequency.
    if (parameterID == lfoRateID && tree != nullptr && getChoiceIndex (*tree, lfoSyncID) == lfoSyncOn)
        return lfoSyncDivisions[static_cast<size_t> (syncDivisionIndex (normalised))].label;

    if (auto formatted = formatParameterValue (parameterID, value); formatted.isNotEmpty())
        return formatted;

    const auto own = parameter->getCurrentValueAsText();
    return own.containsOnly (bareNumberCharacters) ? formatPlainValue (value) : own;
}

int ValueChip::getIdealWidth() const
{
    return getIdealWidthFor (getValueText());
}

int ValueChip::getIdealWidthFor (const juce::String& text) const
{
    const auto captionPart = caption.isNotEmpty() ? textWidthForRole (FontRole::label, caption) + idealMarginWithCaption
                                                  : idealMarginWithoutCaption;
    return captionPart + (text.isNotEmpty() ? widthIn (valueFont(), text) : 0) + idealSlack;
}

//==============================================================================
void ValueChip::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto bounds = getLocalBounds().toFloat();

    drawCard (g, bounds, hovered || dragHover, dragging, false, hasKeyboardFocus (false), isEnabled());

    if (dragHover)
    {
        g.setColour (theme::accentGlow);
        g.fillRoundedRectangle (bounds, dropCornerSize);
        g.setColour (theme::modulation);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                juce::jmax (0.0f, bounds.getHeight() - 1.0f), dropCornerSize, dropOutlineThickness);
    }

    if (auto* editor = inlineEditor.get(); editor == nullptr || ! editor->isVisible())
    {
        const auto room = juce::jmax (width - 2 * textInset, 0);
        const auto captionWidth = caption.isNotEmpty() ? textWidthForRole (FontRole::label, caption) : 0;
        const auto text = getValueText();
        auto font = valueFont();
        auto textWidth = widthIn (font, text);
        juce::Rectangle<int> valueArea { textInset, 0, room, height };

        // The caption gives way first: a value that needs the room takes all of it.
        if (caption.isNotEmpty() && textWidth + captionWidth + captionGap <= room)
        {
            const auto captionSpan = juce::jmin (captionWidth + captionGap, room);
            g.setColour (theme::text);
            g.setFont (makeFont (fontSpecFor (FontRole::label)));
            g.drawText (textForRole (FontRole::label, caption), juce::Rectangle<int> (textInset, 0, captionSpan, height),
                        juce::Justification::centredLeft, true);
            valueArea = { textInset + captionSpan, 0, room - captionSpan, height };
        }
        else if (textWidth > room && text.isNotEmpty() && font.getHeight() > smallestValueHeight)
        {
            auto fontHeight = font.getHeight();

            do
            {
                fontHeight = juce::jlimit (0.1f, 10000.0f, fontHeight - valueHeightStep);
                font = font.withHeight (fontHeight);
                textWidth = widthIn (font, text);
            } while (textWidth > room && fontHeight > smallestValueHeight);
        }

        g.setColour (isEnabled() ? theme::textBright : theme::textMuted);
        g.setFont (font);
        g.drawText (text, valueArea, juce::Justification::centredLeft, true);
    }

    if (sourceKey.isNotEmpty())
    {
        g.setColour (sourceTint);
        g.fillRect (stripInset, height - stripHeight, width - 2 * stripInset, stripHeight);
    }
}

void ValueChip::resized()
{
    if (auto* editor = inlineEditor.get())
        editor->setBounds (editorBounds());
}

juce::Rectangle<int> ValueChip::editorBounds() const
{
    return { editorInsetX, editorInsetY, juce::jmax (getWidth() - 2 * editorInsetX, 0),
             juce::jmax (getHeight() - 2 * editorInsetY, 0) };
}

//==============================================================================
void ValueChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ValueChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ValueChip::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();

    if (parameter == nullptr)
        return;

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        toggle();
    }
    else
    {
        // A press whose release never arrived (a modal window took the mouse, say)
        // must not leave its gesture open under the new one.
        endDrag();
        dragging = true;
        mouseDownPosition = e.getPosition();
        dragStartValue = parameter->getValue();
        parameter->beginChangeGesture();
    }

    repaint();
}

void ValueChip::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || parameter == nullptr)
        return;

    const auto fine = e.mods.isShiftDown() || e.mods.isCtrlDown();
    const auto travel = static_cast<double> (mouseDownPosition.y - e.getPosition().y);
    const auto value = dragStartValue + travel / (fine ? fineDragPixelsForFullRange : dragPixelsForFullRange);
    parameter->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, value)));
}

void ValueChip::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    endDrag();
    repaint();
}

void ValueChip::endDrag()
{
    if (! dragging)
        return;

    dragging = false;

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void ValueChip::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        beginInlineEdit();
}

void ValueChip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways scrolling, and any scrolling over a chip with nothing to change,
    // belongs to whatever holds the chip.
    if (parameter == nullptr || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    step (static_cast<double> (wheel.deltaY) * wheelStep);
}

void ValueChip::focusGained (FocusChangeType) { repaint(); }

void ValueChip::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
bool ValueChip::keyPressed (const juce::KeyPress& key)
{
    if (parameter == nullptr)
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        beginInlineEdit();
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            toggle();
            repaint();
        }
        else
        {
            beginInlineEdit();
        }

        return true;
    }

    int direction = 0;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    else
        return false;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A choice moves one entry at a time and stops at either end without
        // writing anything.
        const auto current = choice->getIndex();
        const auto next = juce::jlimit (0, juce::jmax (choice->choices.size() - 1, 0), current + direction);

        if (next != current)
            writeNormalised (choice->convertTo0to1 (static_cast<float> (next)));
    }
    else
    {
        step (direction * (key.getModifiers().isShiftDown() ? fineKeyStep : keyStep));
    }

    repaint();
    return true;
}

void ValueChip::step (double delta)
{
    writeNormalised (static_cast<double> (parameter->getValue()) + delta);
}

void ValueChip::toggle()
{
    writeNormalised (parameter->getValue() >= 0.5f ? 0.0 : 1.0);
}

// One discrete edit: one gesture around one write.
void ValueChip::writeNormalised (double normalised)
{
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, normalised)));
    parameter->endChangeGesture();
}

//==============================================================================
juce::String ValueChip::editableText() const
{
    if (parameter == nullptr)
        return {};

    // The value in the parameter's own units, as the typed text will be read, and
    // only as precise as the chip shows it. A choice or a switch is its index.
    const auto& range = parameter->getNormalisableRange();
    const double value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));

    if (auto text = formatEditableValue (parameterID, value); text.isNotEmpty())
        return text;

    return juce::String (value);
}

void ValueChip::beginInlineEdit()
{
    auto editor = std::make_unique<juce::TextEditor>();
    styleTextEditor (*editor, valueFont(), theme::surface, theme::accentBright, theme::accentBright, theme::textBright,
                     theme::accent.withAlpha (editorHighlightAlpha));
    editor->setBorder (editorBorder);
    editor->setText (editableText(), false);
    editor->selectAll();
    editor->setBounds (editorBounds());

    inlineEditor.open (std::move (editor), [this] { commitInlineEdit(); }, [this] { cancelInlineEdit(); });
    repaint();
}

void ValueChip::commitInlineEdit()
{
    auto* editor = inlineEditor.get();

    // Left as it opened, the editor changes nothing: its text is the value rounded
    // for reading, and writing that back would move the value by the rounding.
    if (editor == nullptr || parameter == nullptr || editor->getText() == editableText())
    {
        cancelInlineEdit();
        return;
    }

    // Typed text is a plain number in the parameter's own units; anything that
    // isn't one (including "nan", which the parser would otherwise pass through)
    // reads as 0 and is then clamped into the range.
    auto typed = editor->getText().trim().getDoubleValue();

    if (std::isnan (typed))
        typed = 0.0;

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), typed);
    writeNormalised (parameter->convertTo0to1 (static_cast<float> (clamped)));

    inlineEditor.close();
    repaint();
}

void ValueChip::cancelInlineEdit()
{
    inlineEditor.close();
    repaint();
}

//==============================================================================
bool ValueChip::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.isString() && details.description.toString().isNotEmpty();
}

void ValueChip::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void ValueChip::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void ValueChip::itemDropped (const SourceDetails& details)
{
    dragHover = false;

    const auto key = details.description.isString() ? details.description.toString() : juce::String();
    const auto routed = details.description.isString() && tree != nullptr
                     && assignDroppedSource (*tree, sourceIndexForKey (key), destIndexForParam (parameterID));

    // A refused drop clears the strip: the chip no longer claims a routing it
    // can't vouch for.
    sourceKey = routed ? key : juce::String();
    sourceTint = routed ? sourceColour (key) : juce::Colours::transparentBlack;
    repaint();
}
} // namespace vestrel::ui::widgets
