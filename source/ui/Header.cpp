/*
 * Builds the editor's top bar and the value texts its controls show. Header places a preset strip
 * and an A/B chip at fixed offsets from the left edge, and octave step chips with their label, a
 * glide knob, a legato button, a master knob and a settings button at fixed offsets from the right
 * edge. resized() also records where the group dividers go, and paint() draws them along with the
 * mark and title. Preset stepping, browsing and settings clicks are passed on to the header's own
 * callbacks. The octave chips change the "octave" parameter directly, while glide, legato and
 * master are bound through attachments.
 */
#include "ui/Header.h"

#include "engine/SilenceFloors.h"
#include "ui/Theme.h"
#include "ui/widgets/Attachments.h"

#include <cmath>

namespace vestrel::ui
{
namespace
{
// If "octave" is not a choice parameter in the tree, the chips do nothing and the label stays at
// OCT 0.
const juce::String octaveID { "octave" };
const juce::String glideID { "glideTime" };
const juce::String legatoID { "legato" };
const juce::String masterID { "outputGain" };

// The "octave" choices run -2..+2; this index is no shift, and what the label shows
// when the parameter can't be read.
constexpr int octaveCentreIndex = 2;

// U+2212 MINUS SIGN: the value texts use it rather than the hyphen.
const juce::String minusSign = juce::String::charToString (0x2212);

// Below half a millisecond the glide is inaudible and reads as off.
constexpr double glideOffBelowSeconds = 0.0005;

// Layout, left to right: the mark and title, the preset strip, the A/B chip.
constexpr int stripX = 128;
// The strip ends at 128 + 372 = 500, its divider is at 516, and the A/B chip spans 533..581.
constexpr int stripWidth = 372;
constexpr int stripHeight = 36;
constexpr int dividerAfterStripX = 516;
constexpr int abChipX = 533;
constexpr int abChipWidth = 48;
constexpr int chipHeight = 28;

// From the right edge: settings, MASTER, then GLIDE and LEGATO, then the octave group,
// each group closing with a divider one pixel left of where it starts.
constexpr int settingsFromRight = 44;
// With a width w, the settings button spans w-44..w-16 and MASTER spans w-116..w-60. The first
// group boundary is w-132, with its divider at w-133.
constexpr int squareButtonSide = 28;
constexpr int masterFromRight = 116;
constexpr int masterSide = 56;
constexpr int masterGroupWidth = 132;
// Measured from the boundary w-132: LEGATO spans w-209..w-149 and GLIDE spans w-269..w-217. The
// next boundary is w-285, with its divider at w-286. The octave chips and label then sit at w-330,
// w-366 and w-430.
constexpr int legatoFromGroup = 77;
constexpr int legatoWidth = 60;
constexpr int glideFromGroup = 137;
constexpr int glideSide = 52;
constexpr int glideGroupWidth = 153;
constexpr int octaveUpFromGroup = 45;
constexpr int octaveDownFromGroup = 81;
constexpr int octaveLabelFromGroup = 145;
constexpr int octaveLabelWidth = 56;

// Each divider is centred vertically: a 48-pixel header puts it at y 14..34.
constexpr int dividerHeight = 20;

// The diamond mark, 8 px across, and the title beside it.
constexpr float markCentreX = 20.0f;
constexpr float markHalfSize = 4.0f;
constexpr int titleX = 34;
constexpr int titleWidth = 78;
const juce::String titleText { "VESTREL" };

// The A/B chip's letters sit on a slightly rounded fill; its divider leaves a margin.
constexpr float slotCornerSize = 2.0f;
constexpr float chipDividerInset = 4.0f;

// The gear: a ring, a hub and eight short teeth.
constexpr float gearRingRadius = 5.0f;
constexpr float gearRingThickness = 1.4f;
constexpr float gearHubRadius = 1.5f;
constexpr int gearTeeth = 8;
constexpr float gearToothInner = 8.0f;
// The teeth reach 10.4 px from the centre of a 28-pixel button, inside its 14-pixel half-width.
constexpr float gearToothOuter = 10.4f;
constexpr float gearToothThickness = 1.3f;

constexpr float focusCornerSize = 2.0f;
constexpr float focusThickness = 2.0f;

// An unassigned callback is skipped, so a click before the owner wires one up does nothing.
void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

juce::Font labelFont() { return makeFont (fontSpecFor (FontRole::label)); }

// The caption or glyph colour of a small header button.
juce::Colour glyphColour (const juce::Component& c, bool highlighted)
{
    // A disabled control is muted even while hovered.
    if (! c.isEnabled())
        return theme::textMuted;

    return highlighted ? theme::textBright : theme::text;
}

void drawFocusOutline (juce::Graphics& g, const juce::Component& c)
{
    g.setColour (theme::accentBright);
    // The half-pixel offset and the one-pixel-smaller size keep the 2-pixel stroke inside the
    // bounds. jmax stops a zero-sized component from giving a negative rectangle.
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (juce::jmax (0, c.getWidth() - 1)),
                            static_cast<float> (juce::jmax (0, c.getHeight() - 1)), focusCornerSize, focusThickness);
}

juce::AudioParameterChoice* octaveParameter (juce::AudioProcessorValueTreeState& tree)
{
    // Null when the ID is missing or names a parameter of another kind.
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (octaveID));
}
} // namespace

