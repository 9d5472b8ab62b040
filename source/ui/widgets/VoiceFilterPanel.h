#pragma once

#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/FilterResponseStrip.h"
#include "ui/widgets/ValueChip.h"
#include "ui/widgets/VoiceScope.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
// The filter card of the synth page: the output scope along the top, and below it
// the filter panel with its title, the model dropdown, the slope caption, the
// response display, a row of chips for the switch, cutoff, resonance and envelope
// amount, and a row for the filter envelope's four stages.
//
// The card only builds, places and frames its children; editing, listening and
// modulation drops are theirs. The children are public so the page (and whatever
// wires controls to the matrix) can reach them. Message thread only.
class VoiceFilterPanel : public juce::Component
{
public:
    // The scope reads the processor's output ring; everything else reaches its
    // parameters through `tree` (the processor's own).
    VoiceFilterPanel (juce::AudioProcessorValueTreeState& tree, VestrelAudioProcessor& processor);

    void resized() override;
    void paint (juce::Graphics&) override;

    // The tree every control of the card is bound to, then the card's children in
    // the order they are made (and stacked).
    juce::AudioProcessorValueTreeState& parameterTree;
    VoiceScope scope;
    FilterResponseStrip responseDisplay;
    ChoiceDropdown modelDropdown;
    ValueChip onChip;
    ValueChip cutoffChip;
    ValueChip resoChip;
    ValueChip envChip;
    ValueChip attackChip;
    ValueChip decayChip;
    ValueChip sustainChip;
    ValueChip releaseChip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceFilterPanel)
};
} // namespace vestrel::ui::widgets
