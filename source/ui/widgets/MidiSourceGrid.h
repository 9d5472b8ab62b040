#pragma once

#include "ui/widgets/SourceChip.h"

#include <array>
#include <memory>

namespace vestrel::ui::widgets
{
// The "MIDI" grid of the synth page: the chips of the four performance sources in
// two rows of two (VEL and KEY, then MOD W and A.T.).
class MidiSourceGrid : public juce::Component
{
public:
    // The chips' menus assign through `tree` (which may be null: drag only).
    explicit MidiSourceGrid (juce::AudioProcessorValueTreeState* tree);

    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr int numChips = 4;
    // Velocity, key, mod wheel, aftertouch: left to right, then top to bottom.
    std::array<std::unique_ptr<SourceChip>, numChips> chips;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSourceGrid)
};
} // namespace vestrel::ui::widgets
