// Cost of the drive shaper and the voice filter per oversampled sample at
// 96 kHz. The filter runs in the engine's shape: four filters (two sets, left
// and right), a new cutoff every control step and two samples per step, with
// the coefficients either computed by each filter's setCutoff or once per step
// and shared. A sample is one sample through one shaper or one filter; the
// "per_sample" column gives its time (e.g. 12.3n = 12.3 ns).

#include <benchmark/benchmark.h>

#include "engine/DriveShaper.h"
#include "engine/Random48.h"
#include "engine/VoiceFilter.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double oversampledRate = 96000.0;
constexpr int blockLength = 4096;
constexpr int fadeLength = 480;

// A saw-like test tone with a little noise, about full scale.
std::vector<float> makeInput()
{
    std::vector<float> input (blockLength);
    uint64_t seed = 0xBE4C4;
    float phase = 0.0f;
    for (auto& x : input)
    {
        phase += 220.0f / static_cast<float> (oversampledRate);
        phase -= std::floor (phase);
        x = 0.9f * (2.0f * phase - 1.0f) + 0.05f * vestrel::nextBipolarRandom (seed);
    }
    return input;
}

// One cutoff per control step, sweeping the engine's whole range.
std::vector<float> makeCutoffs()
{
    std::vector<float> cutoffs (blockLength / 2);
    for (size_t i = 0; i < cutoffs.size(); ++i)
    {
        const double sweep = 0.5 - 0.5 * std::cos (6.283185307179586 * static_cast<double> (i) / static_cast<double> (cutoffs.size()));
        cutoffs[i] = static_cast<float> (20.0 * std::pow (1000.0, sweep));
    }
    return cutoffs;
}

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["per_sample"] = benchmark::Counter (samplesPerIteration,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void driveMode (benchmark::State& state)
{
    const auto input = makeInput();
    vestrel::DriveShaper shaper;
    shaper.prepare (fadeLength);
    shaper.snapMode (static_cast<int> (state.range (0)));
    shaper.amount = 3.9810717f; // 12 dB

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const auto x : input)
            sum += shaper.process (x);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockLength);
}

enum class CutoffPath
{
    none,
    literal,
    shared
};

template <CutoffPath path>
void filterModel (benchmark::State& state)
{
    const auto input = makeInput();
    const auto cutoffs = makeCutoffs();
    std::array<vestrel::VoiceFilter, 4> filters;
    for (auto& filter : filters)
    {
        filter.prepare (oversampledRate, fadeLength);
        filter.snapModel (static_cast<int> (state.range (0)));
        filter.setResonance (0.6f);
        filter.setCutoff (800.0f);
    }

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t step = 0; step < cutoffs.size(); ++step)
        {
            if constexpr (path == CutoffPath::literal)
            {
                for (auto& filter : filters)
                    filter.setCutoff (cutoffs[step]);
            }
            else if constexpr (path == CutoffPath::shared)
            {
                bool withPhase = false;
                for (const auto& filter : filters)
                    withPhase = withPhase || filter.needsPhaseCoefficients();
                const auto coefficients = vestrel::VoiceFilter::computeCoefficients (cutoffs[step], oversampledRate, withPhase);
                for (auto& filter : filters)
                    filter.applyCoefficients (coefficients);
            }

            for (size_t sample = 2 * step; sample < 2 * step + 2; ++sample)
                for (auto& filter : filters)
                    sum += filter.process (input[sample]);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state, blockLength * static_cast<int> (filters.size()));
}

void modelArguments (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "model" });
    for (int model = 0; model < 4; ++model)
        benchmark->Arg (model);
}
} // namespace

BENCHMARK (driveMode)->ArgNames ({ "mode" })->DenseRange (0, 2);
BENCHMARK (filterModel<CutoffPath::none>)->Name ("filterModel/fixedCutoff")->Apply (modelArguments);
BENCHMARK (filterModel<CutoffPath::literal>)->Name ("filterModel/setCutoffEachStep")->Apply (modelArguments);
BENCHMARK (filterModel<CutoffPath::shared>)->Name ("filterModel/sharedCoefficientsEachStep")->Apply (modelArguments);
