#pragma once

// Plays factory presets through the real processor and measures what comes out:
// level, decay, swell, beating, spectral movement, how much of a note
// is its fundamental, and a compact fingerprint for telling presets apart.

#include "processor/PluginProcessor.h"
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

namespace listening
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int velocity = 100;

// A phrase of three notes, each held and released, with a short gap before the
// next one; long releases may still ring when the next note starts, as in play.
constexpr double holdSeconds = 1.1;
constexpr double gapSeconds = 0.3;
constexpr double noteSpacing = holdSeconds + gapSeconds;


// Loads a preset file's PARAMS the way the browser does.
inline void loadPreset (VestrelAudioProcessor& processor, const juce::XmlElement& xml)
{
    processor.loadStateXml (xml);
}

struct Take
{
    std::vector<float> left, right;
    std::vector<float> mid; // (left + right) / 2, what a mono speaker plays

    static int noteStart (int index) { return static_cast<int> (index * noteSpacing * sampleRate); }
};

// A processor with a preset loaded and prepared, ready for `play` on any thread.
inline std::unique_ptr<VestrelAudioProcessor> preparedProcessor (const juce::XmlElement& preset)
{
    auto processor = std::make_unique<VestrelAudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    loadPreset (*processor, preset);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// A key held from one sample to another, at a velocity.
struct Note
{
    int key;
    int on, off; // samples
    int velocity = listening::velocity;
};

// Plays the notes (in any order, overlapping or not) for `length` samples.
inline Take perform (VestrelAudioProcessor& processor, const std::vector<Note>& notes, size_t length)
{
    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };
    std::vector<Event> events;
    for (const auto& note : notes)
    {
        events.push_back ({ note.on, juce::MidiMessage::noteOn (1, note.key, static_cast<juce::uint8> (note.velocity)) });
        events.push_back ({ note.off, juce::MidiMessage::noteOff (1, note.key) });
    }
    // A release and a new key on the same sample arrive in the order played.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });

    Take take;
    take.left.reserve (length + blockSize);
    take.right.reserve (length + blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int position = 0; take.left.size() < length; position += blockSize)
    {
        midi.clear();
        for (const auto& event : events)
            if (event.sample >= position && event.sample < position + blockSize)
                midi.addEvent (event.message, event.sample - position);

        processor.processBlock (buffer, midi);
        take.left.insert (take.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        take.right.insert (take.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    take.mid.resize (take.left.size());
    for (size_t i = 0; i < take.mid.size(); ++i)
        take.mid[i] = 0.5f * (take.left[i] + take.right[i]);
    return take;
}

// Each note starts `noteSpacing` after the one before and is held `hold` seconds.
inline Take play (VestrelAudioProcessor& processor, const std::vector<int>& keys, double hold = holdSeconds)
{
    std::vector<Note> notes;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const int start = Take::noteStart (static_cast<int> (i));
        notes.push_back ({ keys[i], start, start + static_cast<int> (hold * sampleRate) });
    }

    const auto length = static_cast<size_t> (std::max (hold, noteSpacing * static_cast<double> (keys.size())) * sampleRate);
    return perform (processor, notes, length);
}

// Runs `job (i)` for i in [0, count) on a few threads.
template <typename Job>
void forEachInParallel (size_t count, Job&& job)
{
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    const auto threads = std::clamp<size_t> (std::thread::hardware_concurrency(), 1, 4);
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (size_t i; (i = next++) < count;)
                job (i);
        });
    for (auto& worker : workers)
        worker.join();
}

//==============================================================================
constexpr double silenceDb = -120.0;

inline double toDb (double amplitude) { return amplitude > 0.0 ? std::max (silenceDb, 20.0 * std::log10 (amplitude)) : silenceDb; }

inline int at (double seconds) { return static_cast<int> (seconds * sampleRate); }

// RMS in dBFS of `length` seconds starting `from` seconds after sample `start`.
inline double levelDb (const std::vector<float>& signal, int start, double from, double length)
{
    const int first = std::clamp (start + at (from), 0, static_cast<int> (signal.size()));
    const int count = std::clamp (at (length), 0, static_cast<int> (signal.size()) - first);
    return toDb (analysis::rms (signal.data() + first, count));
}

inline double peakDb (const Take& take) { return toDb (std::max (analysis::peak (take.left), analysis::peak (take.right))); }

