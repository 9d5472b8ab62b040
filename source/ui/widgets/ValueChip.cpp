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

// The row of the LFO's note divisions the text names ("1/8"), or -1.
int divisionNamed (const juce::String& text)
{
    const auto name = text.trim().removeCharacters (" ");

    for (size_t row = 0; row < lfoSyncDivisions.size(); ++row)
        if (name == lfoSyncDivisions[row].label)
            return static_cast<int> (row);

    return -1;
}

int widthIn (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}
} // namespace

//==============================================================================
ValueChip::ValueChip()
{
    setSize (initialWidth, initialHeight);
    takeInput (false);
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
    takeInput (parameter != nullptr);

    setTitle (caption.isNotEmpty() ? caption : parameterID);

    if (parameterID.isNotEmpty())
    {
        watch.watch (*tree, parameterID);

        if (parameterID == lfoRateID)
            watch.watch (*tree, lfoSyncID);
    }

    // Whether, and from where, a destination is modulated is up to the slots'
    // sources and destinations; their amounts and curves don't change it.
    if (destIndexForParam (parameterID) > 0)
        for (int slot = 1; slot <= matrix::numSlots; ++slot)
            for (const auto* suffix : { "Source", "Dest" })
                watch.watch (*tree, "mod" + juce::String (slot) + suffix);

    followRouting();
    repaint();
}

void ValueChip::takeInput (bool shouldTake)
{
    setWantsKeyboardFocus (shouldTake);
    setInterceptsMouseClicks (shouldTake, shouldTake);
}

void ValueChip::followRouting()
{
    const auto key = tree != nullptr ? keyForSource (sourceRoutedTo (*tree, destIndexForParam (parameterID))) : juce::String();

    if (key == sourceKey)
        return;

    sourceKey = key;
    sourceTint = key.isNotEmpty() ? sourceColour (key) : juce::Colours::transparentBlack;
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

    if (isSwitch())
    {
        toggle();
    }
    else
    {
        // A press whose release never arrived (a modal window took the mouse, say)
        // must not leave its gesture open under the new one. The host hears of
        // this one only once the drag moves the value.
        endDrag();
        dragging = true;
        mouseDownPosition = e.getPosition();
        dragStartValue = parameter->getValue();
        edit.begin (*parameter);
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
    edit.write (value);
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
    edit.end();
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

    // A switch flips with each notch, whichever way it turns; a longer choice moves
    // one entry per notch; a value moves with the wheel's travel.
    if (isSwitch())
        toggle();
    else if (entryCount() > 0)
        writeEntry (juce::jlimit (0, entryCount() - 1, currentEntry() + (wheel.deltaY > 0.0f ? 1 : -1)));
    else
        step (static_cast<double> (wheel.deltaY) * wheelStep);
}

void ValueChip::focusGained (FocusChangeType) { repaint(); }

void ValueChip::focusLost (FocusChangeType) { repaint(); }

//==============================================================================
bool ValueChip::keyPressed (const juce::KeyPress& key)
{
    // While the editor is open the keys come from it: one it leaves (Ctrl + space,
    // Shift + Return) must not reopen it over what was typed, flip a switch or step
    // the value under it.
    if (parameter == nullptr || inlineEditor.get() != nullptr)
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        beginInlineEdit();
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        if (isSwitch())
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

    if (entryCount() > 0)
    {
        // A choice (or a switch) moves one entry at a time and stops at either end
        // without writing anything.
        writeEntry (juce::jlimit (0, entryCount() - 1, currentEntry() + direction));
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

int ValueChip::entryCount() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->choices.size();

    return dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr ? 2 : 0;
}

int ValueChip::currentEntry() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->getIndex();

    return parameter->getValue() >= 0.5f ? 1 : 0;
}

void ValueChip::writeEntry (int entry)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        writeNormalised (choice->convertTo0to1 (static_cast<float> (entry)));
    else
        writeNormalised (entry > 0 ? 1.0 : 0.0);
}

int ValueChip::entryNamed (const juce::String& text) const
{
    // Choice names are written with a hyphen ("-1"); the minus sign reads as one.
    const auto name = text.trim().replaceCharacter (0x2212, '-');

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].isNotEmpty() && name.equalsIgnoreCase (choice->choices[i]))
                return i;

        return -1;
    }

    // A bool's names are the ones its chip shows.
    return name.equalsIgnoreCase ("on") ? 1 : name.equalsIgnoreCase ("off") ? 0 : -1;
}

void ValueChip::toggle()
{
    writeEntry (currentEntry() > 0 ? 0 : 1);
}

// One discrete edit: one gesture around one write, or nothing when the value is
// already there.
void ValueChip::writeNormalised (double normalised)
{
    edit.writeOnce (*parameter, normalised);
}

//==============================================================================
void ValueChip::beginInlineEdit()
{
    auto editor = std::make_unique<juce::TextEditor>();
    styleTextEditor (*editor, valueFont(), theme::surface, theme::accentBright, theme::accentBright, theme::textBright,
                     theme::accent.withAlpha (editorHighlightAlpha));
    editor->setBorder (editorBorder);

    // The value as the chip shows it, so what is typed reads in the unit the player
    // was looking at.
    openingText = parameter != nullptr ? getValueText() : juce::String();
    openedOnDivision = parameterID == lfoRateID && tree != nullptr && getChoiceIndex (*tree, lfoSyncID) == lfoSyncOn;
    editor->setText (openingText, false);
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
    if (editor == nullptr || parameter == nullptr || editor->getText() == openingText)
    {
        cancelInlineEdit();
        return;
    }

    const auto typed = editor->getText();
    const auto& range = parameter->getNormalisableRange();

    if (const auto entry = entryCount() > 0 ? entryNamed (typed) : -1; entry >= 0)
    {
        writeEntry (entry);
    }
    else if (const auto row = parameterID == lfoRateID ? divisionNamed (typed) : -1; row >= 0)
    {
        // A note length sets the synced rate. Running free, the rate has no tempo to
        // measure one by, and "1/4" could as well mean a quarter of a hertz: rather
        // than guess, the rate stays as it was.
        if (openedOnDivision)
            writeNormalised (static_cast<double> (row) / static_cast<double> (lfoSyncDivisions.size() - 1));
    }
    else if (const auto value = readTypedValue (parameterID, typed, openingText, { range.start, range.end }))
    {
        // A number, in the unit it was shown in unless another is typed; a choice
        // or a switch also still takes its index. Text with no number writes nothing.
        writeNormalised (parameter->convertTo0to1 (static_cast<float> (*value)));
    }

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

    if (details.description.isString() && tree != nullptr)
        assignDroppedSource (*tree, sourceIndexForKey (details.description.toString()), destIndexForParam (parameterID));

    // The strip shows what the matrix now holds: the source just routed, or, when the
    // drop was refused, whatever (if anything) already modulates the parameter.
    followRouting();
    repaint();
}
} // namespace vestrel::ui::widgets
