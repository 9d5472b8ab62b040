#pragma once

// Playing the real processor (and so the real engine) the way a host does, and
// the measurements the engine tests make on what comes out: pitch, phase, level.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace enginetest
{
struct Stereo
{
    std::vector<float> left, right;

    int size() const noexcept { return static_cast<int> (left.size()); }
    const std::vector<float>& channel (int index) const noexcept { return index == 0 ? left : right; }
};

// What happens during a render: MIDI messages and raw parameter writes, each at
// a sample counted from the start of the render. Events at the same sample keep
// the order they were added in.
struct Performance
{
    struct Midi
    {
        int sample;
        juce::MidiMessage message;
    };

    struct Change
    {
        int sample;
        juce::String id;
        float value;
    };

    std::vector<Midi> midi;
    std::vector<Change> changes;

    Performance& at (int sample, const juce::MidiMessage& message)
    {
        midi.push_back ({ sample, message });
        return *this;
    }

    Performance& noteOn (int sample, int key, int velocity = 127)
    {
        return at (sample, juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)));
    }

    Performance& noteOff (int sample, int key) { return at (sample, juce::MidiMessage::noteOff (1, key)); }

    Performance& modWheel (int sample, int value) { return at (sample, juce::MidiMessage::controllerEvent (1, 1, value)); }

    Performance& change (int sample, const juce::String& id, float value)
    {
        changes.push_back ({ sample, id, value });
        return *this;
    }
};

// The real processor at one sample rate. Parameters are written as raw values
// (the numbers the engine reads: dB, Hz, seconds, choice indices), so values
// outside a parameter's range can be tried too.
class Synth
{
public:
    explicit Synth (double rate = 48000.0, int maximumBlockSize = 512) : sampleRate (rate), maximumBlock (maximumBlockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlock);
        processor.prepareToPlay (sampleRate, maximumBlock);
    }

    // Writes a raw value; the engine sees it at its next chunk (and jumps to it at
    // a note from silence).
    Synth& set (const juce::String& id, float value)
    {
        if (auto* raw = processor.apvts.getRawParameterValue (id))
            raw->store (value);
        else
            ADD_FAILURE() << "no parameter " << id;
        return *this;
    }

    // Renders `numSamples` more of the performance, in blocks of the prepared
    // maximum size or of the sizes `nextBlockSize` returns (which may exceed what
    // was prepared, as some hosts do). Blocks are also cut where a parameter
    // changes, so the change lands on its sample.
    Stereo render (const Performance& performance, int numSamples, const std::function<int()>& nextBlockSize = {})
    {
        Stereo out;
        out.left.resize (static_cast<size_t> (numSamples));
        out.right.resize (static_cast<size_t> (numSamples));
        juce::AudioBuffer<float> block (2, maximumBlock);
        juce::MidiBuffer midi;
        size_t nextChange = 0;

        auto changes = performance.changes;
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });

        for (int start = 0; start < numSamples;)
        {
            for (; nextChange < changes.size() && changes[nextChange].sample <= start; ++nextChange)
                set (changes[nextChange].id, changes[nextChange].value);

            int length = std::max (1, nextBlockSize ? nextBlockSize() : maximumBlock);
            length = std::min (length, numSamples - start);
            if (nextChange < changes.size())
                length = std::min (length, changes[nextChange].sample - start);

            midi.clear();
            for (const auto& event : performance.midi)
                if (event.sample >= start && event.sample < start + length)
                    midi.addEvent (event.message, event.sample - start);

            block.setSize (2, length, false, false, true);
            processor.processBlock (block, midi);
            std::copy_n (block.getReadPointer (0), length, out.left.begin() + start);
            std::copy_n (block.getReadPointer (1), length, out.right.begin() + start);
            start += length;
        }
        return out;
    }

    int samples (double seconds) const { return static_cast<int> (std::lround (seconds * sampleRate)); }

    vestrel::SynthEngine& engine() noexcept { return processor.engine; }

    double sampleRate;
    int maximumBlock;
    VestrelAudioProcessor processor;
};

//==============================================================================
// Measurements

inline double noteFrequency (double key) { return 440.0 * std::pow (2.0, (key - 69.0) / 12.0); }
inline double keyOfFrequency (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }
inline double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); }

inline std::vector<float> slice (const std::vector<float>& signal, int from, int count)
{
    return { signal.begin() + from, signal.begin() + from + count };
}

inline double rmsOf (const std::vector<float>& signal, int from, int count)
{
    return analysis::rms (signal.data() + from, count);
}

