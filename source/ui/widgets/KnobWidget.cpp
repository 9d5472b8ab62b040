#include "ui/widgets/KnobWidget.h"

#include "processor/ParameterVocabularies.h"
#include "ui/Theme.h"
#include "ui/ValueFormatting.h"
#include "ui/matrix/ModulationModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <utility>

namespace vestrel::ui::widgets
{
namespace
{
struct SizeClass
{
    KnobPreferredSize preferred;
    KnobGeometry geometry;
};

// Size classes 0..3: the room each asks for and its dial's diameters. The dial
// fills the knob's width, except in the largest class, which leaves 4 px each side.
constexpr SizeClass sizeClasses[] = {
    { { 52, 85 }, { 52.0f, 40.0f, 30.0f, 50.0f } },
    { { 56, 89 }, { 56.0f, 44.0f, 34.0f, 54.0f } },
    { { 64, 97 }, { 64.0f, 52.0f, 42.0f, 62.0f } },
    { { 96, 138 }, { 88.0f, 76.0f, 62.0f, 88.0f } },
};

const SizeClass& sizeClassFor (int size) noexcept
{
    return sizeClasses[size == 0 || size == 2 || size == 3 ? size : 1];
}

// Angles run clockwise from 12 o'clock. The dial sweeps three quarters of a turn,
// from about seven o'clock to about five, with the top of the dial in the middle.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = 1.25f * pi;
constexpr float endAngle = 2.75f * pi;
constexpr float topAngle = 2.0f * pi;

float angleForProportion (double proportion) noexcept
{
    return startAngle + (endAngle - startAngle) * static_cast<float> (proportion);
}

// A press this close to the ring (either side, in pixels) grabs the modulation amount.
constexpr float ringGrabDistance = 5.0f;
// An amount drag: 100 px upwards go from no modulation to full; with shift or ctrl
// four times finer.
constexpr float amountPerPixel = 0.01f;
constexpr float fineAmountPerPixel = 0.0025f;

// Velocity-mode settings handed to the slider on every press and drag. The knob
// stays in absolute drag mode, so they take effect only if a later design turns
// velocity dragging on: ctrl would then give a ten-times finer drag.
constexpr double velocitySensitivity = 1.0;
constexpr double fineVelocitySensitivity = 0.1;
constexpr int velocityThreshold = 1;
constexpr double velocityOffset = 0.0;

// The learn pulse: one tick every 33 ms, one breath of the value arc per 30 ticks (about a second).
constexpr int pulseIntervalMs = 33;
constexpr float pulseStep = 1.0f / 30.0f;
// The track's glow while a learn waits, before the pulse: half the accent, so the
// value arc still stands out over it.
constexpr juce::uint8 learnTrackAlpha = 0x80;

// A value this close to its reference reads as "at default" (dimmed, or the dash).
constexpr double referenceTolerance = 0.000001;

// Strokes and washes of the dial.
constexpr float haloInset = 2.0f;
constexpr float haloOutline = 1.0f;
constexpr float haloOutlineUnderDrag = 1.5f;
constexpr juce::uint8 haloOutlineAlpha = 0xA6;
constexpr float ringStroke = 1.0f;
constexpr float ringStrokeUnderDrag = 1.5f;
constexpr juce::uint8 ringAlpha = 0x73; // a quiet ring: the amount arc on it carries the information
constexpr float amountStroke = 1.75f;
constexpr float amountStrokeWhileDragged = 2.25f;
constexpr juce::uint8 amountAlpha = 0xB8;
constexpr float markerDiameter = 4.0f;
constexpr float arcStroke = 1.5f;
constexpr juce::uint8 disabledArcAlpha = 0x80;
constexpr float hoverArcBrightness = 0.1f;
constexpr float hoverBodyBrightness = 0.08f;
constexpr float bodyOutline = 0.5f;
constexpr float tickWidth = 2.0f;
constexpr float tickHeight = 5.0f;
constexpr float pointerCorner = 1.0f;
constexpr juce::Point<float> bipolarPointerSize { 3.0f, 6.0f }; // a slim needle reads better against the centre tick
constexpr juce::Point<float> pointerSize { 5.0f, 5.0f };
constexpr float focusCorner = 4.0f;
constexpr float focusStroke = 2.0f;
constexpr float disabledWashCorner = 2.0f;

// The value read-out of a knob without text: a small card just under the knob, the
// value text with a little air either side.
constexpr float readoutGap = 2.0f;
constexpr float readoutPaddingX = 6.0f;
constexpr float readoutHeight = 17.0f;
constexpr float readoutCorner = 3.0f;

// The label bands under the dial.
constexpr int labelGap = 4;
constexpr int captionBandHeight = 12;
constexpr int valueBandHeight = 13;

// Inter, the menu's face, has no ▸ and JUCE 7 doesn't fall back to another face for
// it; the menu draws its own arrow beside every submenu, which says the same.
const char* const modulateFromText = "Modulate from";

// The sources a knob can take, 1..7 ("off" can't be dropped or chosen).
constexpr int firstSource = 1;
constexpr int lastSource = numModSources - 1;

bool isSource (int source) noexcept { return source >= firstSource && source <= lastSource; }

// A drag carries a source chip's key ("lfo1"); a bare number is taken as the
// source itself. Anything else is no source.
int sourceForDescription (const juce::var& description)
{
    if (description.isInt() || description.isInt64())
    {
        const auto number = static_cast<juce::int64> (description);
        return number >= firstSource && number <= lastSource ? static_cast<int> (number) : 0;
    }

    if (description.isString())
        return sourceIndexForKey (description.toString());

    return 0;
}

// Where the dial sits in a knob of the given bounds: a square as large as the
// size class allows, centred across the top, every diameter scaled with it.
struct DialFrame
{
    int side;
    float left;
    juce::Point<float> centre;
    float trackRadius;
    float bodyDiameter;
    float ringRadius;
};

DialFrame dialFrameFor (int size, int width, int height)
{
    const auto& geometry = sizeClassFor (size).geometry;
    const auto side = juce::jmin (width, height, juce::roundToInt (geometry.dial));
    const auto scale = static_cast<float> (side) / geometry.dial;

    return { side,
             static_cast<float> (width - side) * 0.5f,
             { static_cast<float> (width) * 0.5f, static_cast<float> (side) * 0.5f },
             scale * geometry.track * 0.5f,
             scale * geometry.body,
             scale * geometry.ring * 0.5f };
}

juce::PathStrokeType plainStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

// An arc between two angles, in whichever order they come; nothing when they meet.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    if (from > to)
        std::swap (from, to);

