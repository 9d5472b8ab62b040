#pragma once

#include "ui/binding/OnScreenWatch.h"
#include "ui/widgets/Attachments.h"
#include "ui/widgets/KnobWidget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

namespace vestrel::ui::widgets
{
// An attack-decay-sustain-release envelope given by four parameters: a small line
// drawing of its shape and, when the row is tall enough, a knob for each of the four.
//
// The drawing shows knob positions, not times: attack, decay and release are as wide
// as their normalised values and the sustain stretch always has the width of a full
// knob, so a long release never squeezes the rest of the shape into a corner.
//
// The layout follows the height:
// - under 52 px (the oscillator cards give it 28): the shape alone, over the whole row;
// - 52 to 124 px: the four knobs over the whole height, no shape;
// - 125 px and taller: the shape in a band of up to 32 px at the top, the knobs below.
//
// The shape follows the parameters through a 50 ms poll while the row is on screen
// (see OnScreenWatch), so host automation from any thread shows without a listener;
// back on screen, it polls at once. Message thread only.
class AdsrRow : public juce::Component, public juce::Timer
{
public:
    AdsrRow (juce::AudioProcessorValueTreeState& tree, const juce::String& attackID, const juce::String& decayID,
             const juce::String& sustainID, const juce::String& releaseID);
    ~AdsrRow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One poll: repaints the shape when a parameter moved since the last one.
    void timerCallback() override;

private:
    enum Stage
    {
        attack,
        decay,
        sustain,
        release,
        numStages
    };

    // Where the shape is drawn: the box its peak and baseline span.
    struct ShapeArea
    {
        float left, top, width, height;
    };

    // The shape's box at the current size; empty when the layout shows no shape.
    std::optional<ShapeArea> shapeArea() const noexcept;
    // How many rows from the top a change of the values has to redraw.
    int shapeBandHeight() const noexcept;

    std::array<juce::RangedAudioParameter*, numStages> parameters {};
    std::array<std::unique_ptr<KnobWidget>, numStages> knobs;
    std::array<std::unique_ptr<SliderAttachment>, numStages> attachments;
    // Normalised values at the last poll; negative until the first.
    std::array<float, numStages> lastValues { -1.0f, -1.0f, -1.0f, -1.0f };

    void onScreenChanged (bool onScreen);
    OnScreenWatch onScreen { *this, [this] (bool on) { onScreenChanged (on); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdsrRow)
};
} // namespace vestrel::ui::widgets