//==============================================================================
juce::String octaveLabelText (int choiceIndex)
{
    // Index 0 reads "OCT −2", 3 reads "OCT +1" and 4 reads "OCT +2".
    if (choiceIndex == octaveCentreIndex)
        return "OCT 0";

    if (choiceIndex < octaveCentreIndex)
        return "OCT " + minusSign + juce::String (octaveCentreIndex - choiceIndex);

    return "OCT +" + juce::String (choiceIndex - octaveCentreIndex);
}

juce::String formatGlideTime (double seconds)
{
    // 0.0004 s reads "0 ms"; 0.0126 s rounds to "13 ms"; 1.5 s is shown in seconds with two
    // decimal places.
    if (seconds < glideOffBelowSeconds)
        return "0 ms";

    if (seconds < 1.0)
        return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms";

    return juce::String (seconds, 2) + " s";
}

juce::String formatMasterGain (double decibels)
{
    // The output still sounds at the bottom of the range (-60 dB); only the engine's
    // silence floor, below it, would be silence.
    if (decibels <= silenceFloorDb)
        return minusSign + juce::String::charToString (0x221E) + " dB";

    // One decimal place, so −6.02 dB reads with a single digit after the point.
    return juce::String (decibels, 1) + " dB";
}

//==============================================================================
Header::StepChip::StepChip (const juce::String& caption) : juce::Button (caption)
{
    setButtonText (caption);
    setSize (squareButtonSide, squareButtonSide);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Only the "+1" caption is titled "Octave up"; any other caption is titled "Octave down".
    setTitle (caption == "+1" ? "Octave up" : "Octave down");
}

void Header::StepChip::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, false,
              hasKeyboardFocus (false), isEnabled());

    g.setColour (glyphColour (*this, shouldDrawButtonAsHighlighted));
    g.setFont (labelFont());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
Header::SettingsButton::SettingsButton() : juce::Button ("settings")
{
    setSize (squareButtonSide, squareButtonSide);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Settings");
    setTooltip ("Settings"); // also stops the button making its own tip
}

