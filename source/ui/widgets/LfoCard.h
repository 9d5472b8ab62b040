#pragma once

#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/LfoPreviewStrip.h"
#include "ui/widgets/SourceChip.h"
#include "ui/widgets/ValueChip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vestrel::ui::widgets
{
// The "LFO 1" card of the synth page: the LFO's source chip (drag it onto a
// control, or click it to pick a destination), the moving preview of the LFO, and
// below them the rate and depth chips, then the shape dropdown with the sync switch
// and the sync tempo.
//
// The card only builds, places and frames its children; editing, listening and
// modulation drops are theirs. The children are public so the page (and whatever
// wires controls to the matrix) can reach them. Message thread only.
class LfoCard : public juce::Component
{
public:
    explicit LfoCard (juce::AudioProcessorValueTreeState& tree);

    void resized() override;
    void paint (juce::Graphics&) override;

    // The tree every control of the card is bound to, then the card's children in
    // the order they are made (and stacked).
    juce::AudioProcessorValueTreeState& parameterTree;
    SourceChip sourceChip;
    LfoPreviewStrip preview;
    ValueChip rateChip;
    ValueChip depthChip;
    ChoiceDropdown shapeDropdown;
    ValueChip syncChip;
    ValueChip bpmChip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoCard)
};
} // namespace vestrel::ui::widgets
