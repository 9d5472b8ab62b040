#include "ui/widgets/VoiceFilterPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/Theme.h"

namespace vestrel::ui::widgets
{
namespace
{
// The output scope keeps its full height at the top; the filter panel takes what
// is left below it, after a small gap.
constexpr int scopeHeight = 256;
constexpr int scopeToPanelGap = 8;

// Everything in the filter panel keeps this far from the panel's edges.
constexpr int panelInset = 8;

// Header row: the title's room at the left, the model dropdown right after it. The
// dropdown never reaches into the last 70 px, which belong to the slope caption.
constexpr int headerHeight = 20;
constexpr int titleWidth = 60;
constexpr int modelDropdownMinWidth = 128;
constexpr int slopeCaptionRoom = 70;
constexpr int headerToResponseGap = 4;

// The two chip rows along the bottom, and the space above them.
constexpr int chipRowHeight = 20;
constexpr int chipRowGap = 4;
constexpr int chipsToResponseGap = 8;
constexpr int chipGap = 4;

// Filter chip widths that hold their usual values without the caption giving way.
// When the row is too narrow, only cutoff gives way, down to its narrow width: the
// frequency is the widest text and the one that stays readable shortest.
constexpr int onChipWidth = 52;
constexpr int cutoffChipWidth = 136;
constexpr int cutoffChipNarrowWidth = 104;
constexpr int resoChipWidth = 84;
constexpr int envChipWidth = 96;

constexpr int envelopeChips = 4;

// Every model is shown as the same four-pole low-pass.
constexpr const char* slopeCaption = "24 dB LP";

// A control box `height` px high (or as high as the row, if less), vertically
// centred in the row, at the given left edge and width.
juce::Rectangle<int> boxInRow (juce::Rectangle<int> row, int x, int width, int height)
{
    const auto h = juce::jmin (height, row.getHeight());
    return { x, row.getY() + (row.getHeight() - h) / 2, juce::jmax (0, width), h };
}
} // namespace

VoiceFilterPanel::VoiceFilterPanel (juce::AudioProcessorValueTreeState& tree, VestrelAudioProcessor& processor)
    : parameterTree (tree),
      scope (processor),
      responseDisplay (tree),
      modelDropdown (tree, "filterModel", "Filter model"),
      onChip (tree, "filterEnabled", "ON"),
      cutoffChip (tree, "filterCutoff", "CUTOFF"),
      resoChip (tree, "filterReso", "RESO"),
      envChip (tree, "filterEnvAmount", "ENV"),
      attackChip (tree, "filterAttack", "A"),
      decayChip (tree, "filterDecay", "D"),
      sustainChip (tree, "filterSustain", "S"),
      releaseChip (tree, "filterRelease", "R")
{
    addAndMakeVisible (scope);
    addAndMakeVisible (responseDisplay);
    addAndMakeVisible (modelDropdown);

    for (auto* chip : { &onChip, &cutoffChip, &resoChip, &envChip, &attackChip, &decayChip, &sustainChip, &releaseChip })
        addAndMakeVisible (chip);
}

void VoiceFilterPanel::resized()
{
    auto area = getLocalBounds();
    scope.setBounds (area.removeFromTop (scopeHeight));
    area.removeFromTop (scopeToPanelGap);

    // A card no taller than the scope leaves the panel, and all it holds, empty.
    auto content = area.reduced (panelInset);
    const auto contentWidth = content.getWidth();

    const auto header = content.removeFromTop (headerHeight);
    const auto titleSpan = juce::jmin (contentWidth, titleWidth);
    const auto dropdownWidth = juce::jmin (juce::jmax (modelDropdownMinWidth, modelDropdown.getIdealWidth()),
                                           contentWidth - titleSpan - slopeCaptionRoom);
    modelDropdown.setBounds (boxInRow (header, header.getX() + titleSpan, dropdownWidth, headerHeight));
    content.removeFromTop (headerToResponseGap);

    auto envelopeRow = content.removeFromBottom (chipRowHeight);
    const auto stageWidth = juce::jmax (0, (contentWidth - (envelopeChips - 1) * chipGap) / envelopeChips);

    for (auto* chip : { &attackChip, &decayChip, &sustainChip })
    {
        chip->setBounds (envelopeRow.removeFromLeft (stageWidth));
        envelopeRow.removeFromLeft (chipGap);
    }

    releaseChip.setBounds (envelopeRow);
    content.removeFromBottom (chipRowGap);

    auto filterRow = content.removeFromBottom (chipRowHeight);
    const auto onWidth = juce::jmax (onChipWidth, onChip.getIdealWidth());
    auto cutoffWidth = juce::jmax (cutoffChipWidth, cutoffChip.getIdealWidth());
    const auto resoWidth = juce::jmax (resoChipWidth, resoChip.getIdealWidth());
    const auto envWidth = juce::jmax (envChipWidth, envChip.getIdealWidth());
    const auto fixedWidths = onWidth + resoWidth + envWidth + 3 * chipGap;

    if (fixedWidths + cutoffWidth > contentWidth)
        cutoffWidth = juce::jmax (cutoffChipNarrowWidth, contentWidth - fixedWidths);

    // Left to right; whatever doesn't fit is cut from the chips at the end.
    onChip.setBounds (filterRow.removeFromLeft (onWidth));
    filterRow.removeFromLeft (chipGap);
    cutoffChip.setBounds (filterRow.removeFromLeft (cutoffWidth));
    filterRow.removeFromLeft (chipGap);
    resoChip.setBounds (filterRow.removeFromLeft (resoWidth));
    filterRow.removeFromLeft (chipGap);
    envChip.setBounds (filterRow.removeFromLeft (envWidth));

    content.removeFromBottom (chipsToResponseGap);
    responseDisplay.setBounds (content);
}

void VoiceFilterPanel::paint (juce::Graphics& g)
{
    // The scope paints itself; the card draws only the filter panel below it.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto scopeSpan = juce::jmin (height, scopeHeight);
    const auto gap = juce::jmin (height - scopeSpan, scopeToPanelGap);
    const juce::Rectangle<int> panel { 0, scopeSpan + gap, width, height - scopeSpan - gap };

    if (panel.isEmpty())
        return;

    drawPanel (g, panel);

    const juce::Rectangle<int> header { panelInset, panel.getY() + panelInset, juce::jmax (0, width - 2 * panelInset),
                                        juce::jmin (juce::jmax (panel.getHeight() - 2 * panelInset, 0), headerHeight) };

    if (header.isEmpty())
        return;

    auto slopeArea = header;
    const auto titleArea = slopeArea.removeFromLeft (juce::jmin (header.getWidth(), titleWidth));

    g.setColour (theme::text);
    g.setFont (makeFont (fontSpecFor (FontRole::heading)));
    g.drawText (textForRole (FontRole::heading, "FILTER"), titleArea, juce::Justification::centredLeft, true);

    // The slope keeps its lower-case "d": it is the decibel unit, not a word of a label.
    g.setFont (makeFont (fontSpecFor (FontRole::label)));
    g.drawText (slopeCaption, slopeArea, juce::Justification::centredRight, true);
}
} // namespace vestrel::ui::widgets
