#include "engine/SynthEngine.h"

#include <cmath>

namespace vestrel
{
namespace
{
constexpr float attackSeconds = 0.005f;
constexpr float releaseSeconds = 0.05f;
constexpr float voiceGain = 0.25f;
} // namespace

void SynthEngine::prepare (double sampleRate, int)
{
    baseSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    phase = 0.0;
    level = targetLevel = levelStep = 0.0f;
}

void SynthEngine::noteOn (int note, float noteVelocity, bool legato) noexcept
{
    currentNote = note;
    soundingNote = juce::jlimit (0, 127, note);
    velocity = juce::jlimit (0.0f, 1.0f, noteVelocity);

    if (! legato || level <= 0.0f)
    {
        targetLevel = 1.0f;
        levelStep = 1.0f / static_cast<float> (attackSeconds * baseSampleRate);
    }
}

void SynthEngine::noteOff() noexcept
{
    currentNote = -1;
    targetLevel = 0.0f;
    levelStep = 1.0f / static_cast<float> (releaseSeconds * baseSampleRate);
}

void SynthEngine::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0 || (level <= 0.0f && targetLevel <= 0.0f))
        return;

    const double frequency = 440.0 * std::pow (2.0, (soundingNote + pitchBend - 69.0) / 12.0);
    const double increment = frequency / baseSampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        if (level < targetLevel)
            level = std::min (targetLevel, level + levelStep);
        else if (level > targetLevel)
            level = std::max (targetLevel, level - levelStep);

        const auto sample = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * phase))
                            * level * velocity * voiceGain;
        phase += increment;
        phase -= std::floor (phase);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.addSample (channel, startSample + i, sample);
    }
}
} // namespace vestrel