    if (! (to > from))
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, plainStroke (thickness));
}

juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}
} // namespace

// The read-out drawn at the knob's own scale wherever it sits: its host may be
// scaled differently (the editor scales its content, not itself).
//
// While it shows, it asks its knob now and then whether it still should: the
// framework can move the keyboard focus without telling the component it takes it
// from (when a window manager hands the focus back to the plug-in's window), and
// the knob would never hear that it lost it.
class KnobWidget::ValueReadout final : public juce::Component, private juce::Timer
{
public:
    explicit ValueReadout (KnobWidget& owner) : knob (owner)
    {
        setInterceptsMouseClicks (false, false);
        setAccessible (false); // the knob itself reads out its value
    }

    ~ValueReadout() override { stopTimer(); }

    void visibilityChanged() override
    {
        if (isVisible())
            startTimer (recheckIntervalMs);
        else
            stopTimer();
    }

    void show (const juce::String& newText, float newScale)
    {
        if (newText == text && newScale == scale)
            return;

        text = newText;
        scale = newScale;
        setName (text);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        const juce::Rectangle<float> card { 0.0f, 0.0f, static_cast<float> (getWidth()) / scale,
                                            static_cast<float> (getHeight()) / scale };

        g.setColour (theme::panel);
        g.fillRoundedRectangle (card, readoutCorner);
        g.setColour (theme::hairline);
        g.drawRoundedRectangle (card.reduced (0.5f), readoutCorner, 1.0f);
        g.setColour (theme::textBright);
        g.setFont (makeFont (fontSpecFor (FontRole::value)));
        g.drawText (text, card, juce::Justification::centred, false);
    }

private:
    void timerCallback() override { knob.updateValueReadout(); }

