#pragma once

#include "ui/widgets/ChoiceDropdown.h"
#include "ui/widgets/DriveThumbnail.h"
#include "ui/widgets/ValueChip.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vestrel::ui::widgets
{
// The drive card of the synth page: one row with the orange-marked title, the
// drive-mode dropdown, the transfer-curve thumbnail, and the ON and AMOUNT chips at
// the right end.
//
// The card only builds, places and frames its children; editing, listening and
// modulation drops are theirs. The children are public so the page (and whatever
// wires controls to the matrix) can reach them. Message thread only.
class DriveCard : public juce::Component
{
public:
    explicit DriveCard (juce::AudioProcessorValueTreeState& tree);

    void resized() override;
    void paint (juce::Graphics&) override;

    // The tree every control of the card is bound to, then the card's children in
    // the order they are made (and stacked).
    juce::AudioProcessorValueTreeState& parameterTree;
    ChoiceDropdown modeDropdown;
    DriveThumbnail thumbnail;
    ValueChip onChip;
    ValueChip amountChip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveCard)
};
} // namespace vestrel::ui::widgets
