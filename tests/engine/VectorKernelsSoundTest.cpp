#include <gtest/gtest.h>

#include "presets/Catalogue.h"
#include "engine/SwitchingPerformance.h"
#include "support/EverythingOnPatch.h"
#include "support/RenderComparison.h"
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

// The vector kernels against the scalar reference path, rendered afresh on
// both sides for every factory preset and the "everything on" patch: a note
// held for three seconds and released, four seconds in all. The samples must
// agree within the limits of support/RenderComparison.h, and the pitch must
// not move.
namespace
{
using namespace rendercomparison;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int key = 48;
constexpr int renderLength = 4 * 48000;
constexpr int releaseAt = 3 * 48000;

// The cases that are not factory presets: the "everything on" patch with its
// ladder filter, and with the phase filter (the engine benchmark's two); and
// with each filter model at resonance 0, where the models' feedback is off and
// only what they do besides it is heard (the diode's bass thinning, the state
// model's level).
constexpr int everythingOn = -1;
constexpr int everythingOnPhase = -2;
constexpr int everythingOnWithoutResonance = -6; // to -3: ladder, diode, state, phase
constexpr int firstCase = everythingOnWithoutResonance;

bool isWithoutResonance (int preset) { return preset >= everythingOnWithoutResonance && preset < everythingOnPhase; }

vestrel::FilterModel modelWithoutResonance (int preset)
{
    return static_cast<vestrel::FilterModel> (preset - everythingOnWithoutResonance);
}

constexpr double pitchToleranceCents = 0.01;

using Render = enginetest::Stereo;

// How a render computes: the scalar reference, or the vector kernels with the
// best instructions this processor has or with the baseline ones (SSE2).
enum class Path
{
    reference,
    vector,
    baselineVector
};

Render render (int preset, Path path)
{
    VestrelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    if (isWithoutResonance (preset))
    {
        everythingon::apply (processor, modelWithoutResonance (preset));
        processor.apvts.getRawParameterValue ("filterReso")->store (0.0f);
    }
    else if (preset == everythingOn || preset == everythingOnPhase)
    {
        everythingon::apply (processor, preset == everythingOn ? vestrel::FilterModel::ladder : vestrel::FilterModel::phase);
    }
    else
    {
        const vestrel::presets::Catalogue catalogue;
        const auto entries = catalogue.allEntries();
        if (static_cast<size_t> (preset) >= entries.size())
        {
            ADD_FAILURE() << "the bank has " << entries.size() << " presets";
            return {};
        }
        const auto xml = vestrel::presets::loadFactoryPresetXml (entries[static_cast<size_t> (preset)]->xmlFile);
        if (xml == nullptr)
        {
            ADD_FAILURE() << "preset not embedded";
            return {};
        }
        processor.loadStateXml (*xml);
    }

    processor.prepareToPlay (sampleRate, blockSize);
    processor.engine.useReferencePaths = path == Path::reference;
    processor.engine.useBaselineInstructions = path == Path::baselineVector;

    Render out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < renderLength; start += blockSize)
    {
        midi.clear();
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (100)), 0);
        if (start <= releaseAt && releaseAt < start + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, key), releaseAt - start);

        processor.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    return out;
}

const char* const modelNames[] = { "ladder", "diode", "state", "phase" };

std::string caseName (int preset)
{
    if (isWithoutResonance (preset))
        return std::string ("everything on, ") + modelNames[static_cast<int> (modelWithoutResonance (preset))] + " filter at resonance 0";
    if (preset == everythingOn)
        return "everything on";
    if (preset == everythingOnPhase)
        return "everything on, phase filter";
    const vestrel::presets::Catalogue catalogue;
    const auto entries = catalogue.allEntries();
    return static_cast<size_t> (preset) < entries.size() ? entries[static_cast<size_t> (preset)]->xmlFile.toStdString() : "?";
}

// The phase (radians) of the partial at `hz` within a window of a signal.
double phaseAt (const std::vector<float>& signal, int from, int count, double hz)
{
    std::complex<double> sum;
    for (int n = from; n < from + count; ++n)
        sum += static_cast<double> (signal[static_cast<size_t> (n)])
               * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / sampleRate);
    return std::arg (sum);
}

