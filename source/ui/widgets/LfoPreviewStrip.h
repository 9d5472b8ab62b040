#pragma once

#include "ui/binding/OnScreenWatch.h"
#include "ui/binding/ParameterEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>

namespace vestrel::ui::widgets
{
// The LFO card's moving picture of LFO 1: two cycles of the chosen shape, as the
// engine plays it, at the chosen depth, scrolling at the LFO's rate (free in hertz,
// or synced in the chosen division to the tempo the audio last ran at). It animates
// from the parameter values and that tempo, without the engine's LFO, so it moves
// even while no note plays. It is also a two-axis control: drag sideways
// for `lfo1Rate`, up and down for `lfo1Depth`. It animates only while on screen
// (see OnScreenWatch). Message thread only.
class LfoPreviewStrip : public juce::Component, public juce::Timer
{
public:
    // Seed of the held values the sample-and-hold picture steps through; picked so
    // that its first steps already swing across most of the range.
    static constexpr uint64_t heldValueSeed = 0xC0FFEE;

    explicit LfoPreviewStrip (juce::AudioProcessorValueTreeState& tree);
    ~LfoPreviewStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // One animation frame: moves the picture on by the LFO's rate and repaints.
    void timerCallback() override;

    // For the tests that check that a strip off screen doesn't animate.
    bool isAnimating() const noexcept { return isTimerRunning(); }

    // Where the animation stands, in LFO cycles (0 up to, not including, 16).
    float getPreviewPhase() const noexcept { return previewPhase; }

    // Where a synced preview takes its tempo from: the tempo the audio last ran the
    // LFO at, or 0 while none has run (the sync tempo parameter then stands in).
    void setTempoSource (std::function<float()> lastTempo) { tempoSource = std::move (lastTempo); }

private:
    juce::AudioProcessorValueTreeState& parameterTree;
    juce::RangedAudioParameter* rateParameter = nullptr;
    juce::RangedAudioParameter* depthParameter = nullptr;
    juce::RangedAudioParameter* shapeParameter = nullptr;
    juce::RangedAudioParameter* syncParameter = nullptr;
    juce::RangedAudioParameter* syncBpmParameter = nullptr;
    std::function<float()> tempoSource;
    float previewPhase = 0.0f;
    // The drag's edits; one still under way when the strip goes is ended, so the host
    // never goes on treating a parameter as held.
    ParameterEdit rateEdit, depthEdit;
    int dragStartX = 0;
    int dragStartY = 0;
    float dragStartRate = 0.0f;
    float dragStartDepth = 0.0f;

    void onScreenChanged (bool onScreen);
    OnScreenWatch onScreen { *this, [this] (bool on) { onScreenChanged (on); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPreviewStrip)
};
} // namespace vestrel::ui::widgets
