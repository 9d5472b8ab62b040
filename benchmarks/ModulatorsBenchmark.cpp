// Cost per sample of the LFO step, the noise colours and the DC blocker: the
// engine runs the LFO once and each noise generator three times per control step,
// and four DC blockers per host sample (two of them at twice the rate).

#include "engine/DcBlocker.h"
#include "engine/Lfo.h"
#include "engine/NoiseGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

void reportNanosecondsPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["time/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The bare step: value and advance. Arg = shape.
void lfoStep (benchmark::State& state)
{
    vestrel::Lfo lfo;
    lfo.prepare (sampleRate);
    lfo.configure (5.0f, 0.5f, static_cast<int> (state.range (0)), false, 30.0f);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += lfo.nextValue();
        benchmark::DoNotOptimize (sum);
    }
    reportNanosecondsPerSample (state);
}
BENCHMARK (lfoStep)->ArgName ("shape")->DenseRange (0, 3);

// What the engine does per control step: take the (modulated) settings, then step.
void lfoConfigureAndStep (benchmark::State& state)
{
    vestrel::Lfo lfo;
    lfo.prepare (sampleRate);
    const int shape = static_cast<int> (state.range (0));

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            lfo.configure (5.0f + 0.001f * static_cast<float> (i), 0.5f, shape, i % 2 == 0, 30.0f);
            sum += lfo.nextValue();
        }
        benchmark::DoNotOptimize (sum);
    }
    reportNanosecondsPerSample (state);
}
BENCHMARK (lfoConfigureAndStep)->ArgName ("shape")->DenseRange (0, 3);

// Arg = colour (0 white, 1 pink, 2 brown).
void noiseSample (benchmark::State& state)
{
    vestrel::NoiseGenerator noise;
    noise.prepare (sampleRate, vestrel::noiseSeedLeft);
    noise.colour = static_cast<int> (state.range (0));

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += noise.nextSample();
        benchmark::DoNotOptimize (sum);
    }
    reportNanosecondsPerSample (state);
}
BENCHMARK (noiseSample)->ArgName ("colour")->DenseRange (0, 2);

void dcBlocker (benchmark::State& state)
{
    vestrel::NoiseGenerator noise;
    noise.prepare (sampleRate, vestrel::noiseSeedLeft);
    std::vector<float> input (blockSize);
    for (auto& x : input)
        x = 0.25f + 0.5f * noise.nextSample();

    vestrel::DcBlocker blocker;
    blocker.prepare (2.0 * sampleRate, 15.0f);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto x : input)
            sum += blocker.process (x);
        benchmark::DoNotOptimize (sum);
    }
    reportNanosecondsPerSample (state);
}
BENCHMARK (dcBlocker);
} // namespace
