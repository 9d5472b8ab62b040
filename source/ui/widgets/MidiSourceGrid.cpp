/*
 * Builds the four MIDI source chips and lays them out in two rows of two inside the shared
 * source-list frame. The constructor creates each chip from `midiChips` in table order and hands
 * it the parameter tree. `resized` splits the chip area into chip-high rows `rowGap` apart, then
 * divides each row into a left half and a right cell.
 */
#include "ui/widgets/MidiSourceGrid.h"

#include "ui/widgets/SourceListFrame.h"

namespace vestrel::ui::widgets
{
namespace
{
struct ChipRow
{
    const char* key;
    const char* label;
};

// Table order sets each chip's index, so row r's left chip is entry 2r.
constexpr ChipRow midiChips[MidiSourceGrid::numChips] = {
    { "velocity", "VEL" },
    { "key", "KEY" },
    { "modwheel", "MOD W" },
    { "aftertouch", "A.T." },
};

constexpr int columnGap = 4;
} // namespace

MidiSourceGrid::MidiSourceGrid (juce::AudioProcessorValueTreeState* tree)
{
    for (size_t i = 0; i < chips.size(); ++i)
    {
        chips[i] = std::make_unique<SourceChip> (midiChips[i].key, midiChips[i].label);
        chips[i]->setParameterTree (tree);
        addAndMakeVisible (*chips[i]);
    }
}

void MidiSourceGrid::resized()
{
    auto area = sourcelist::chipArea (getLocalBounds());
    // Half of what the gap leaves each; a grid too narrow for the gap gives nothing.
    const auto leftWidth = juce::jmax (0, juce::jmin (area.getWidth(), (area.getWidth() - columnGap) / 2));

    for (size_t row = 0; row < 2; ++row)
    {
        if (row > 0)
            area.removeFromTop (sourcelist::rowGap);

        auto rowArea = area.removeFromTop (sourcelist::chipHeight);
        chips[row * 2]->setBounds (rowArea.removeFromLeft (leftWidth));
        rowArea.removeFromLeft (columnGap);
        // The right chip takes the remainder, so an odd leftover goes right: a 101 px area gives
        // 48 | 4 | 49.
        chips[row * 2 + 1]->setBounds (rowArea);
    }
}

void MidiSourceGrid::paint (juce::Graphics& g) { sourcelist::paintFrame (g, getLocalBounds(), "MIDI"); }
} // namespace vestrel::ui::widgets
