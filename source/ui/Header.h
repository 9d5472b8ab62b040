#pragma once

#include "ui/binding/ParameterWatch.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/PresetNavStrip.h"
#include "ui/widgets/TabButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace vestrel::ui
{
// The top bar of the editor, 1100 x 64: the mark and title, the preset strip, an
// A/B chip, then at the right the octave display with its step chips, GLIDE,
// LEGATO, MASTER and the settings button, with thin dividers between the groups.
// The octave, glide, legato and master controls edit their parameters directly; the
// preset and settings actions go to the owner through callbacks. Message thread
// only, except the octave listener, which may be called from any thread.
class Header : public juce::Component
{
public:
    // A small square caption button: one octave step down or up.
    class StepChip : public juce::Button
    {
    public:
        explicit StepChip (const juce::String& caption);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepChip)
    };

    // The gear that opens the settings panel.
    class SettingsButton : public juce::Button
    {
    public:
        SettingsButton();

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButton)
    };

    // A two-slot A/B switch. Its selection lives only here: nothing else reads it,
    // it starts at A with every editor and is never saved.
    class ABChip : public juce::Component
    {
    public:
        ABChip();

        void toggle();
        // Repaints only when the selection changes.
        void setSlotA (bool shouldSelectA);
        bool isSlotASelected() const noexcept { return slotASelected; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }

    private:
        void drawSlotLabel (juce::Graphics&, juce::Rectangle<float> half, const juce::String& letter, bool active);

        bool slotASelected = true;
        bool hovered = false;
        bool pressed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABChip)
    };

    explicit Header (juce::AudioProcessorValueTreeState& tree);
    ~Header() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Hand the preset name and the counter on to the preset strip.
    void setPresetName (const juce::String& name);
    void setPresetCounter (int index, int total);

    // Shows the "octave" parameter's current choice in the octave label.
    void updateOctaveDisplay();
    // Moves "octave" one choice down (-1) or up (+1) as one host gesture; nothing
    // happens, and no gesture starts, at either end of the range.
    void stepOctave (int delta);

    // Callbacks; each fires only when set.
    std::function<void()> onPreviousPreset;
    std::function<void()> onNextPreset;
    std::function<void()> onBrowse;
    std::function<void()> onOpenSettings;

    // Public so the owner can set the strip's own callbacks and texts.
    widgets::PresetNavStrip presetStrip;

    // The controls, for tests and tools that look at them.
    ABChip& getABChip() noexcept { return abChip; }
    StepChip& getOctaveDownChip() noexcept { return octaveDownChip; }
    StepChip& getOctaveUpChip() noexcept { return octaveUpChip; }
    juce::Label& getOctaveLabel() noexcept { return octaveLabel; }
    widgets::KnobWidget& getGlideKnob() noexcept { return *glideKnob; }
    widgets::TabButton& getLegatoButton() noexcept { return legatoButton; }
    widgets::KnobWidget& getMasterKnob() noexcept { return *masterKnob; }
    SettingsButton& getSettingsButton() noexcept { return settingsButton; }
    const std::vector<int>& getDividerPositions() const noexcept { return dividers; }

private:
    juce::AudioProcessorValueTreeState& tree;
    ABChip abChip;
    StepChip octaveDownChip;
    StepChip octaveUpChip;
    juce::Label octaveLabel;
    std::unique_ptr<widgets::KnobWidget> glideKnob;
    widgets::TabButton legatoButton;
    std::unique_ptr<widgets::KnobWidget> masterKnob;
    SettingsButton settingsButton;
    std::unique_ptr<widgets::SliderAttachment> glideAttachment;
    std::unique_ptr<widgets::SliderAttachment> masterAttachment;
    std::unique_ptr<widgets::ButtonAttachment> legatoAttachment;
    // Follows "octave" from every source (chips, automation, preset loads, MIDI
    // learn), on whatever thread it changes, and updates the label on the message
    // thread. Declared after the controls, so it stops listening before they go.
    ParameterWatch octaveWatch { [this] { updateOctaveDisplay(); } };
    std::vector<int> dividers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};

// The octave label's text for an "octave" choice index (2 is no shift):
// OCT −2, OCT −1, OCT 0, OCT +1, OCT +2, with a real minus sign.
juce::String octaveLabelText (int choiceIndex);

// GLIDE's value text: "0 ms" when off, whole milliseconds under a second, then
// seconds with two decimals ("1.50 s").
juce::String formatGlideTime (double seconds);

// MASTER's value text: one decimal and " dB"; "−∞ dB" only at the engine's silence floor,
// which lies below the range.
juce::String formatMasterGain (double decibels);
} // namespace vestrel::ui
