// What the factory sounds cost: each preset holding one note at 48 kHz in blocks
// of 512, as a share of one core. Arguments are positions in the catalogue.

#include <benchmark/benchmark.h>

#include "BaselineInstructions.h"
#include "presets/Catalogue.h"
#include "processor/PluginProcessor.h"

#include <chrono>

namespace
{
// The block the benchmark times, in a function of its own so that callgrind can
// count its instructions alone (tools/count-instructions.sh).
[[gnu::noinline]] void processMeasuredBlock (VestrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                             juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

void factoryPresetHoldingANote (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const vestrel::presets::Catalogue catalogue;
    const auto entries = catalogue.allEntries();
    const auto index = static_cast<size_t> (state.range (0));
    if (index >= entries.size())
    {
        state.SkipWithError ("no such preset");
        return;
    }

    const auto xml = vestrel::presets::loadFactoryPresetXml (entries[index]->xmlFile);
    if (xml == nullptr)
    {
        state.SkipWithError ("preset not embedded");
        return;
    }
    state.SetLabel (entries[index]->xmlFile.toStdString());

    VestrelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.loadStateXml (*xml);
    benchmarksupport::chooseInstructions (processor.engine);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, static_cast<juce::uint8> (100)), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        processMeasuredBlock (processor, buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const double secondsPerBlock = elapsed.count() / static_cast<double> (state.iterations());
    state.counters["core_percent"] = 100.0 * secondsPerBlock / (blockSize / sampleRate);
}
} // namespace

BENCHMARK (factoryPresetHoldingANote)->DenseRange (0, 63)->Unit (benchmark::kMicrosecond);
