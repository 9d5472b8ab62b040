#pragma once

#include "ui/binding/OnScreenWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>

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
// It ticks only while on screen (see OnScreenWatch), catches up at once when it
// comes back, and repaints only when the picture would change: a preview that
// stands still costs one comparison a tick.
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
    // Notes whether the scope is on screen (see OnScreenWatch), every tick: no
    // preview is worked out while it isn't.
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
    // Bars: one per four pixels of the plot, at most this many.
    static constexpr int maxBars = 96;

    // The samples the trace is drawn from: live, all of them, oldest first; in
    // preview, from the trigger index on.
    const std::array<float, fftSize>& getTimeBuffer() const noexcept { return timeBuffer; }

private:
    // What the oscillators' parameters were when the preview was worked out.
    struct PreviewInputs
    {
        int wave1, wave2;
        float dcw1, dcw2, level1, level2, offsetTurns;
        int mode;
        bool operator== (const PreviewInputs&) const noexcept;
        bool operator!= (const PreviewInputs& other) const noexcept { return ! operator== (other); }
    };

    // Everything that decides the pixels: the same picture is the same pixels.
    struct Picture
    {
        int width = 0, height = 0;
        bool live = false;
        int mode = 0;
        int barCount = 0;
        std::array<float, maxBars> barHeights {};
        int points = 0;
        std::array<float, fftSize> trace {}; // the samples as drawn: scaled and clamped
        bool operator== (const Picture&) const noexcept;
        bool operator!= (const Picture& other) const noexcept { return ! operator== (other); }
    };

    PreviewInputs currentPreviewInputs() const noexcept;
    void makePicture (Picture&) const;
    void onScreenChanged (bool onScreen);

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

    // The preview the time buffer holds, when it holds one untouched; whether the
    // time buffer changed since its spectrum was last worked out.
    std::optional<PreviewInputs> bufferPreview;
    bool spectrumInputChanged = true;
    // The next tick lets the bars arrive rather than glide: the scope is back on screen.
    bool settleSpectrum = false;
    // The picture last asked to be painted, and one to work the next out in.
    Picture requested, next;

    // Looked up once, so a tick never searches the tree by name.
    juce::AudioParameterChoice* wave1Parameter = nullptr;
    juce::AudioParameterChoice* wave2Parameter = nullptr;
    std::atomic<float>* dcw1Value = nullptr;
    std::atomic<float>* dcw2Value = nullptr;
    std::atomic<float>* level1Value = nullptr;
    std::atomic<float>* level2Value = nullptr;
    std::atomic<float>* phaseOffsetValue = nullptr;

    OnScreenWatch onScreen { *this, [this] (bool on) { onScreenChanged (on); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceScope)
};
} // namespace vestrel::ui::widgets