void Header::SettingsButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool focused = hasKeyboardFocus (false);
    drawCard (g, getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, false, focused,
              isEnabled());

    // The gear is drawn about the button's centre, so it follows the button's size.
    const auto cx = static_cast<float> (getWidth()) * 0.5f;
    const auto cy = static_cast<float> (getHeight()) * 0.5f;

    g.setColour (glyphColour (*this, shouldDrawButtonAsHighlighted));
    g.drawEllipse (cx - gearRingRadius, cy - gearRingRadius, 2.0f * gearRingRadius, 2.0f * gearRingRadius,
                   gearRingThickness);
    g.fillEllipse (cx - gearHubRadius, cy - gearHubRadius, 2.0f * gearHubRadius, 2.0f * gearHubRadius);

    for (int k = 0; k < gearTeeth; ++k)
    {
        // The teeth are 45° apart, and the first one points along +x.
        const auto angle = static_cast<float> (k) * juce::MathConstants<float>::twoPi / static_cast<float> (gearTeeth);
        const auto c = std::cos (angle);
        const auto s = std::sin (angle);
        g.drawLine (cx + gearToothInner * c, cy + gearToothInner * s, cx + gearToothOuter * c, cy + gearToothOuter * s,
                    gearToothThickness);
    }

    // The outline is drawn last, over the card and the glyph.
    if (focused)
        drawFocusOutline (g, *this);
}

//==============================================================================
Header::ABChip::ABChip()
{
    setSize (abChipWidth, chipHeight);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("A/B compare");
    setHelpText ("Switch between the A and B comparison slots.");
}

void Header::ABChip::toggle()
{
    // Flips the slot and repaints; it calls nothing else.
    slotASelected = ! slotASelected;
    repaint();
}

void Header::ABChip::setSlotA (bool shouldSelectA)
{
    // A repeated choice causes no repaint.
    if (slotASelected == shouldSelectA)
        return;

    slotASelected = shouldSelectA;
    repaint();
}

void Header::ABChip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Header::ABChip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    // Clearing the pressed state here keeps the chip from staying drawn as pressed when the mouse
    // leaves while still held down.
    pressed = false;
    repaint();
}

void Header::ABChip::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    pressed = true;
    // The half that was clicked chooses the slot: on the 48-pixel chip, x below 24 is A, and 24 or
    // more is B.
    slotASelected = e.x < getWidth() / 2;
    repaint();
}

void Header::ABChip::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

bool Header::ABChip::keyPressed (const juce::KeyPress& key)
{
    // Return or space toggles the slot, left picks A and right picks B. Any other key returns
    // false so it can be handled further up.
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        toggle();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey))
    {
        setSlotA (key.isKeyCode (juce::KeyPress::leftKey));
        return true;
    }

    return false;
}

void Header::ABChip::paint (juce::Graphics& g)
{
    const bool focused = hasKeyboardFocus (false);
    drawCard (g, getLocalBounds().toFloat(), hovered, pressed, false, focused, isEnabled());

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // On the 48-pixel chip each letter gets 24 px. The divider is a 1-pixel line at x 23.5 and,
    // with 4 px left at each end, 20 px tall on a 28-pixel chip.
    const auto half = w * 0.5f;

    drawSlotLabel (g, { 0.0f, 0.0f, juce::jmax (0.0f, half), h }, "A", slotASelected);
    drawSlotLabel (g, { half, 0.0f, juce::jmax (0.0f, w - half), h }, "B", ! slotASelected);

    g.setColour (theme::hairline);
    g.fillRect (juce::Rectangle<float> (half - 0.5f, chipDividerInset, 1.0f, h - 2.0f * chipDividerInset));

    if (focused)
        drawFocusOutline (g, *this);
}

void Header::ABChip::drawSlotLabel (juce::Graphics& g, juce::Rectangle<float> half, const juce::String& letter, bool active)
{
    if (active)
    {
        // Only the active letter gets the accent fill and the pale text.
        g.setColour (theme::accentDeep);
        g.fillRoundedRectangle (half, slotCornerSize);
    }

    g.setColour (active ? theme::accentPale : theme::text);
    g.setFont (labelFont());
    g.drawText (letter, half.toNearestInt(), juce::Justification::centred, true);
}

