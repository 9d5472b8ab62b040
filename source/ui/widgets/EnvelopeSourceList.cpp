/*
 * Shows the two DCW envelope chips stacked in the frame's chip area, one chip height each with a
 * row gap between, and paints the shared source-list frame titled "ENVELOPES" around them.
 */
#include "ui/widgets/EnvelopeSourceList.h"

#include "ui/widgets/SourceListFrame.h"

namespace vestrel::ui::widgets
{
EnvelopeSourceList::EnvelopeSourceList (juce::AudioProcessorValueTreeState* tree)
{
    for (auto* chip : { &dcw1EnvChip, &dcw2EnvChip })
    {
        chip->setParameterTree (tree);
        addAndMakeVisible (chip);
    }
}

void EnvelopeSourceList::resized()
{
    auto area = sourcelist::chipArea (getLocalBounds());
    dcw1EnvChip.setBounds (area.removeFromTop (sourcelist::chipHeight));
    // The gap is taken off before the second chip is placed, so it sits between the rows rather
    // than below the last.
    area.removeFromTop (sourcelist::rowGap);
    dcw2EnvChip.setBounds (area.removeFromTop (sourcelist::chipHeight));
}

void EnvelopeSourceList::paint (juce::Graphics& g) { sourcelist::paintFrame (g, getLocalBounds(), "ENVELOPES"); }
} // namespace vestrel::ui::widgets