    static constexpr int recheckIntervalMs = 100;

    KnobWidget& knob;
    juce::String text;
    float scale = 1.0f;
};

KnobGeometry knobGeometry (int size) noexcept { return sizeClassFor (size).geometry; }
KnobPreferredSize knobPreferredSize (int size) noexcept { return sizeClassFor (size).preferred; }

//==============================================================================
KnobWidget::KnobWidget (int sizeClass, bool isBipolar, bool isModulated)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      size (sizeClass),
      bipolar (isBipolar),
      modulated (isModulated),
      valueFormatter (formatPlainValue)
{
    setRotaryParameters (startAngle, endAngle, true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    const auto preferred = knobPreferredSize (size);
    setSize (preferred.width, preferred.height);
}

KnobWidget::~KnobWidget()
{
    pulseTimer.stopTimer();
    valueReadout.reset();
    learnWatch.reset();
}

//==============================================================================
void KnobWidget::setLabel (const juce::String& text)
{
    label = text;
    setTitle (text);
    repaint();
}

void KnobWidget::setTooltipText (const juce::String& text)
{
    setTooltip (text);
    setHelpText (text);
}

void KnobWidget::setValueFormatter (std::function<juce::String (double)> formatter)
{
    valueFormatter = formatter != nullptr ? std::move (formatter) : formatPlainValue;
    repaint();
}

void KnobWidget::hideLabel()
{
    drawsLabel = false;
    repaint();
}

void KnobWidget::setShowsValueWhileActive (bool shouldShow)
{
    showsValueWhileActive = shouldShow;
    updateValueReadout();
}

void KnobWidget::updateValueReadout()
{
    // The keyboard counts once it is used on the knob: a focus that only followed a
    // click, or that the host's window handed over as it opened, shows nothing.
    const auto active = hovered || pressed || (keyboardInUse && hasKeyboardFocus (false));

    if (! showsValueWhileActive && valueReadout == nullptr)
        return;

    juce::Component* host = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (host == nullptr)
        host = getTopLevelComponent();

    if (! showsValueWhileActive || ! active || ! isShowing() || host == this)
    {
        if (valueReadout != nullptr)
            valueReadout->setVisible (false);

        return;
    }

    if (valueReadout == nullptr)
        valueReadout = std::make_unique<ValueReadout> (*this);

    if (valueReadout->getParentComponent() != host)
        host->addChildComponent (*valueReadout);

    // Centred under the knob, in the knob's pixels, then carried into the host's.
    const auto text = getValueText();
    const auto width = std::ceil (makeFont (fontSpecFor (FontRole::value)).getStringWidthFloat (text)) + 2.0f * readoutPaddingX;
    const juce::Rectangle<float> below { (static_cast<float> (getWidth()) - width) * 0.5f,
                                         static_cast<float> (getHeight()) + readoutGap, width, readoutHeight };
    const auto area = host->getLocalArea (this, below);

    valueReadout->show (text, juce::jmax (area.getWidth() / width, 0.01f));
    valueReadout->setBounds (area.constrainedWithin (host->getLocalBounds().toFloat()).getSmallestIntegerContainer());
    valueReadout->setVisible (true);

    if (host->getChildren().getLast() != valueReadout.get())
        valueReadout->toFront (false);
}

void KnobWidget::setModulatable (bool acceptsSources)
{
    modulatable = acceptsSources;
    repaint();
}

void KnobWidget::setModulated (bool on)
{
    modulated = on;
    repaint();
}

void KnobWidget::setLearning (bool on)
{
    learning = on;

    if (on)
    {
        if (learnWatch == nullptr)
            learnWatch = std::make_unique<OnScreenWatch> (*this, [this] (bool) { runPulseWhileOnScreen(); });

        runPulseWhileOnScreen();
    }
    else
    {
        learnWatch.reset();
        pulseTimer.stopTimer();
        pulsePhase = 0.0f;
    }

    repaint();
}

void KnobWidget::runPulseWhileOnScreen()
{
    // Nobody sees a pulse off screen; it goes on where it stood when the knob is back.
    if (learning && learnWatch != nullptr && learnWatch->isOnScreen())
    {
        if (! pulseTimer.isTimerRunning())
            pulseTimer.startTimer (pulseIntervalMs);
    }
    else
    {
        pulseTimer.stopTimer();
    }
}

void KnobWidget::setDropHandler (std::function<bool (int)> handler) { onSourceDropped = std::move (handler); }

void KnobWidget::setModulationSources (const juce::StringArray& names, std::function<bool (int)> handler)
{
    sourceNames = names;
    onModulateFrom = std::move (handler);
}

void KnobWidget::setModulationInfo (std::function<juce::String()> text, std::function<void()> clear)
{
    getModulationText = std::move (text);
    onClearModulation = std::move (clear);
}

void KnobWidget::setModulationAmountHandlers (std::function<float()> get, std::function<void()> dragStart,
                                              std::function<void (float)> amountChange, std::function<void()> dragEnd)
{
    getModulationAmount = std::move (get);
    onModulationDragStart = std::move (dragStart);
    onModulationAmountChange = std::move (amountChange);
    onModulationDragEnd = std::move (dragEnd);
}

void KnobWidget::PulseTimer::timerCallback()
{
    knob.pulsePhase += pulseStep;

    if (knob.pulsePhase > 1.0f)
        knob.pulsePhase -= 1.0f;

    knob.repaint();
}

//==============================================================================
void KnobWidget::setValueAsOneEdit (double newValue)
{
    // The attachment writes a value set outside a drag without a gesture of its
    // own; the bracket makes this write one edit the host and the undo list see.
    const juce::Slider::ScopedDragNotification edit (*this);
    setValue (newValue, juce::sendNotificationSync);
}

bool KnobWidget::isOnRing (juce::Point<float> position) const
{
    const auto frame = dialFrameFor (size, getWidth(), getHeight());
    return std::abs (position.getDistanceFrom (frame.centre) - frame.ringRadius) <= ringGrabDistance;
}

void KnobWidget::ignoreModifiersForValueDrags (const juce::ModifierKeys& mods)
{
    // No modifier swaps a value drag into velocity mode; ctrl only picks the
    // (unused) velocity sensitivity.
    setVelocityModeParameters (mods.isCtrlDown() ? fineVelocitySensitivity : velocitySensitivity, velocityThreshold,
                               velocityOffset, false);
}

//==============================================================================
juce::PopupMenu KnobWidget::buildContextMenu() const
{
    juce::PopupMenu menu;

    if (! sourceNames.isEmpty() && onModulateFrom != nullptr)
    {
        juce::PopupMenu sources;
        const auto count = juce::jmin (sourceNames.size(), lastSource);

        for (int i = 0; i < count; ++i)
            sources.addItem (modulateFromBase + firstSource + i, sourceNames[i], true, false);

        const auto header = getModulationText != nullptr ? getModulationText() : juce::String();

        if (header.isNotEmpty())
        {
            menu.addSectionHeader (header);
            menu.addSubMenu (modulateFromText, sources);

            if (onClearModulation != nullptr)
                menu.addItem (removeModulation, "Remove modulation");

            menu.addSeparator();
        }
        else
        {
            menu.addSubMenu (modulateFromText, sources);
        }
    }

    if (onMidiLearn != nullptr)
        menu.addItem (midiLearn, learning ? "Cancel MIDI learn" : "MIDI learn");

    menu.addItem (resetToDefault, "Reset to default");
    menu.addItem (copyValue, "Copy value");
    menu.addItem (pasteValue, "Paste value");

    if (onRevealInMatrix != nullptr)
    {
        menu.addSeparator();
        menu.addItem (revealInMatrix, "Reveal in matrix");
    }

    if (addExtraMenuItems != nullptr)
    {
        menu.addSeparator();
        addExtraMenuItems (menu);
    }

    return menu;
}

void KnobWidget::showContextMenu()
{
    auto menu = buildContextMenu();

    // A menu is a window of its own on the desktop and doesn't inherit from the
    // component it opens at; handing it the knob's look-and-feel gives it the
    // editor's fonts (its submenus follow their parent menu).
    menu.setLookAndFeel (&getLookAndFeel());

    // The knob can be deleted while its menu is open; a late choice then does nothing.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [knob = juce::Component::SafePointer<KnobWidget> (this)] (int result)
                        {
                            if (knob != nullptr)
                                knob->handleMenuResult (result);
                        });
}

