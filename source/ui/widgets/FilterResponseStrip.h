#pragma once

#include "ui/binding/OnScreenWatch.h"
#include "ui/binding/ParameterEdit.h"
#include "ui/binding/ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vestrel::ui::widgets
{
// The strip under the voice scope: on a logarithmic axis from 20 Hz to 20 kHz and a
// level axis from -36 dB to +12 dB, the approximate response of the selected filter
// model at the current cutoff and resonance, a fainter one where the filter envelope
// would take the cutoff at its peak, and the filter envelope's shape as a dashed line
// with four handles. Dragging the round handle moves cutoff (across) and resonance
// (up and down); dragging an envelope handle up or down moves that stage.
//
// The curves are quick closed-form sketches per model, not the filter itself: they
// show where the cutoff and the resonance bump sit, cheaply enough to redraw on every
// knob movement.
//
// Message thread, except the parameter listener, which only marks the strip stale.
class FilterResponseStrip : public juce::Component, public juce::Timer
{
public:
    explicit FilterResponseStrip (juce::AudioProcessorValueTreeState& tree);
    ~FilterResponseStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Rebuilds the curves when cutoff, resonance, envelope amount or model moved (or
    // the strip was resized), and repaints when anything it shows moved.
    void recomputeCurve();
    // The response of `model` (a `FilterModel` index) at `cutoff` Hz over the plot.
    void buildResponsePath (juce::Path& path, float cutoff, float resonance, int model) const;
    // Ends of the attack, decay, sustain and release segments of the envelope shape.
    std::array<juce::Point<float>, 4> envelopePoints() const;
    // Centre of the round cutoff-and-resonance handle.
    juce::Point<float> cutoffHandle() const;
    // What a press at (x, y) grabs: 0 nothing, 1 the cutoff handle, 2..5 the attack,
    // decay, sustain or release handle.
    int hitTestHandle (int x, int y) const;

    // The plot's axes.
    float xForFrequency (float hz) const noexcept;
    float frequencyAtX (float x) const noexcept;
    float yForDecibels (float dB) const noexcept;

    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }

    enum DragTarget
    {
        none = 0,
        cutoffTarget = 1,
        attackTarget = 2,
        decayTarget = 3,
        sustainTarget = 4,
        releaseTarget = 5
    };

private:
    // The parameters the strip shows, in this order.
    enum Slot
    {
        cutoffSlot,
        resonanceSlot,
        envAmountSlot,
        modelSlot,
        attackSlot,
        decaySlot,
        sustainSlot,
        releaseSlot,
        numSlots
    };

    float normalised (int slot) const noexcept;
    float realValue (int slot) const noexcept;
    // The parameter a drag target writes, or null.
    juce::RangedAudioParameter* envelopeParameter (int target) const noexcept;

    juce::AudioProcessorValueTreeState& tree;
    std::array<juce::RangedAudioParameter*, numSlots> parameters {};
    std::array<float, numSlots> lastValues {};
    juce::Path responsePath;
    juce::Path envelopePath;
    int dragTarget = none;
    int dragStartX = 0;
    int dragStartY = 0;
    float startCutoff = 0.0f;
    float startResonance = 0.0f;
    float startEnvelopeValue = 0.0f;
    // The drag's edits: the round handle's two parameters, or an envelope stage.
    ParameterEdit cutoffEdit, resonanceEdit, stageEdit;
    juce::Rectangle<int> plotArea;

    // The timer runs while the strip is on screen; back on screen, it catches up.
    void onScreenChanged (bool onScreen);
    OnScreenWatch onScreen { *this, [this] (bool on) { onScreenChanged (on); } };

    // Hears the parameters on any thread and has the curves worked out again on the
    // message thread: on the next turn of its loop for the strip's own drags and the
    // knobs, within a tick for automation. Declared last, so it stops listening first.
    ParameterWatch watch { [this] { recomputeCurve(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterResponseStrip)
};
} // namespace vestrel::ui::widgets