// How far `other` plays out of tune with `reference`, in cents: the reference's
// strongest partial drifts in phase against the other render by 2 pi x the
// frequency difference x the time between an early and a late window. Returns
// NaN when the note has died away too soon to tell.
double pitchDifferenceCents (const std::vector<float>& reference, const std::vector<float>& other)
{
    constexpr int window = 6000; // 125 ms
    const int early = 2400;
    int late = releaseAt - window;
    const double earlyLevel = analysis::rms (reference.data() + early, window);
    while (late > early + 2 * window && analysis::rms (reference.data() + late, window) < 0.01 * earlyLevel)
        late -= window;
    if (late <= early + 2 * window || earlyLevel <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();

    const auto spectrum = analysis::magnitudeSpectrum (reference.data() + early, window, 14);
    const double hz = analysis::strongestFrequency (spectrum, sampleRate, 20.0);

    const auto wrapped = [] (double radians)
    { return std::remainder (radians, 2.0 * juce::MathConstants<double>::pi); };
    const double drift = wrapped ((phaseAt (other, late, window, hz) - phaseAt (reference, late, window, hz))
                                  - (phaseAt (other, early, window, hz) - phaseAt (reference, early, window, hz)));
    const double hzDifference = drift / (2.0 * juce::MathConstants<double>::pi) * sampleRate / (late - early);
    return 1200.0 * std::log2 ((hz + hzDifference) / hz);
}

struct HeldNoteComparison : Comparison
{
    double pitchCents = 0.0;
};

// For renders of the held note (its length and release).
HeldNoteComparison compareHeldNote (const std::vector<float>& reference, const std::vector<float>& other)
{
    HeldNoteComparison c;
    static_cast<Comparison&> (c) = compare (reference, other);
    c.pitchCents = pitchDifferenceCents (reference, other);
    return c;
}

class VectorKernelsSound : public ::testing::TestWithParam<int>
{
};

TEST_P (VectorKernelsSound, MatchesTheScalarReference)
{
    const int preset = GetParam();
    SCOPED_TRACE (caseName (preset));
    const auto reference = render (preset, Path::reference);

    for (const auto path : { Path::vector, Path::baselineVector })
    {
        const auto fast = render (preset, path);
        ASSERT_EQ (reference.left.size(), fast.left.size());

        for (const bool left : { true, false })
        {
            const std::string name = std::string (path == Path::vector ? "" : "baseline ") + (left ? "left" : "right");
            SCOPED_TRACE (name);
            const auto& r = left ? reference.left : reference.right;
            ASSERT_GT (analysis::rms (r), 1.0e-4) << "the note must sound";
            const auto c = compareHeldNote (r, left ? fast.left : fast.right);

            EXPECT_LE (c.worstStart, startTolerance) << "first 50 ms";
            EXPECT_LE (c.differenceDb, -differenceBelowDb);
            EXPECT_LE (std::abs (c.levelDb), levelToleranceDb);
            if (! std::isnan (c.pitchCents))
            {
                EXPECT_LE (std::abs (c.pitchCents), pitchToleranceCents);
            }

            char figures[160];
            std::snprintf (figures, sizeof (figures), "start %.3g, difference %.1f dB, level %.3g dB, pitch %.3g cents",
                           static_cast<double> (c.worstStart), c.differenceDb, c.levelDb, c.pitchCents);
            RecordProperty (name, figures);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryBankAndEverythingOn, VectorKernelsSound, ::testing::Range (firstCase, 64),
                          [] (const ::testing::TestParamInfo<int>& param)
                          {
                              if (isWithoutResonance (param.param))
                                  return std::string ("everythingOn_") + modelNames[static_cast<int> (modelWithoutResonance (param.param))]
                                         + "_resonance0";
                              return param.param == everythingOn        ? std::string ("everythingOn")
                                     : param.param == everythingOnPhase ? std::string ("everythingOnPhase")
                                                                        : "preset" + std::to_string (param.param);
                          });

// The kernels also take over and hand back every crossfade and exchange: filter
// models, drive modes and positions (with the drive/filter sets changing places),
// sub routing, sync switched on and off, drift, stereo width and detune coming
// and going, notes over notes. Through all of it they stay with the reference.
Render renderSwitches (Path path)
{
    VestrelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    everythingon::apply (processor);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.engine.useReferencePaths = path == Path::reference;
    processor.engine.useBaselineInstructions = path == Path::baselineVector;

    return enginetest::renderSwitchingPerformance (processor, [] (int block, auto change)
    {
        if (block % 31 == 9)
            change ("driveMode", static_cast<float> ((block / 31) % 3));
        if (block % 37 == 3)
            change ("subRouting", (block / 37) % 2 == 0 ? 1.0f : 0.0f);
    });
}

TEST (VectorKernelsSwitches, EveryCrossfadeAndExchangeStaysWithTheScalarReference)
{
    const auto reference = renderSwitches (Path::reference);
    for (const auto path : { Path::vector, Path::baselineVector })
    {
        const auto fast = renderSwitches (path);
        for (const bool left : { true, false })
        {
            SCOPED_TRACE (std::string (path == Path::vector ? "" : "baseline ") + (left ? "left" : "right"));
            const auto& r = left ? reference.left : reference.right;
            ASSERT_GT (analysis::rms (r), 1.0e-3) << "the performance must sound";
            const auto c = compare (r, left ? fast.left : fast.right);
            EXPECT_LE (c.differenceDb, -differenceBelowDb);
            EXPECT_LE (std::abs (c.levelDb), levelToleranceDb);

            char figures[120];
            std::snprintf (figures, sizeof (figures), "difference %.1f dB, level %.3g dB", c.differenceDb, c.levelDb);
            RecordProperty (std::string (path == Path::vector ? "" : "baseline ") + (left ? "left" : "right"), figures);
        }
    }
}
} // namespace
