#include <gtest/gtest.h>

#include "host/VestrelHost.h"
#include "support/SignalAnalysis.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

class HostedEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, blockSize);
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
    }

    vestrel::host::LoadedPlugin loaded;
};

// With its default sound (a plain cosine from oscillator 1), each key sounds at
// its equal-tempered pitch on both channels.
TEST_F (HostedEngine, DefaultSoundPlaysEachKeyInTune)
{
    const int keys[] = { 33, 57, 69, 84 };
    constexpr int noteLength = 24000, spacing = 36000; // long enough for the release to end between notes

    juce::MidiMessageSequence midi;
    for (int i = 0; i < static_cast<int> (std::size (keys)); ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, keys[i], static_cast<juce::uint8> (100)), i * spacing);
        midi.addEvent (juce::MidiMessage::noteOff (1, keys[i]), i * spacing + noteLength);
    }
    midi.updateMatchedPairs();

    const auto audio = vestrel::host::render (*loaded.instance, midi, sampleRate, spacing * static_cast<int> (std::size (keys)), blockSize);

    for (int i = 0; i < static_cast<int> (std::size (keys)); ++i)
    {
        const double expected = 440.0 * std::pow (2.0, (keys[i] - 69) / 12.0);
        const int from = i * spacing + 4800, count = noteLength - 4800;
        for (int channel = 0; channel < 2; ++channel)
        {
            const double measured = analysis::fundamentalFromCrossings (audio.getReadPointer (channel, from), count, sampleRate);
            EXPECT_NEAR (analysis::cents (measured, expected), 0.0, 1.0) << "key " << keys[i] << " channel " << channel;
        }
        // The default release is 0.2 s (9600 samples); after it nothing is added at all.
        EXPECT_EQ (audio.getMagnitude (i * spacing + noteLength + 10000, 1000), 0.0f) << "silent after the release of key " << keys[i];
    }
}

TEST_F (HostedEngine, ReportsTheOversamplersLatency)
{
    juce::dsp::Oversampling<float> oversampling (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampling.initProcessing (blockSize);
    const int expected = static_cast<int> (oversampling.getLatencyInSamples());

    // The plug-in announces its latency when it is prepared; the host learns of it
    // through the message thread, as it would in a real host.
    loaded.instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    loaded.instance->prepareToPlay (sampleRate, blockSize);
    for (int wait = 0; wait < 100 && loaded.instance->getLatencySamples() != expected; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (loaded.instance->getLatencySamples(), expected);
    EXPECT_GE (expected, 1) << "the oversampler delays by at least a sample";
    loaded.instance->releaseResources();
}
} // namespace