inline bool allFinite (const Take& take)
{
    return analysis::allFinite (take.left.data(), static_cast<int> (take.left.size()))
           && analysis::allFinite (take.right.data(), static_cast<int> (take.right.size()));
}

// The loudest 10 ms between `from` and `to` seconds after sample `start`.
inline double loudestDb (const std::vector<float>& signal, int start, double from, double to)
{
    double loudest = silenceDb;
    for (double t = from; t + 0.01 <= to; t += 0.01)
        loudest = std::max (loudest, levelDb (signal, start, t, 0.01));
    return loudest;
}

// The loudest 10 ms of the first 150 ms after a note starts.
inline double attackPeakDb (const std::vector<float>& signal, int start) { return loudestDb (signal, start, 0.0, 0.15); }

// Level modulation of a held sound: the strongest periodic component of its 20 ms
// RMS envelope (in linear level, after removing the straight-line trend) between
// 0.25 and 10 Hz, as a depth relative to the mean level and a rate.
struct Beat
{
    double depth = 0.0;
    double rateHz = 0.0;
};

// `from` and `to` are seconds into the signal.
inline Beat levelBeat (const std::vector<float>& signal, double from, double to)
{
    constexpr double frame = 0.02;
    std::vector<double> envelope;
    for (double t = from; t + frame <= to; t += frame)
        envelope.push_back (analysis::rms (signal.data() + at (t), at (frame)));

    const auto n = static_cast<double> (envelope.size());
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (size_t k = 0; k < envelope.size(); ++k)
    {
        const auto x = static_cast<double> (k);
        sumX += x, sumY += envelope[k], sumXX += x * x, sumXY += x * envelope[k];
    }
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    const double offset = (sumY - slope * sumX) / n;
    const double mean = sumY / n;

    Beat beat;
    for (double rate = 0.25; rate <= 10.0; rate += 0.05)
    {
        std::complex<double> sum;
        for (size_t k = 0; k < envelope.size(); ++k)
            sum += (envelope[k] - (offset + slope * static_cast<double> (k)))
                   * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * rate * frame * static_cast<double> (k));
        const double depth = mean > 0.0 ? 2.0 * std::abs (sum) / n / mean : 0.0;
        if (depth > beat.depth)
            beat = { depth, rate };
    }
    return beat;
}

//==============================================================================
constexpr int analysisOrder = 12; // 4096-sample frames (85 ms) for tracking
constexpr double octaveBandLowHz = 31.25;
constexpr int octaveBands = 9;    // 31 Hz .. 16 kHz

// Power per octave band, in dB relative to the frame's strongest band (floored).
inline std::array<double, octaveBands> relativeBandLevels (const std::vector<double>& spectrum)
{
    const int size = static_cast<int> (spectrum.size()) * 2;
    std::array<double, octaveBands> bands {};
    for (size_t i = 1; i < spectrum.size(); ++i)
    {
        const double hz = static_cast<double> (i) * sampleRate / size;
        const int band = static_cast<int> (std::floor (std::log2 (hz / octaveBandLowHz)));
        if (band >= 0 && band < octaveBands)
            bands[static_cast<size_t> (band)] += spectrum[i] * spectrum[i];
    }

    const double strongest = *std::max_element (bands.begin(), bands.end());
    for (auto& band : bands)
        band = strongest > 0.0 ? std::max (-60.0, 10.0 * std::log10 (std::max (band, 1.0e-30) / strongest)) : -60.0;
    return bands;
}

// How far the spectrum moves while a note is held: the ratio of the highest to
// the lowest spectral centroid over 85 ms frames, counting the frames within 30 dB
// of the loudest one (so a fading tail doesn't count as movement).
inline double centroidSwing (const std::vector<float>& signal, int start, double from, double to)
{
    constexpr int frame = 1 << analysisOrder;
    std::vector<std::pair<double, double>> frames; // level, centroid
    for (double t = from; t + frame / sampleRate <= to; t += 0.05)
    {
        const float* samples = signal.data() + start + at (t);
        frames.emplace_back (toDb (analysis::rms (samples, frame)),
                             analysis::spectralCentroid (analysis::magnitudeSpectrum (samples, frame, analysisOrder), sampleRate));
    }

    double loudest = silenceDb;
    for (const auto& [level, centroid] : frames)
        loudest = std::max (loudest, level);

    double lowest = 1.0e9, highest = 0.0;
    for (const auto& [level, centroid] : frames)
        if (level > loudest - 30.0 && level > -90.0)
            lowest = std::min (lowest, centroid), highest = std::max (highest, centroid);
    return highest > 0.0 ? highest / lowest : 1.0;
}

