#pragma once

#include "ui/widgets/SourceChip.h"

namespace vestrel::ui::widgets
{
// The "ENVELOPES" list of the synth page: the chips of the two DCW envelopes, one
// above the other at full width.
class EnvelopeSourceList : public juce::Component
{
public:
    // The chips' menus assign through `tree` (which may be null: drag only).
    explicit EnvelopeSourceList (juce::AudioProcessorValueTreeState* tree);

    void resized() override;
    void paint (juce::Graphics&) override;

    SourceChip dcw1EnvChip { "dcw1Env", "DCW 1 ENV" };
    SourceChip dcw2EnvChip { "dcw2Env", "DCW 2 ENV" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeSourceList)
};
} // namespace vestrel::ui::widgets