void KnobWidget::handleMenuResult (int itemId)
{
    const auto sourceCount = juce::jmin (sourceNames.size(), lastSource);

    if (itemId >= modulateFromBase + firstSource && itemId < modulateFromBase + firstSource + sourceCount)
    {
        // A full matrix refuses the routing: the ring stays as it was.
        if (onModulateFrom != nullptr && onModulateFrom (itemId - modulateFromBase))
        {
            modulated = true;
            repaint();
        }

        return;
    }

    switch (itemId)
    {
        case midiLearn:
            if (onMidiLearn != nullptr)
                onMidiLearn();
            break;

        case resetToDefault:
            setValueAsOneEdit (getDoubleClickReturnValue());
            break;

        case copyValue:
            // Six significant digits, no trailing zeros: "0.35", "440", "-12.5".
            juce::SystemClipboard::copyTextToClipboard (juce::String (getValue()));
            break;

        case pasteValue:
            // A plain number in the knob's own units, read as an inline editor reads one
            // without a unit: clamped to the range, "inf" its top and "-inf" its bottom.
            // Text with no number ("abc", "nan") leaves the value as it was.
            if (const auto number = readTypedValue ({}, juce::SystemClipboard::getTextFromClipboard(), {},
                                                    { getMinimum(), getMaximum() }))
                setValueAsOneEdit (*number);
            break;

        case revealInMatrix:
            if (onRevealInMatrix != nullptr)
                onRevealInMatrix();
            break;

        case removeModulation:
            if (onClearModulation != nullptr)
            {
                onClearModulation();
                modulated = false;
                repaint();
            }
            break;

        default:
            break;
    }
}

