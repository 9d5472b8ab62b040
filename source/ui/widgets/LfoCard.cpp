#include "ui/widgets/LfoCard.h"

#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// Everything on the card keeps this far from its edges.
constexpr int contentInset = 8;

// Rows from the top, each at its fixed height; a taller card leaves the rest empty.
constexpr int titleHeight = 16;
constexpr int sourceChipHeight = 44;
constexpr int previewHeight = 72;
constexpr int controlRowHeight = 20;
constexpr int rowGap = 4;
constexpr int columnGap = 4;
} // namespace

LfoCard::LfoCard (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree),
      sourceChip ("lfo1", "LFO 1"),
      preview (tree),
      rateChip (tree, "lfo1Rate", "RATE"),
      depthChip (tree, "lfo1Depth", "DEPTH"),
      shapeDropdown (tree, "lfo1Shape", "LFO shape"),
      syncChip (tree, "lfo1Sync", "SYNC"),
      bpmChip (tree, "lfoSyncBpm", "BPM")
{
    // With the tree, a click on the chip offers destinations as well as the drag.
    sourceChip.setParameterTree (&parameterTree);
    addAndMakeVisible (sourceChip);
    addAndMakeVisible (preview);

    addAndMakeVisible (rateChip);
    addAndMakeVisible (depthChip);
    addAndMakeVisible (shapeDropdown);
    addAndMakeVisible (syncChip);
    addAndMakeVisible (bpmChip);
}

void LfoCard::resized()
{
    auto content = getLocalBounds().reduced (contentInset);
    const auto width = content.getWidth();

    content.removeFromTop (titleHeight);
    content.removeFromTop (rowGap);
    sourceChip.setBounds (content.removeFromTop (sourceChipHeight));
    content.removeFromTop (rowGap);
    preview.setBounds (content.removeFromTop (previewHeight));
    content.removeFromTop (rowGap);

    // Rate and depth share their row in halves.
    auto rateRow = content.removeFromTop (controlRowHeight);
    rateChip.setBounds (rateRow.removeFromLeft (juce::jmax (0, juce::jmin (width, (width - columnGap) / 2))));
    rateRow.removeFromLeft (columnGap);
    depthChip.setBounds (rateRow);
    content.removeFromTop (rowGap);

    // Shape, sync and tempo in thirds; the last takes what rounding leaves.
    auto shapeRow = content.removeFromTop (controlRowHeight);
    const auto third = juce::jmax (0, (width - 2 * columnGap) / 3);
    shapeDropdown.setBounds (shapeRow.removeFromLeft (third));
    shapeRow.removeFromLeft (columnGap);
    syncChip.setBounds (shapeRow.removeFromLeft (third));
    shapeRow.removeFromLeft (columnGap);
    bpmChip.setBounds (shapeRow);
}

void LfoCard::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds());

    const auto content = getLocalBounds().reduced (contentInset);
    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, "LFO 1"), content.withHeight (juce::jmin (content.getHeight(), titleHeight)),
                juce::Justification::centredLeft, true);
}
} // namespace vestrel::ui::widgets
