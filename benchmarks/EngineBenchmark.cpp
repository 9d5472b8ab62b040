// Cost of the whole engine holding one note at 48 kHz in blocks of 512 samples,
// with everything on: both oscillators, the sub in "pd" mode, pink noise, drive,
// the ladder filter with its envelope, the LFO on the cutoff and drift.
// "ns_per_sample" is the wall-clock time per host sample; "core_percent" the
// time per block as a percentage of the block's duration (the share of one core
// the engine needs to keep up in real time). Variants: the phase filter model, and blocks that
// each run a drive-position crossfade.

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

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

void makeBusyPatch (VestrelAudioProcessor& processor, Variant variant)
{
    setRaw (processor, "osc1Wave", static_cast<float> (vestrel::Waveform::ressaw));
    setRaw (processor, "osc1DcwDepth", 0.8f);
    setRaw (processor, "osc2Wave", static_cast<float> (vestrel::Waveform::square));
    setRaw (processor, "osc2DcwDepth", 0.6f);
    setRaw (processor, "osc2Level", -3.0f);
    setRaw (processor, "osc2Detune", 7.0f);
    setRaw (processor, "stereoMode", static_cast<float> (vestrel::StereoMode::wide));
    setRaw (processor, "oscDrift", 0.5f);
    setRaw (processor, "subMode", static_cast<float> (vestrel::SubMode::pd));
    setRaw (processor, "subWave", static_cast<float> (vestrel::Waveform::saw));
    setRaw (processor, "subDcwDepth", 0.5f);
    setRaw (processor, "subLevel", -6.0f);
    setRaw (processor, "noiseColour", static_cast<float> (vestrel::NoiseColour::pink));
    setRaw (processor, "noiseLevel", -24.0f);
    setRaw (processor, "noiseRouting", 0.3f);
    setRaw (processor, "drive", 12.0f);
    setRaw (processor, "driveMode", static_cast<float> (vestrel::DriveMode::diode));
    setRaw (processor, "filterModel",
            static_cast<float> (variant == Variant::phase ? vestrel::FilterModel::phase : vestrel::FilterModel::ladder));
    setRaw (processor, "filterCutoff", 900.0f);
    setRaw (processor, "filterReso", 0.5f);
    setRaw (processor, "filterEnvAmount", 24.0f);
    setRaw (processor, "filterSustain", 0.4f);
    setRaw (processor, "lfo1Depth", 0.7f);
    setRaw (processor, "lfo1Rate", 3.0f);
    setRaw (processor, "mod2Source", static_cast<float> (vestrel::ModSource::lfo1));
    setRaw (processor, "mod2Dest", static_cast<float> (vestrel::ModDest::cutoff));
    setRaw (processor, "mod2Amount", 0.3f);
}

void engineHoldingANote (benchmark::State& state, Variant variant)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    VestrelAudioProcessor processor;
    makeBusyPatch (processor, variant);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto& engine = processor.engine;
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

        buffer.clear();
        engine.render (buffer, 0, blockSize);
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