//==============================================================================
void KnobWidget::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    updateValueReadout();
    juce::Slider::mouseEnter (e);
}

void KnobWidget::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    updateValueReadout();
    juce::Slider::mouseExit (e);
}

void KnobWidget::mouseDown (const juce::MouseEvent& e)
{
    // A disabled knob takes no edits, from its menu or its ring either.
    if (! isEnabled())
        return;

    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    if (modulated && getModulationAmount != nullptr && onModulationAmountChange != nullptr && isOnRing (e.position))
    {
        // The framework slider sees nothing of an amount drag.
        pressed = true;
        amountDragActive = true;
        amountAtDragStart = juce::jlimit (-1.0f, 1.0f, getModulationAmount());
        dragStartY = e.y;

        if (onModulationDragStart != nullptr)
            onModulationDragStart();

        repaint();
        updateValueReadout();
        return;
    }

    pressed = true;
    repaint();
    updateValueReadout();
    ignoreModifiersForValueDrags (e.mods);
    juce::Slider::mouseDown (e);
}

void KnobWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (amountDragActive)
    {
        const auto perPixel = e.mods.isShiftDown() || e.mods.isCtrlDown() ? fineAmountPerPixel : amountPerPixel;
        const auto amount = juce::jlimit (-1.0f, 1.0f, amountAtDragStart + static_cast<float> (dragStartY - e.y) * perPixel);

        if (onModulationAmountChange != nullptr)
            onModulationAmountChange (amount);

        repaint();
        return;
    }

    ignoreModifiersForValueDrags (e.mods);

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void KnobWidget::mouseUp (const juce::MouseEvent& e)
{
    if (amountDragActive)
    {
        pressed = false;
        amountDragActive = false;

        if (onModulationDragEnd != nullptr)
            onModulationDragEnd();

        repaint();
        updateValueReadout();
        return;
    }

    pressed = false;
    repaint();
    updateValueReadout();
    juce::Slider::mouseUp (e);
}

void KnobWidget::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Back to the default at once, whether or not the framework's double-click is
    // switched on (an attachment switches it on and points it at the default).
    setValueAsOneEdit (getDoubleClickReturnValue());
    juce::Slider::mouseDoubleClick (e);
}

