#pragma once

#include "ui/widgets/Attachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vestrel::ui::widgets
{
class KnobWidget;
class ValueChip;

// The thin card of the sub oscillator: its title "SUB" over "−1 OCT", and its level
// as a small knob beside a value chip. The knob is not a modulation target; the chip,
// like every bound chip, takes dropped modulation sources. Message thread only.
class SubStrip : public juce::Component
{
public:
    explicit SubStrip (juce::AudioProcessorValueTreeState& tree);
    ~SubStrip() override;

    KnobWidget& getLevelKnob() const noexcept { return *levelKnob; }
    ValueChip& getLevelChip() const noexcept { return *levelChip; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<KnobWidget> levelKnob;
    std::unique_ptr<ValueChip> levelChip;
    // Declared last so it lets go of the knob first.
    std::unique_ptr<SliderAttachment> levelAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubStrip)
};
} // namespace vestrel::ui::widgets
