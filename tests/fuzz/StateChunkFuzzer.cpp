// libFuzzer target for the two state loaders. Each input is either a host chunk as
// it stands or, when its first byte is odd, XML text that the harness wraps in a
// well-formed chunk header, so the fuzzer spends its time on the XML rather than on
// guessing the magic. The same text also goes to the preset loader. After every
// input each parameter must be finite and inside its range, what a save then writes
// must reopen in another instance as the same bytes, and every so often a note is
// played and the output must be finite.

#include "processor/PluginProcessor.h"
#include "processor/XmlNesting.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int blockSize = 256;

struct Harness
{
    Harness()
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    void checkParameters()
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto& range = ranged->getNormalisableRange();
            const float value = processor.apvts.getRawParameterValue (ranged->paramID)->load();
            if (! std::isfinite (value) || value < range.start || value > range.end)
                std::abort();
        }
    }

    void playNote()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        midi.addEvent (juce::MidiMessage::allNotesOff (1), blockSize - 1);
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    std::abort();
    }

    // What a save after a load writes reopens as itself: another instance loading it
    // saves the same bytes again.
    void checkReopening()
    {
        juce::MemoryBlock saved, savedAgain;
        processor.getStateInformation (saved);
        reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        reopened.getStateInformation (savedAgain);
        if (saved != savedAgain)
            std::abort();
    }

    juce::ScopedJuceInitialiser_GUI juce; // the parameter tree and the timer need a message manager
    VestrelAudioProcessor processor;
    VestrelAudioProcessor reopened;
    long inputs = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Harness harness;
    auto& processor = harness.processor;

    const bool wrap = size > 0 && (data[0] & 1) != 0;
    std::vector<char> chunk;

    if (wrap)
    {
        const auto length = static_cast<uint32_t> (size - 1);
        const char header[] = { 'V', 'C', '2', '!', static_cast<char> (length & 0xff), static_cast<char> ((length >> 8) & 0xff),
                                static_cast<char> ((length >> 16) & 0xff), static_cast<char> (length >> 24) };
        chunk.assign (header, header + sizeof (header));
        chunk.insert (chunk.end(), data + 1, data + size);
        chunk.push_back (0);
    }
    else
    {
        chunk.assign (data, data + size);
    }

    processor.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
    harness.checkParameters();
    harness.checkReopening();

    if (wrap)
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 1, static_cast<int> (size - 1));
        if (const auto xml = vestrel::parseUntrustedXml (text))
        {
            processor.loadStateXml (*xml);
            harness.checkParameters();
        }
    }

    if (++harness.inputs % 64 == 0)
        harness.playNote();

    return 0;
}