bool KnobWidget::keyPressed (const juce::KeyPress& key)
{
    // The framework's arrow keys step the value without a gesture; bracketed, each
    // press is one edit like any other.
    const auto isStep = ! key.getModifiers().isAnyModifierKeyDown()
                        && (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
                            || key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey));

    const auto handled = [&]
    {
        if (! isStep)
            return juce::Slider::keyPressed (key);

        const juce::Slider::ScopedDragNotification edit (*this);
        return juce::Slider::keyPressed (key);
    }();

    if (handled)
    {
        keyboardInUse = true;
        updateValueReadout();
    }

    return handled;
}

void KnobWidget::focusGained (FocusChangeType cause)
{
    keyboardInUse = cause == focusChangedByTabKey;
    repaint();
    updateValueReadout();
}

void KnobWidget::focusLost (FocusChangeType)
{
    keyboardInUse = false;
    repaint();
    updateValueReadout();
}

void KnobWidget::resized()
{
    juce::Slider::resized();
    updateValueReadout();
}

void KnobWidget::valueChanged() { updateValueReadout(); }
void KnobWidget::visibilityChanged() { updateValueReadout(); }
void KnobWidget::parentHierarchyChanged() { updateValueReadout(); }

//==============================================================================
bool KnobWidget::isInterestedInDragSource (const SourceDetails& details)
{
    return modulatable && isEnabled() && isSource (sourceForDescription (details.description));
}

void KnobWidget::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void KnobWidget::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void KnobWidget::itemDropped (const SourceDetails& details)
{
    dragHover = false;

    if (const auto source = sourceForDescription (details.description); onSourceDropped != nullptr && isSource (source))
        if (onSourceDropped (source))
            modulated = true;

    repaint();
}

