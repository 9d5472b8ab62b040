#pragma once

#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"
#include "ui/widgets/Attachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vestrel::ui::widgets
{
class ChoiceDropdown;
class KnobWidget;
class ValueChip;

// The thin card of the noise source, left to right: the title "NOISE", the colour
// dropdown, the routing bar (how much of the noise enters before the drive and
// filter, "PRE", and how much after them, "POST"), and the level as a small knob
// beside a value chip.
//
// When the strip is too narrow for every slot at its full width and a routing bar
// that still shows both its ends, the slots close up (tighter gaps, the dropdown and
// the chip down to their text, a smaller knob) so the bar stays usable; the order
// never changes. Message thread, except the routing listener.
class NoiseStrip : public juce::Component
{
public:
    // The bar that sets the routing: a click or drag at a point of it sets the
    // routing to that fraction of its width, the whole press one gesture, opened at
    // the first write that changes the value (a click on the value already set tells
    // the host nothing). It shows the value the strip hands it when the parameter
    // has changed.
    class RoutingBar : public juce::Component
    {
    public:
        explicit RoutingBar (NoiseStrip& owner);

        float getShownValue() const noexcept { return shownValue; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        friend class NoiseStrip;

        NoiseStrip& strip;
        float shownValue = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingBar)
    };

    explicit NoiseStrip (juce::AudioProcessorValueTreeState& tree);
    ~NoiseStrip() override;

    // Shows the routing parameter's current value, clamped to 0..1, on the bar.
    void refreshRouting();

    ChoiceDropdown& getColourDropdown() const noexcept { return *colourDropdown; }
    RoutingBar& getRoutingBar() const noexcept { return *routingBar; }
    KnobWidget& getLevelKnob() const noexcept { return *levelKnob; }
    ValueChip& getLevelChip() const noexcept { return *levelChip; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // Where the strip shows the routing as a percentage.
    juce::Rectangle<int> routingReadoutArea() const;

    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<ChoiceDropdown> colourDropdown;
    std::unique_ptr<RoutingBar> routingBar;
    // The bar's press under way, if any.
    ParameterEdit routingEdit;
    // Hears the routing on any thread and has the bar refreshed on the message thread.
    ParameterWatch routingWatch { [this] { refreshRouting(); } };
    std::unique_ptr<KnobWidget> levelKnob;
    std::unique_ptr<ValueChip> levelChip;
    // Declared last so it lets go of the knob first.
    std::unique_ptr<SliderAttachment> levelAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseStrip)
};
} // namespace vestrel::ui::widgets