// The spectrum of 0.68 s of a held note (1.5 Hz bins: resolves a 30 Hz fundamental).
inline std::vector<double> heldSpectrum (const std::vector<float>& signal, int start, double from)
{
    constexpr int order = 15;
    return analysis::magnitudeSpectrum (signal.data() + start + at (from), 1 << order, order);
}

inline double binHz (const std::vector<double>& spectrum) { return sampleRate / (2.0 * static_cast<double> (spectrum.size())); }

// The lowest spectral peak above 20 Hz within 12 dB of the strongest: the note's
// fundamental, unless it is much weaker than some overtone.
inline size_t lowestStrongPeak (const std::vector<double>& spectrum)
{
    const auto firstBin = static_cast<size_t> (std::ceil (20.0 / binHz (spectrum)));
    const double strongest = *std::max_element (spectrum.begin() + static_cast<std::ptrdiff_t> (firstBin), spectrum.end());

    for (size_t i = firstBin + 1; i + 1 < spectrum.size(); ++i)
        if (spectrum[i] >= spectrum[i - 1] && spectrum[i] >= spectrum[i + 1] && spectrum[i] > strongest * 0.25)
            return i;
    return firstBin;
}

inline double lowestStrongPartialHz (const std::vector<float>& signal, int start, double from)
{
    const auto spectrum = heldSpectrum (signal, start, from);
    return static_cast<double> (lowestStrongPeak (spectrum)) * binHz (spectrum);
}

// Share of a held note's power (above 20 Hz) in its lowest strong partial, taken
// as the bins within 6 % of that peak.
inline double fundamentalShare (const std::vector<float>& signal, int start, double from)
{
    const auto spectrum = heldSpectrum (signal, start, from);
    const auto firstBin = static_cast<size_t> (std::ceil (20.0 / binHz (spectrum)));
    const auto peak = lowestStrongPeak (spectrum);
    const auto reach = std::max<size_t> (3, static_cast<size_t> (0.06 * static_cast<double> (peak)));

    double near = 0.0, total = 0.0;
    for (size_t i = firstBin; i < spectrum.size(); ++i)
    {
        const double power = spectrum[i] * spectrum[i];
        total += power;
        if (i + reach >= peak && i <= peak + reach)
            near += power;
    }
    return total > 0.0 ? near / total : 0.0;
}

//==============================================================================
// What a preset sounds like, ignoring how loud: per note, the level envelope
// relative to its loudest stretch and the octave-band shape of its first 0.34 s
// and of its held part. Two fingerprints are compared by the RMS of their
// differences in dB.
using Fingerprint = std::vector<double>;

inline Fingerprint fingerprint (const Take& take, int notes = 3)
{
    static constexpr double edges[] = { 0.0, 0.03, 0.1, 0.25, 0.45, 0.7, 1.1, 1.25, 1.4 };
    Fingerprint print;

    for (int note = 0; note < notes; ++note)
    {
        const int start = Take::noteStart (note);
        std::vector<double> envelope;
        for (size_t k = 0; k + 1 < std::size (edges); ++k)
            envelope.push_back (levelDb (take.mid, start, edges[k], edges[k + 1] - edges[k]));
        const double loudest = *std::max_element (envelope.begin(), envelope.end());
        for (const auto level : envelope)
            print.push_back (std::max (-60.0, level - loudest));

        for (const double from : { 0.0, 0.7 })
        {
            constexpr int order = 14;
            const bool sounding = levelDb (take.mid, start, from, (1 << order) / sampleRate) > -90.0;
            const auto bands = relativeBandLevels (analysis::magnitudeSpectrum (take.mid.data() + start + at (from), 1 << order, order));
            for (const auto band : bands)
                print.push_back (sounding ? band : -60.0);
        }
    }
    return print;
}

inline double distanceDb (const Fingerprint& a, const Fingerprint& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return a.empty() ? 0.0 : std::sqrt (sum / static_cast<double> (a.size()));
}
} // namespace listening