//==============================================================================
Header::Header (juce::AudioProcessorValueTreeState& parameterTree)
    : tree (parameterTree), octaveDownChip (minusSign + "1"), octaveUpChip ("+1"), legatoButton ("LEGATO")
{
    // The strip's actions are passed through call(), so the header's own callbacks can be set or
    // left empty after construction.
    addAndMakeVisible (presetStrip);
    presetStrip.onPreviousPreset = [this] { call (onPreviousPreset); };
    presetStrip.onNextPreset = [this] { call (onNextPreset); };
    presetStrip.onBrowse = [this] { call (onBrowse); };

    addAndMakeVisible (abChip);

    octaveLabel.setJustificationType (juce::Justification::centred);
    octaveLabel.setColour (juce::Label::textColourId, theme::text);
    octaveLabel.setFont (labelFont());
    addAndMakeVisible (octaveLabel);

    octaveDownChip.setTooltip ("Octave " + minusSign + "1");
    octaveUpChip.setTooltip ("Octave +1");
    octaveDownChip.setHelpText ("Lower the oscillator octave by one step.");
    octaveUpChip.setHelpText ("Raise the oscillator octave by one step.");
    // Each chip moves the octave one step and stops at either end of the choices.
    octaveDownChip.onClick = [this] { stepOctave (-1); };
    octaveUpChip.onClick = [this] { stepOctave (+1); };
    addAndMakeVisible (octaveDownChip);
    addAndMakeVisible (octaveUpChip);

    octaveWatch.watch (tree, octaveID);
    // Sets the label once from the current value, before any change arrives.
    updateOctaveDisplay();

    // The header's knobs are captioned by their tooltips, not by text under the dial:
    // there is no room under them. Their value shows in a read-out under the knob
    // while it is hovered, dragged or focused.
    glideKnob = std::make_unique<widgets::KnobWidget> (widgets::KnobWidget::compact, false, false);
    glideKnob->hideLabel();
    glideKnob->setShowsValueWhileActive (true);
    glideKnob->setLabel ("GLIDE");
    glideKnob->setValueFormatter (formatGlideTime);
    glideKnob->setTooltipText (juce::String::fromUTF8 ("portamento time \xc2\xb7 0 = off"));
    addAndMakeVisible (*glideKnob);
    // The attachment is made after the knob is configured and added.
    glideAttachment = widgets::makeSliderAttachment (tree, glideID, *glideKnob);

    legatoButton.setTooltip (juce::String::fromUTF8 (
        "legato \xe2\x80\x94 retrigger envelopes only on note transitions, not on every note."));
    legatoButton.setHelpText ("Toggle legato envelope retriggering.");
    addAndMakeVisible (legatoButton);

    legatoAttachment = widgets::makeButtonAttachment (tree, legatoID, legatoButton);

    // MASTER uses the standard knob size (56 px) and GLIDE the compact one (52 px).
    masterKnob = std::make_unique<widgets::KnobWidget> (widgets::KnobWidget::standard, false, false);
    masterKnob->hideLabel();
    masterKnob->setShowsValueWhileActive (true);
    masterKnob->setLabel ("MASTER");
    masterKnob->setValueFormatter (formatMasterGain);
    masterKnob->setTooltipText ("master output gain");
    addAndMakeVisible (*masterKnob);
    masterAttachment = widgets::makeSliderAttachment (tree, masterID, *masterKnob);

    addAndMakeVisible (settingsButton);
    settingsButton.onClick = [this] { call (onOpenSettings); };
}

// The octave watch and the attachments go first (they are the last members), then the
// controls they served.
Header::~Header() = default;

void Header::setPresetName (const juce::String& name) { presetStrip.setPresetName (name); }

void Header::setPresetCounter (int index, int total) { presetStrip.setPresetCounter (index, total); }

