#pragma once

// Measurements on rendered audio for tests: level, clicks, pitch and spectrum.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace analysis
{
inline double rms (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

inline double rms (const std::vector<float>& samples) { return rms (samples.data(), static_cast<int> (samples.size())); }

inline float peak (const std::vector<float>& samples)
{
    float result = 0.0f;
    for (const auto sample : samples)
        result = std::max (result, std::abs (sample));
    return result;
}

// Largest difference between neighbouring samples: a click shows up as a step
// far larger than the signal's own slope.
inline float largestStep (const float* samples, int count)
{
    float result = 0.0f;
    for (int i = 1; i < count; ++i)
        result = std::max (result, std::abs (samples[i] - samples[i - 1]));
    return result;
}

inline float largestStep (const std::vector<float>& samples) { return largestStep (samples.data(), static_cast<int> (samples.size())); }

inline bool allFinite (const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (samples[i]))
            return false;
    return true;
}

// Magnitude spectrum (first half of a Hann-windowed FFT), `order` = log2 of the FFT size.
// Reads 2^order samples from `samples` (zero-padded when fewer are given).
inline std::vector<double> magnitudeSpectrum (const float* samples, int count, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (static_cast<size_t> (size) * 2, 0.0f);

    for (int i = 0; i < std::min (count, size); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (size - 1));
        data[static_cast<size_t> (i)] = static_cast<float> (samples[i] * window);
    }

    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    return { data.begin(), data.begin() + size / 2 };
}

// Frequency of the strongest bin, refined by a parabola through its neighbours.
inline double strongestFrequency (const std::vector<double>& spectrum, double sampleRate, double minimumHz = 0.0)
{
    const int size = static_cast<int> (spectrum.size()) * 2;
    int best = std::max (1, static_cast<int> (std::ceil (minimumHz * size / sampleRate)));
    for (int i = best; i < static_cast<int> (spectrum.size()) - 1; ++i)
        if (spectrum[static_cast<size_t> (i)] > spectrum[static_cast<size_t> (best)])
            best = i;

    const auto at = [&] (int i) { return std::log (std::max (1.0e-30, spectrum[static_cast<size_t> (i)])); };
    double offset = 0.0;
    if (best > 0 && best < static_cast<int> (spectrum.size()) - 1)
    {
        const double a = at (best - 1), b = at (best), c = at (best + 1);
        const double denominator = a - 2.0 * b + c;
        if (denominator != 0.0)
            offset = 0.5 * (a - c) / denominator;
    }
    return (best + offset) * sampleRate / size;
}

// Fundamental frequency from the average period between rising zero crossings
// (interpolated), over the whole signal. Precise for steady periodic signals
// whose waveform crosses zero upwards once per cycle.
inline double fundamentalFromCrossings (const float* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double position = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = position;
            last = position;
            ++crossings;
        }
    }
    return crossings > 1 ? sampleRate * (crossings - 1) / (last - first) : 0.0;
}

// Spectral centroid in Hz of a magnitude spectrum.
inline double spectralCentroid (const std::vector<double>& spectrum, double sampleRate)
{
    const int size = static_cast<int> (spectrum.size()) * 2;
    double weighted = 0.0, total = 0.0;
    for (size_t i = 1; i < spectrum.size(); ++i)
    {
        weighted += spectrum[i] * static_cast<double> (i) * sampleRate / size;
        total += spectrum[i];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// Mean power (squared magnitude) of the bins between two frequencies.
inline double bandPower (const std::vector<double>& spectrum, double sampleRate, double lowHz, double highHz)
{
    const int size = static_cast<int> (spectrum.size()) * 2;
    const auto low = static_cast<size_t> (std::max (1.0, std::floor (lowHz * size / sampleRate)));
    const auto high = static_cast<size_t> (std::min<double> (static_cast<double> (spectrum.size()) - 1, std::ceil (highHz * size / sampleRate)));
    double sum = 0.0;
    for (size_t i = low; i <= high; ++i)
        sum += spectrum[i] * spectrum[i];
    return high >= low ? sum / static_cast<double> (high - low + 1) : 0.0;
}

inline double toDecibels (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

// Cents between two frequencies.
inline double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }
} // namespace analysis
