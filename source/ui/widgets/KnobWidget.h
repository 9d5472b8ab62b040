#pragma once

#include "ui/binding/OnScreenWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vestrel::ui::widgets
{
// Diameters of one size class's dial parts, in pixels at full scale: the dial's
// square, the track, the body and the modulation ring.
struct KnobGeometry
{
    float dial;
    float track;
    float body;
    float ring;
};

// The room a knob of a size class asks for: its dial plus the caption and value
// bands under it.
struct KnobPreferredSize
{
    int width;
    int height;
};

// Any size class other than 0, 2 and 3 reads as 1.
KnobGeometry knobGeometry (int size) noexcept;
KnobPreferredSize knobPreferredSize (int size) noexcept;

// The rotary knob of the synth page and the header: a dial with its track, value
// arc, body and pointer, its caption and value under it, and, when it stands for a
// modulation destination, a ring whose amount can be dragged directly.
//
// The knob knows nothing of the parameter tree or the matrix. Its value is bound
// by a slider attachment; everything modulation-related (dropped sources, the ring,
// the context menu's modulation and MIDI-learn items) goes through the handler
// members below, which the owner fills. A knob without a handler simply lacks that
// feature. Message thread only.
class KnobWidget : public juce::Slider, public juce::DragAndDropTarget
{
public:
    // Size classes, from the small knobs of the cards up.
    enum Size : int
    {
        compact = 0,    // glide, DCW, drift, the sub and noise levels, the envelope rows
        standard = 1,   // master
        large = 2,      // the oscillator level
        extraLarge = 3, // spare
    };

    // Item ids of the context menu; a source s (1..7) of "Modulate from" is 100 + s.
    enum MenuItem : int
    {
        midiLearn = 2,
        resetToDefault = 3,
        copyValue = 4,
        pasteValue = 5,
        revealInMatrix = 6,
        removeModulation = 7,
        modulateFromBase = 100,
    };

    KnobWidget (int size, bool bipolar, bool modulated);
    ~KnobWidget() override;

    //==========================================================================
    // The caption under the dial (drawn in capitals); also the accessible title.
    void setLabel (const juce::String& text);
    // The tooltip, also read out as the accessible help text.
    void setTooltipText (const juce::String& text);
    // Text of the value readout; an empty function restores two decimals.
    void setValueFormatter (std::function<juce::String (double)> formatter);
    // Draws the dial alone, for owners that caption it themselves.
    void hideLabel();
    // For a knob that draws no text of its own: while it is hovered, dragged or in
    // keyboard use (focused by Tab, or stepped by keys since it took the focus), its
    // value text shows in a small read-out just below it,
    // laid over whatever is there (the read-out belongs to the plug-in's editor, or
    // to the top-level component when there is none, so the knob's owner keeps its
    // layout). The read-out takes no clicks and goes as soon as none of the three holds.
    void setShowsValueWhileActive (bool shouldShow);
    // The value as the knob's formatter writes it; also the read-out's name.
    juce::String getValueText() const { return valueFormatter (getValue()); }
    // Lets modulation sources be dropped on the knob (or stops it, given false).
    void setModulatable (bool acceptsSources = true);
    // Shows or hides the modulation ring.
    void setModulated (bool on);
    // While on, the value arc pulses about once a second (while the knob is on
    // screen: see OnScreenWatch).
    void setLearning (bool on);

    void setDropHandler (std::function<bool (int)> handler);
    void setModulationSources (const juce::StringArray& names, std::function<bool (int)> handler);
    void setModulationInfo (std::function<juce::String()> text, std::function<void()> clear);
    void setModulationAmountHandlers (std::function<float()> get, std::function<void()> dragStart,
                                      std::function<void (float)> amountChange, std::function<void()> dragEnd);

    //==========================================================================
    // The context menu as it opens now, built anew from the handlers and state.
    juce::PopupMenu buildContextMenu() const;
    // Opens the context menu at the knob, without waiting for it; the choice goes
    // to handleMenuResult unless the knob has gone meanwhile.
    void showContextMenu();
    // Acts on a context-menu choice; 0 (dismissed) and unknown ids do nothing.
    void handleMenuResult (int itemId);

    //==========================================================================
    int getSizeClass() const noexcept { return size; }
    bool isBipolar() const noexcept { return bipolar; }
    bool isModulated() const noexcept { return modulated; }
    bool isModulatable() const noexcept { return modulatable; }
    bool isLearning() const noexcept { return learning; }
    bool isPressed() const noexcept { return pressed; }
    bool isAmountDragActive() const noexcept { return amountDragActive; }
    bool isDragHover() const noexcept { return dragHover; }
    float getPulsePhase() const noexcept { return pulsePhase; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::StringArray& getSourceNames() const noexcept { return sourceNames; }

    //==========================================================================
    // Owner hooks. Each is called only when set.

    // Appends the owner's own items to the context menu.
    std::function<void (juce::PopupMenu&)> addExtraMenuItems;
    // A source 1..7 was dropped; true when it was routed here (the ring shows).
    std::function<bool (int)> onSourceDropped;
    // A source 1..7 was chosen under "Modulate from"; true when it was routed here.
    std::function<bool (int)> onModulateFrom;
    // Header of the context menu ("Modulating: ..."); empty for none.
    std::function<juce::String()> getModulationText;
    // "Remove modulation".
    std::function<void()> onClearModulation;
    // The modulation amount, -1..1, drawn on the ring and where an amount drag starts.
    std::function<float()> getModulationAmount;
    // An amount drag begins, moves and ends: one edit of the amount.
    std::function<void()> onModulationDragStart;
    std::function<void (float)> onModulationAmountChange;
    std::function<void()> onModulationDragEnd;
    // "MIDI learn" / "Cancel MIDI learn"; the owner calls setLearning.
    std::function<void()> onMidiLearn;
    // "Reveal in matrix".
    std::function<void()> onRevealInMatrix;

    //==========================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void valueChanged() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    // Advances the learn pulse while a MIDI learn waits for this knob.
    class PulseTimer : public juce::Timer
    {
    public:
        explicit PulseTimer (KnobWidget& owner) : knob (owner) {}
        void timerCallback() override;

    private:
        KnobWidget& knob;
    };

    class ValueReadout;

    // Sets the value as one complete edit of the bound parameter.
    void setValueAsOneEdit (double newValue);
    // Shows, moves or takes away the value read-out as the knob's state asks.
    void updateValueReadout();
    bool isOnRing (juce::Point<float> position) const;
    void ignoreModifiersForValueDrags (const juce::ModifierKeys&);

    int size;
    bool bipolar;
    bool modulated;
    bool hovered = false;
    bool pressed = false;
    bool amountDragActive = false;
    bool learning = false;
    bool drawsLabel = true;
    bool modulatable = false;
    bool dragHover = false;
    float pulsePhase = 0.0f;
    float amountAtDragStart = 0.0f;
    int dragStartY = 0;
    // Where the marker dot sits on the ring, as a proportion of the range. Nothing
    // moves it yet, so it marks the start of the range.
    double modulationMarker = 0.0;
    juce::String label;
    std::function<juce::String (double)> valueFormatter;
    juce::StringArray sourceNames;
    bool showsValueWhileActive = false;
    bool keyboardInUse = false;
    std::unique_ptr<ValueReadout> valueReadout;
    PulseTimer pulseTimer { *this };
    // Follows whether the knob is on screen while it is learning.
    std::unique_ptr<OnScreenWatch> learnWatch;
    void runPulseWhileOnScreen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobWidget)
};
} // namespace vestrel::ui::widgets
