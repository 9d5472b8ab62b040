#pragma once

#include "ui/binding/ParameterWatch.h"
#include "ui/widgets/AdsrRow.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"
#include "ui/widgets/ValueChip.h"
#include "ui/widgets/WaveCell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
// The section card of one phase-distortion oscillator (1 or 2): a row of eight
// waveform cells, the oscillator's DCW envelope as a shape with its A, D, S and R
// chips, and three knob-and-chip columns for DCW depth, level and drift.
//
// The wave cells act as one selector bound to the oscillator's waveform and follow
// changes made elsewhere (host, presets); "pwm" has no cell, so while it is chosen no
// cell is lit. The knobs are modulation destinations of the matrix. Drift is one
// parameter for both oscillators, so both cards show and edit the same value.
// Message thread, except the waveform listener.
class OscCard : public juce::Component
{
public:
    // The three knob-and-chip columns, left to right.
    enum Column : int
    {
        dcwColumn,
        levelColumn,
        driftColumn,
        numColumns
    };

    // Waves 0..7 have a cell; wave 8 ("pwm") is chosen only by presets or the host.
    static constexpr int numWaveCells = 8;
    // The DCW envelope's stages, as its chips show them.
    static constexpr int numEnvelopeStages = 4;

    // The card of oscillator `index` (1 or 2). The processor must outlive the card.
    OscCard (VestrelAudioProcessor& processor, int index);
    ~OscCard() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Lights the cell of the current waveform and unlights the others, quietly.
    void syncWaveCells();
    // Sets the waveform to `wave` as one gesture; nothing when it already is.
    void selectWave (int wave);
    // Places the DCW, LEVEL and DRIFT columns, each a knob over its chip, in `area`.
    void layoutColumns (juce::Rectangle<int> area);

    int getOscillatorIndex() const noexcept { return oscIndex; }
    // "osc1" or "osc2": the start of every per-oscillator parameter ID of the card.
    const juce::String& getParameterPrefix() const noexcept { return prefix; }

    // The children, for the page and for tests.
    WaveCell& getWaveCell (int wave) const { return *waveCells[static_cast<size_t> (wave)]; }
    AdsrRow& getEnvelopeRow() const noexcept { return *envelopeRow; }
    ValueChip& getEnvelopeChip (int stage) const { return *envelopeChips[static_cast<size_t> (stage)]; }
    KnobWidget& getKnob (Column column) const { return *knobs[static_cast<size_t> (column)]; }
    ValueChip& getColumnChip (Column column) const { return *columnChips[static_cast<size_t> (column)]; }

private:
    juce::AudioParameterChoice* waveParameter() const;

    juce::AudioProcessorValueTreeState& tree;
    const int oscIndex;
    const juce::String prefix;
    std::array<std::unique_ptr<WaveCell>, numWaveCells> waveCells;
    int radioGroupId = 0;
    // Hears the waveform on any thread and has the cells brought up to date on the
    // message thread.
    ParameterWatch waveWatch { [this] { syncWaveCells(); } };
    std::unique_ptr<AdsrRow> envelopeRow;
    std::array<std::unique_ptr<ValueChip>, numEnvelopeStages> envelopeChips;
    std::array<std::unique_ptr<KnobWidget>, numColumns> knobs;
    std::array<std::unique_ptr<ValueChip>, numColumns> columnChips;
    // Declared last so they go first: an attachment must not outlive its knob.
    std::unique_ptr<SliderAttachment> dcwAttachment;
    std::unique_ptr<SliderAttachment> levelAttachment;
    std::unique_ptr<SliderAttachment> driftAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscCard)
};
} // namespace vestrel::ui::widgets
