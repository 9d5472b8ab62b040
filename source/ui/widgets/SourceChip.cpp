#include "ui/widgets/SourceChip.h"

#include "ui/Theme.h"
#include "ui/matrix/ModulationModel.h"

#include <iterator>

namespace vestrel::ui
{
juce::Colour sourceColour (const juce::String& dragKey)
{
    // By source number, so the keys are spelled in one place only (the matrix
    // model's table); "off" and unknown keys share the accent.
    const juce::Colour coloursBySource[] = {
        theme::accent,           theme::sourceVelocity, theme::sourceKey,     theme::sourceModwheel,
        theme::sourceAftertouch, theme::sourceLfo1,     theme::sourceDcw1Env, theme::sourceDcw2Env,
    };

    static_assert (std::size (coloursBySource) == numModSources, "one colour per source, \"off\" first");

    const auto source = sourceIndexForKey (dragKey);
    return juce::isPositiveAndBelow (source, numModSources) ? coloursBySource[source] : theme::accent;
}
} // namespace vestrel::ui

namespace vestrel::ui::widgets
{
namespace
{
// A chip's starting size; owners lay it out themselves.
constexpr int initialWidth = 156;
constexpr int initialHeight = 44;

// The coloured dot at the left edge, and the gap kept before the label.
constexpr float dotDiameter = 10.0f;
constexpr int edgeInset = 8;
constexpr int labelIndent = 18;
// The grip of four dots at the right edge that says "drag me".
constexpr float gripDotDiameter = 3.0f;
constexpr int gripInsetFromRight = 16;
constexpr int gripSpacing = 5;
constexpr int gripRoom = 16;
} // namespace

SourceChip::SourceChip (const juce::String& sourceKey, const juce::String& sourceLabel)
    : key (sourceKey), label (sourceLabel), colour (sourceColour (sourceKey))
{
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTitle (label);
    setHelpText ("Drag to a destination, or press Return to choose a modulation destination.");
}

void SourceChip::setParameterTree (juce::AudioProcessorValueTreeState* tree) { parameterTree = tree; }

//==============================================================================
juce::PopupMenu SourceChip::buildAssignMenu() const
{
    juce::PopupMenu menu;
    // The label as the owner wrote it: the header reads as a sentence, not a caption.
    menu.addSectionHeader ("Assign " + label);

    for (const auto& item : assignMenuItems)
        menu.addItem (item.itemId, item.text, true, false);

    return menu;
}

void SourceChip::showAssignMenu()
{
    if (parameterTree == nullptr)
        return;

    // The chip can be deleted while its menu is open; the weak reference turns a
    // choice that arrives after that into nothing.
    buildAssignMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     [chip = juce::Component::SafePointer<SourceChip> (this)] (int result)
                                     { handleAssignResult (chip, result); });
}

void SourceChip::handleAssignResult (juce::Component::SafePointer<SourceChip> chip, int result)
{
    if (chip == nullptr || chip->parameterTree == nullptr || result == 0)
        return;

    auto destination = static_cast<int> (ModDest::off);

    for (const auto& item : assignMenuItems)
    {
        if (item.itemId == result)
        {
            destination = static_cast<int> (item.destination);
            break;
        }
    }

    // A full matrix refuses the routing; the menu has nothing to tell the user then.
    assignDroppedSource (*chip->parameterTree, sourceIndexForKey (chip->key), destination);
}

//==============================================================================
void SourceChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SourceChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    pressed = false;
    repaint();
}

void SourceChip::mouseDown (const juce::MouseEvent&)
{
    grabKeyboardFocus();
    dragStarted = false;
    pressed = true;
    repaint();
}

void SourceChip::mouseDrag (const juce::MouseEvent&)
{
    // One drag per gesture, and none while the container carries another one (a
    // second finger on another chip, say): the drop targets expect a single source.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr || container->isDragAndDropActive())
        return;

    dragStarted = true;
    // No image of our own: the container drags a faded snapshot of the chip.
    container->startDragging (key, this, juce::ScaledImage(), false, nullptr, nullptr);
}

void SourceChip::mouseUp (const juce::MouseEvent& e)
{
    // A click is a press and release on the spot. A drag, even one shorter than the
    // framework's "moved" threshold, never also opens the menu.
    if (! dragStarted && ! e.mouseWasDraggedSinceMouseDown())
        showAssignMenu();

    dragStarted = false;
    pressed = false;
    repaint();
}

bool SourceChip::keyPressed (const juce::KeyPress& keyPress)
{
    const auto code = keyPress.getKeyCode();

    if (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey)
        return false;

    showAssignMenu();
    return true;
}

//==============================================================================
void SourceChip::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto middle = static_cast<float> (height) * 0.5f;

    drawCard (g, getLocalBounds().toFloat(), hovered, pressed, false, hasKeyboardFocus (false), isEnabled());

    g.setColour (colour);
    g.fillEllipse (static_cast<float> (edgeInset), middle - dotDiameter * 0.5f, dotDiameter, dotDiameter);

    // The grip sits 16 px in from the right edge's inset and lights up in the
    // source's colour under the mouse.
    const auto gripX = juce::jmax (juce::jmax (width - edgeInset, 0) - gripInsetFromRight, 0);
    g.setColour (hovered || pressed ? colour : theme::text);

    for (const auto x : { gripX, gripX + gripSpacing })
        for (const auto y : { middle - 4.0f, middle + 1.0f })
            g.fillEllipse (static_cast<float> (x), y, gripDotDiameter, gripDotDiameter);

    // The label runs from past the dot to just short of the grip.
    const auto indent = juce::jmin (gripX, labelIndent);
    const auto span = gripX - indent;
    const juce::Rectangle<int> labelArea { edgeInset + indent, 0, span - juce::jmin (span, gripRoom), height };

    g.setColour (theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::chip)));
    g.drawText (textForRole (FontRole::chip, label), labelArea, juce::Justification::centredLeft, true);
}
} // namespace vestrel::ui::widgets
