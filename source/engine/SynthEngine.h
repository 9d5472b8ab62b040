#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vestrel
{
// The voice the processor plays. For now a plain sine with a short attack and
// release, so the plug-in is audible while its real voice is built.
class SynthEngine
{
public:
    explicit SynthEngine (juce::AudioProcessorValueTreeState& parameters) : apvts (parameters) {}

    void prepare (double sampleRate, int maximumBlockSize);
    int getLatencySamples() const noexcept { return 0; }

    // Adds the voice into samples [startSample, startSample + numSamples) of every
    // output channel; adds nothing while no note sounds.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    void noteOn (int note, float velocity, bool legato) noexcept;
    void noteOff() noexcept;

    int currentNote = -1;
    std::atomic<float> modWheel { 0.0f };
    std::atomic<float> aftertouch { 0.0f };
    float pitchBend = 0.0f;
    float hostBpm = 0.0f;

private:
    juce::AudioProcessorValueTreeState& apvts;
    double baseSampleRate = 44100.0;
    double phase = 0.0;
    float level = 0.0f;
    float targetLevel = 0.0f;
    float levelStep = 0.0f;
    float velocity = 1.0f;
    int soundingNote = 60;
};
} // namespace vestrel