void Header::updateOctaveDisplay()
{
    const auto* octave = octaveParameter (tree);
    // A missing parameter reads as the centre index, "OCT 0".
    octaveLabel.setText (octaveLabelText (octave != nullptr ? octave->getIndex() : octaveCentreIndex),
                         juce::dontSendNotification);
}

void Header::stepOctave (int delta)
{
    auto* octave = octaveParameter (tree);

    if (octave == nullptr)
        return;

    const auto current = octave->getIndex();
    // With five choices the index is clamped to 0..4, so +1 at index 4 stays at 4.
    const auto target = juce::jlimit (0, octave->choices.size() - 1, current + delta);

    // At either end nothing changes, and the host sees no empty gesture.
    if (target == current)
        return;

    // The index is snapped to the parameter's range and then normalised: with five choices (range
    // 0..4), index 3 becomes 0.75.
    const auto normalised = octave->convertTo0to1 (octave->getNormalisableRange().snapToLegalValue (static_cast<float> (target)));
    // The begin and end calls around the change give the host one gesture for the step.
    octave->beginChangeGesture();
    octave->setValueNotifyingHost (normalised);
    octave->endChangeGesture();
}

//==============================================================================
void Header::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Integer centring: a 48-pixel header and a 28-pixel chip give y = 10.
    const auto centredY = [h] (int height) { return (h - height) / 2; };

    // Cleared so that repeated layouts do not pile up dividers; each pass adds three.
    dividers.clear();

    presetStrip.setBounds (stripX, centredY (stripHeight), stripWidth, stripHeight);
    dividers.push_back (dividerAfterStripX);
    abChip.setBounds (abChipX, centredY (chipHeight), abChipWidth, chipHeight);

    // Everything from here on is placed relative to the right edge and moves when the width
    // changes; the left-hand items do not.
    auto a = w;
    settingsButton.setBounds (a - settingsFromRight, centredY (squareButtonSide), squareButtonSide, squareButtonSide);
    masterKnob->setBounds (a - masterFromRight, centredY (masterSide), masterSide, masterSide);
    a -= masterGroupWidth;
    dividers.push_back (a - 1);

    legatoButton.setBounds (a - legatoFromGroup, centredY (chipHeight), legatoWidth, chipHeight);
    glideKnob->setBounds (a - glideFromGroup, centredY (glideSide), glideSide, glideSide);
    a -= glideGroupWidth;
    dividers.push_back (a - 1);

    octaveUpChip.setBounds (a - octaveUpFromGroup, centredY (squareButtonSide), squareButtonSide, squareButtonSide);
    octaveDownChip.setBounds (a - octaveDownFromGroup, centredY (squareButtonSide), squareButtonSide, squareButtonSide);
    octaveLabel.setBounds (a - octaveLabelFromGroup, centredY (chipHeight), octaveLabelWidth, chipHeight);
}

void Header::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (theme::hairline);
    // A one-pixel hairline along the bottom edge.
    g.fillRect (0, h - 1, w, 1);

    // The integer half keeps the diamond on whole-pixel rows: h = 48 puts its points at y 20 and
    // 28.
    const auto cy = static_cast<float> (h / 2);
    juce::Path mark;
    mark.startNewSubPath (markCentreX, cy - markHalfSize);
    mark.lineTo (markCentreX + markHalfSize, cy);
    mark.lineTo (markCentreX, cy + markHalfSize);
    mark.lineTo (markCentreX - markHalfSize, cy);
    mark.closeSubPath();
    g.setColour (theme::textBright);
    g.fillPath (mark);

    g.setFont (makeFont (fontSpecFor (FontRole::brand)));
    g.drawText (titleText, juce::Rectangle<int> (titleX, 0, titleWidth, h), juce::Justification::centredLeft, true);

    g.setColour (theme::hairline);
    // The dividers are placed in resized(), so paint relies on a layout pass having run.
    for (const auto x : dividers)
        g.fillRect (x, (h - dividerHeight) / 2, 1, dividerHeight);
}
} // namespace vestrel::ui