// Average fundamental between the first and last rising zero crossing of a span.
inline double frequencyOf (const std::vector<float>& signal, int from, int count, double sampleRate)
{
    return analysis::fundamentalFromCrossings (signal.data() + from, count, sampleRate);
}

// One pitch reading per cycle: the time (seconds from the start of the signal)
// halfway between two rising zero crossings and the frequency of that cycle.
struct CycleReading
{
    double seconds;
    double hz;
};

inline std::vector<CycleReading> cycleTrack (const std::vector<float>& signal, int from, int count, double sampleRate)
{
    std::vector<CycleReading> track;
    double previous = -1.0;
    for (int i = from + 1; i < from + count; ++i)
    {
        const float a = signal[static_cast<size_t> (i - 1)], b = signal[static_cast<size_t> (i)];
        if (a < 0.0f && b >= 0.0f)
        {
            const double crossing = (i - 1) + a / (a - b);
            if (previous >= 0.0)
                track.push_back ({ 0.5 * (previous + crossing) / sampleRate, sampleRate / (crossing - previous) });
            previous = crossing;
        }
    }
    return track;
}

// The sinusoid at a known frequency that best fits a span of a signal, with a
// free offset: A cos(2 pi (hz (n - reference) / rate + phase)) + offset, n in
// samples, phase in turns (0..1).
struct SinusoidFit
{
    double amplitude = 0.0, phase = 0.0, offset = 0.0;
    double hz = 0.0, sampleRate = 1.0;
    int reference = 0;

    double at (int n) const
    {
        return amplitude * std::cos (2.0 * juce::MathConstants<double>::pi * (hz * (n - reference) / sampleRate + phase))
               + offset;
    }
};

inline SinusoidFit fitSinusoid (const std::vector<float>& signal, int from, int count, double hz, double sampleRate,
                                int reference)
{
    // Least squares over cos, sin and 1: the normal equations, solved directly.
    double m[3][4] {};
    for (int n = from; n < from + count; ++n)
    {
        const double angle = 2.0 * juce::MathConstants<double>::pi * hz * (n - reference) / sampleRate;
        const double basis[3] { std::cos (angle), std::sin (angle), 1.0 };
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * signal[static_cast<size_t> (n)];
        }
    }

    for (int pivot = 0; pivot < 3; ++pivot)
        for (int r = 0; r < 3; ++r)
            if (r != pivot)
            {
                const double factor = m[r][pivot] / m[pivot][pivot];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= factor * m[pivot][c];
            }

    const double a = m[0][3] / m[0][0]; // A cos(phase)
    const double b = m[1][3] / m[1][1]; // -A sin(phase)
    const double turns = std::atan2 (-b, a) / (2.0 * juce::MathConstants<double>::pi);
    return { std::hypot (a, b), turns - std::floor (turns), m[2][3] / m[2][2], hz, sampleRate, reference };
}

inline double phaseOf (const std::vector<float>& signal, int from, int count, double hz, double sampleRate, int reference)
{
    return fitSinusoid (signal, from, count, hz, sampleRate, reference).phase;
}

// Magnitude spectrum of 2^order samples from `from` on; a render too short for
// that fails the test rather than reading past its end.
inline std::vector<double> spectrumFrom (const std::vector<float>& signal, int from, int order)
{
    const int available = static_cast<int> (signal.size()) - from;
    if (available < (1 << order))
        ADD_FAILURE() << "render too short for a 2^" << order << " spectrum from sample " << from;
    return analysis::magnitudeSpectrum (signal.data() + from, std::max (0, available), order);
}

// Power of harmonics 2 to 10 of f0 against the fundamental's, in dB, from a
// magnitude spectrum: each partial is read as the energy within 5 Hz of it, so
// noise and slow transients between the partials don't count.
inline double harmonicDistortionDb (const std::vector<double>& spectrum, double sampleRate, double f0)
{
    const auto partial = [&] (double hz) { return analysis::bandPower (spectrum, sampleRate, hz - 5.0, hz + 5.0); };
    double harmonics = 0.0;
    for (int h = 2; h <= 10 && h * f0 < 0.45 * sampleRate; ++h)
        harmonics += partial (h * f0);
    return analysis::toDecibels (harmonics / partial (f0));
}

// Distance between two phases in turns, folded into -0.5..0.5.
inline double phaseDistance (double a, double b)
{
    const double d = a - b;
    return d - std::round (d);
}
} // namespace enginetest