//==============================================================================
void KnobWidget::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto frame = dialFrameFor (size, width, height);
    const auto side = static_cast<float> (frame.side);
    const auto centre = frame.centre;
    const auto enabled = isEnabled();

    // Halo: the knob answers the mouse, or glows as a place to drop a source.
    if (hovered || pressed || dragHover)
    {
        const juce::Rectangle<float> halo { frame.left + haloInset, haloInset, juce::jmax (side - 2.0f * haloInset, 0.0f),
                                            juce::jmax (side - 2.0f * haloInset, 0.0f) };
        g.setColour (dragHover ? theme::accentGlow : theme::hoverWash);
        g.fillEllipse (halo);
        g.setColour (dragHover ? theme::modulation : theme::hairline.withAlpha (haloOutlineAlpha));
        g.drawEllipse (halo, dragHover ? haloOutlineUnderDrag : haloOutline);
    }

    if (modulated || dragHover)
    {
        g.setColour (theme::modulation.withAlpha (dragHover ? juce::uint8 { 0xFF } : ringAlpha));
        g.drawEllipse (circle (centre, frame.ringRadius), dragHover ? ringStrokeUnderDrag : ringStroke);
    }

    if (modulated)
    {
        if (getModulationAmount != nullptr)
        {
            // Amount 0 sits at the top, -1 at the start of the range, +1 at its end.
            const auto amount = juce::jlimit (-1.0f, 1.0f, getModulationAmount());
            g.setColour (theme::modulation.withAlpha (amountDragActive ? juce::uint8 { 0xFF } : amountAlpha));
            strokeArc (g, centre, frame.ringRadius, topAngle, angleForProportion ((amount + 1.0f) * 0.5f),
                       amountDragActive ? amountStrokeWhileDragged : amountStroke);
        }

        const auto marker = centre.getPointOnCircumference (frame.ringRadius, angleForProportion (modulationMarker));
        g.setColour (theme::modulation);
        g.fillEllipse (marker.x - markerDiameter * 0.5f, marker.y - markerDiameter * 0.5f, markerDiameter, markerDiameter);
    }

    // While a learn waits, everything lit breathes between half and all of its
    // alpha, once per pulse cycle.
    const auto breath = 0.5f + 0.5f * std::sin (2.0f * pi * pulsePhase);
    const auto pulse = [breath] (juce::Colour c)
    {
        const auto alpha = juce::roundToInt (static_cast<float> (c.getAlpha()) * (0.5f + 0.5f * breath));
        return c.withAlpha (static_cast<juce::uint8> (juce::jmin (alpha, 255)));
    };

    g.setColour (theme::hairline);
    strokeArc (g, centre, frame.trackRadius, startAngle, endAngle, arcStroke);

    // The whole track glows with the pulse too, so the armed state shows even where
    // there is no value arc to pulse (a knob at its minimum).
    if (learning)
    {
        g.setColour (pulse (theme::accent.withAlpha (learnTrackAlpha)));
        strokeArc (g, centre, frame.trackRadius, startAngle, endAngle, arcStroke);
    }

    const auto valueAngle = angleForProportion (valueToProportionOfLength (getValue()));

    auto arcColour = theme::accent;

    if (! enabled)
        arcColour = theme::accent.withAlpha (disabledArcAlpha);
    else if (pressed)
        arcColour = theme::hot;
    else if (hovered)
        arcColour = theme::accent.brighter (hoverArcBrightness);

    if (learning)
        arcColour = pulse (arcColour);

    g.setColour (arcColour);
    strokeArc (g, centre, frame.trackRadius, bipolar ? topAngle : startAngle, valueAngle, arcStroke);

    const auto bodyRadius = frame.bodyDiameter * 0.5f;
    g.setColour (hovered || pressed ? theme::surface.brighter (hoverBodyBrightness) : theme::surface);
    g.fillEllipse (circle (centre, bodyRadius));
    g.setColour (theme::hairline);
    g.drawEllipse (circle (centre, bodyRadius), bodyOutline);

    if (bipolar)
    {
        g.setColour (theme::textDim);
        g.fillRoundedRectangle (centre.x - tickWidth * 0.5f, centre.y - frame.trackRadius, tickWidth, tickHeight, pointerCorner);
    }

    // The pointer stays upright; only its place follows the value round the body's rim.
    const auto pointer = bipolar ? bipolarPointerSize : pointerSize;
    const auto pointerCentre = centre.getPointOnCircumference (bodyRadius - pointer.y * 0.5f, valueAngle);
    g.setColour (theme::textBright);
    g.fillRoundedRectangle (pointerCentre.x - pointer.x * 0.5f, pointerCentre.y - pointer.y * 0.5f, pointer.x, pointer.y,
                            pointerCorner);

    // Along the inside of the dial's square: owners size a knob to exactly that
    // square, so a ring outside it would be cut away.
    if (hasKeyboardFocus (false))
    {
        const auto focusSide = juce::jmax (side - focusStroke, 0.0f);
        g.setColour (theme::accentBright);
        g.drawRoundedRectangle (frame.left + 0.5f * focusStroke, 0.5f * focusStroke, focusSide, focusSide, focusCorner,
                                focusStroke);
    }

    if (! drawsLabel)
        return;

    const auto gap = juce::jmin (height - frame.side, labelGap);
    const auto top = frame.side + gap;
    const auto room = height - frame.side - gap;
    const auto captionHeight = juce::jmin (room, captionBandHeight);
    const auto valueHeight = juce::jmin (room - captionHeight, valueBandHeight);

    if (label.isNotEmpty())
    {
        g.setColour (theme::text);
        g.setFont (makeFont (fontSpecFor (FontRole::label)));
        g.drawText (textForRole (FontRole::label, label), juce::Rectangle<int> { 0, top, width, captionHeight },
                    juce::Justification::centred, true);
    }

    // A bipolar knob's reference is its centre, where it shows a dash; any other
    // knob's is its default. At its reference the value dims.
    const auto value = getValue();
    const auto reference = bipolar ? 0.0 : getDoubleClickReturnValue();
    const auto atReference = std::abs (value - reference) < referenceTolerance;
    const auto text = bipolar && atReference ? juce::String::charToString (0x2014) : valueFormatter (value);

    g.setColour (atReference ? theme::textDim : theme::textBright);
    g.setFont (makeFont (fontSpecFor (FontRole::value)));
    g.drawText (text, juce::Rectangle<int> { 0, top + captionHeight, width, valueHeight }, juce::Justification::centred, true);

    if (! enabled)
    {
        g.setColour (theme::shadowStrong);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), disabledWashCorner);
    }
}
} // namespace vestrel::ui::widgets
