#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::widgets
{
// The one-line description of a waveform ("Sawtooth — bright, classic"), UTF-8 and
// null-terminated; an empty text for an index outside 0..8.
const char* waveDescription (int wave) noexcept;

// The small line drawing of a waveform in its 28 × 9 design box (y grows downwards).
// Index 0 and anything outside 1..8 give the saw. All nine paths are built together
// on the first call and kept for the life of the module; safe from any thread.
const juce::Path& drawWaveGlyph (int wave);

// One waveform of an oscillator card's selector: a toggle with the card look that
// shows the wave's glyph and has its description as tooltip. Cells that share a radio
// group under one parent act as one selector. As with every JUCE radio group, a cell
// switched off by a sibling also runs its onClick: owners act only when the clicked
// cell is on. Message thread only.
class WaveCell : public juce::Button
{
public:
    // A cell for wave 0..8, 36 × 28 until its owner lays it out.
    explicit WaveCell (int waveIndex);

    int getWave() const noexcept { return wave; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int wave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCell)
};
} // namespace vestrel::ui::widgets
