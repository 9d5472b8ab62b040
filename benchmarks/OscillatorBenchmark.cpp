#include <benchmark/benchmark.h>

#include "engine/OscillatorVoice.h"
#include "engine/PdWaveform.h"

// Speed of one oscillator voice at 96 kHz (a 48 kHz host oversampled twice), per
// shape, with the DCW envelope moving and drift on: the engine runs four of these
// per oversampled sample. "per_sample" (seconds per sample) is the figure to watch.

namespace
{
constexpr double voiceRate = 96000.0;
constexpr int blockSize = 256;

// The envelope is re-triggered and released in turn every this many samples, so
// it spends its time in every stage.
constexpr int envelopeCycle = 16384;

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds per sample; the report prints it with its SI prefix (e.g. "24.8n").
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void oscillatorVoice (benchmark::State& state)
{
    vestrel::OscillatorVoice voice;
    voice.prepare (voiceRate);
    voice.wave = static_cast<int> (state.range (0));
    voice.gain = vestrel::pdWaveGain()[voice.wave];
    voice.frequency = 220.0f;
    voice.dcwDepth = 0.9f;
    voice.driftAmount = 0.5f;
    voice.driftRandom = 0xA1A1A1A1;
    voice.pulseWidth = 0.3f;
    voice.dcwEnvelope.setParameters ({ 0.02f, 0.08f, 0.4f, 0.05f });
    voice.dcwEnvelope.noteOn();

    int position = 0;
    bool held = true;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            sum += voice.renderSample();
        benchmark::DoNotOptimize (sum);

        position += blockSize;
        if (position >= envelopeCycle)
        {
            position = 0;
            held = ! held;
            if (held)
                voice.dcwEnvelope.noteOn();
            else
                voice.dcwEnvelope.noteOff();
        }
    }
    reportPerSample (state);
}
BENCHMARK (oscillatorVoice)->DenseRange (0, 8)->ArgName ("wave");

// The waveform function alone, over a phase ramp with a DCW of 0.7.
void pdWaveSampleAlone (benchmark::State& state)
{
    const int shape = static_cast<int> (state.range (0));
    float phase = 0.0f;
    constexpr float increment = 220.0f / static_cast<float> (voiceRate);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            sum += vestrel::pdWaveSample (shape, phase, 0.7f, vestrel::pdResonance);
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}
BENCHMARK (pdWaveSampleAlone)->DenseRange (0, 8)->ArgName ("wave");
} // namespace
