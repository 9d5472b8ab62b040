// Cost of the whole engine holding one note at 48 kHz in blocks of 512 samples,
// with everything on: both oscillators, the sub in "pd" mode, pink noise, drive,
// the ladder filter with its envelope, the LFO on the cutoff and drift.
// "ns_per_sample" is the wall-clock time per host sample; "core_percent" the
// time per block as a percentage of the block's duration (the share of one core
// the engine needs to keep up in real time). Variants: the phase filter model, and blocks that
// each run a drive-position crossfade.

#include <benchmark/benchmark.h>

#include "BaselineInstructions.h"
#include "processor/PluginProcessor.h"
#include "support/EverythingOnPatch.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class Variant
{
    ladder,
    phase,
    drivePositionCrossfade
};

void setRaw (VestrelAudioProcessor& processor, const char* id, float value)
{
    processor.apvts.getRawParameterValue (id)->store (value);
}

// The block the benchmark times, in a function of its own so that callgrind can
// count its instructions alone (tools/count-instructions.sh).
[[gnu::noinline]] void renderMeasuredBlock (vestrel::SynthEngine& engine, juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    engine.render (buffer, 0, buffer.getNumSamples());
}

void engineHoldingANote (benchmark::State& state, Variant variant)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VestrelAudioProcessor processor;
    everythingon::apply (processor, variant == Variant::phase ? vestrel::FilterModel::phase : vestrel::FilterModel::ladder);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto& engine = processor.engine;
    benchmarksupport::chooseInstructions (engine);
    juce::AudioBuffer<float> buffer (2, blockSize);
    engine.noteOn (48, 0.8f, false);

    // Past the attack and the first sweep of the filter envelope.
    for (int i = 0; i < 100; ++i)
    {
        buffer.clear();
        engine.render (buffer, 0, blockSize);
    }

    int drivePosition = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (variant == Variant::drivePositionCrossfade)
        {
            drivePosition = 1 - drivePosition; // each block starts a 5 ms crossfade
            setRaw (processor, "drivePosition", static_cast<float> (drivePosition));
        }

        renderMeasuredBlock (engine, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    if (! engine.isSounding())
        state.SkipWithError ("the note stopped");

    const double secondsPerBlock = elapsed.count() / static_cast<double> (state.iterations());
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = 1.0e9 * secondsPerBlock / blockSize;
    state.counters["core_percent"] = 100.0 * secondsPerBlock / (blockSize / sampleRate);
}
} // namespace

BENCHMARK_CAPTURE (engineHoldingANote, ladder, Variant::ladder)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (engineHoldingANote, phase, Variant::phase)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (engineHoldingANote, drivePositionCrossfade, Variant::drivePositionCrossfade)->Unit (benchmark::kMicrosecond);
