#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

class VestrelAudioProcessor;

namespace vestrel::ui::widgets
{
// The dark well at the top of the filter panel: the plug-in's own output as a
// waveform over a bar spectrum, thirty times a second. While a key is held and the
// output is audible it shows the live signal from the processor's scope ring, scaled
// by an automatic display gain and marked "LIVE". When nothing sounds it draws one
// cycle of the oscillators' current waveforms instead, computed with the same
// phase-distortion functions the engine plays, for oscillator 1, oscillator 2 or
// their mix as the small selector at the top right says.
//
// Message thread only. It is the single reader of the processor's scope ring.
class VoiceScope : public juce::Component, public juce::Timer
{
public:
    explicit VoiceScope (VestrelAudioProcessor& processor);
    ~VoiceScope() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Fetches the samples the ring has for us and decides between live and preview.
    // True when the time buffer changed.
    bool pullScopeSamples();
    // Fills the time buffer with two cycles of the selected oscillator view.
    void synthesisePreview();
    // Notes whether the scope is on screen, every tick: no preview is worked out
    // while it isn't.
    void updateShowing();

    // Where the "OSC 1" / "OSC 2" / "MIX" selector sits.
    juce::Rectangle<float> modeStripBounds() const noexcept;

    // 0 "OSC 1", 1 "OSC 2", 2 "MIX".
    int getPreviewMode() const noexcept { return previewMode; }
    // True while the display shows the synthesised preview rather than ring samples.
    bool isPreviewShown() const noexcept { return previewShown; }

    // One frame of analysis: 1024 samples, about 21 ms at 48 kHz.
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int spectrumBins = fftSize / 2;

    // The samples the trace is drawn from: live, all of them, oldest first; in
    // preview, from the trigger index on.
    const std::array<float, fftSize>& getTimeBuffer() const noexcept { return timeBuffer; }

private:
    VestrelAudioProcessor& processor;
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::array<float, fftSize> timeBuffer {};
    std::array<float, fftSize> incoming {}; // this tick's samples from the ring
    std::array<float, 2 * fftSize> fftBuffer {};
    std::array<float, spectrumBins> spectrum {};
    int silentTicks = 0;
    bool previewShown = true;
    bool showing = false;
    int previewMode = 2;
    int triggerIndex = 0;
    float displayGain = 1.0f;
    float displayPeak = 0.0f;

    // Looked up once, so a tick never searches the tree by name.
    juce::AudioParameterChoice* wave1Parameter = nullptr;
    juce::AudioParameterChoice* wave2Parameter = nullptr;
    std::atomic<float>* dcw1Value = nullptr;
    std::atomic<float>* dcw2Value = nullptr;
    std::atomic<float>* level1Value = nullptr;
    std::atomic<float>* level2Value = nullptr;
    std::atomic<float>* phaseOffsetValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceScope)
};
} // namespace vestrel::ui::widgets
