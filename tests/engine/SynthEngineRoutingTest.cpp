#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

constexpr int fftOrder = 15;

void makePure (Synth& synth) { synth.set ("subLevel", -120.0f); }

// Oscillators 1 and 2 at their -60 dB minimum, ring-multiplied: about -120 dB.
void silenceOscillators (Synth& synth)
{
    synth.set ("osc1Level", -60.0f).set ("osc2Level", -60.0f).set ("mode", 1.0f);
}

Stereo playHeld (Synth& synth, int key, double seconds)
{
    return synth.render (Performance().noteOn (0, key), synth.samples (seconds));
}

std::vector<double> spectrumOf (const Synth& synth, const std::vector<float>& signal, int order = fftOrder)
{
    return spectrumFrom (signal, synth.samples (0.1), order);
}

// Energy between two frequencies in dB (sum of squared magnitudes).
double bandEnergyDb (const Synth& synth, const std::vector<double>& spectrum, double lowHz, double highHz)
{
    const double binHz = synth.sampleRate / static_cast<double> (2 * spectrum.size());
    const auto bins = std::max (1.0, std::round ((highHz - lowHz) / binHz) + 1.0);
    return analysis::toDecibels (analysis::bandPower (spectrum, synth.sampleRate, lowHz, highHz) * bins);
}

// Oscillator 2 detuned against oscillator 1 at A4: the frequency of its partial,
// found away from 440 Hz.
double detunedPartial (const Synth& synth, const std::vector<float>& channel)
{
    auto spectrum = spectrumOf (synth, channel, 16);
    const double binHz = synth.sampleRate / (1 << 16);
    for (size_t bin = 0; bin < spectrum.size(); ++bin)
    {
        const double hz = static_cast<double> (bin) * binHz;
        if (hz < 420.0 || hz > 460.0 || std::abs (hz - 440.0) < 3.0)
            spectrum[bin] = 0.0;
    }
    return analysis::strongestFrequency (spectrum, synth.sampleRate);
}

TEST (SynthEngineRouting, WideDetunesTheChannelsApartAndMonoKeepsThemIdentical)
{
    struct Case
    {
        const char* name;
        float stereoMode, detuneMode, detune;
        double leftHz, rightHz;
    };
    const double up = 440.0 * std::pow (2.0, 20.0 / 1200.0), down = 440.0 / std::pow (2.0, 20.0 / 1200.0);
    const Case cases[] = {
        { "wide, cents", 0.0f, 0.0f, 20.0f, up, down },
        { "wide, hz", 0.0f, 1.0f, 5.0f, 445.0, 435.0 },
        { "mono, cents", 1.0f, 0.0f, 20.0f, up, up },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Synth synth;
        makePure (synth);
        synth.set ("osc2Level", 0.0f)
            .set ("stereoMode", c.stereoMode)
            .set ("detuneMode", c.detuneMode)
            .set (c.detuneMode == 0.0f ? "osc2Detune" : "osc2DetuneHz", c.detune);
        const auto out = playHeld (synth, 69, 1.5);

        EXPECT_NEAR (detunedPartial (synth, out.left), c.leftHz, 0.2);
        EXPECT_NEAR (detunedPartial (synth, out.right), c.rightHz, 0.2);
        if (c.stereoMode == 1.0f)
        {
            EXPECT_EQ (out.left, out.right);
        }
    }
}

TEST (SynthEngineRouting, RingModeMultipliesTheOscillatorsButLeavesNoiseAndSub)
{
    const auto render = [] (float mode, float osc1Level, bool withNoiseAndSub)
    {
        Synth synth;
        makePure (synth);
        synth.set ("mode", mode).set ("osc1Level", osc1Level).set ("osc2Level", -60.0f);
        if (withNoiseAndSub)
            synth.set ("subLevel", -20.0f).set ("noiseLevel", -30.0f);
        const auto out = playHeld (synth, 57, 0.4);
        return rmsOf (out.left, synth.samples (0.1), synth.samples (0.3));
    };

    // Oscillator 1 loud, oscillator 2 at -60 dB: summed they are loud, multiplied
    // almost silent.
    EXPECT_LT (decibels (render (1.0f, 0.0f, false) / render (0.0f, 0.0f, false)), -50.0);

    // Noise and sub come through the ring mode as they are: the same level as
    // with no oscillators to speak of.
    EXPECT_NEAR (decibels (render (1.0f, 0.0f, true) / render (1.0f, -60.0f, true)), 0.0, 0.05);
}

TEST (SynthEngineRouting, NoiseRoutingDecidesWhetherTheFilterHearsTheNoise)
{
    // High band against low band, per bin: 0 dB for white noise.
    const std::pair<float, bool> cases[] = { { 0.0f, true }, { 1.0f, false } };
    for (const auto& [routing, filtered] : cases)
    {
        SCOPED_TRACE (::testing::Message() << "routing " << routing);
        Synth synth;
        silenceOscillators (synth);
        synth.set ("subLevel", -120.0f).set ("noiseLevel", 0.0f).set ("noiseRouting", routing).set ("filterCutoff", 200.0f);
        const auto spectrum = spectrumOf (synth, playHeld (synth, 57, 0.8).left);
        const double tilt = analysis::toDecibels (analysis::bandPower (spectrum, synth.sampleRate, 5000.0, 10000.0)
                                                  / analysis::bandPower (spectrum, synth.sampleRate, 50.0, 150.0));
        if (filtered)
            EXPECT_LT (tilt, -40.0);
        else
            EXPECT_NEAR (tilt, 0.0, 1.5);
    }
}

// "pre drive" sends the sub through drive and filter; "post filter" adds it
// after both, untouched.
TEST (SynthEngineRouting, SubRoutingDecidesWhetherDriveAndFilterHearTheSub)
{
    constexpr double subHz = 220.0; // an octave below A4

    const auto subLevel = [] (const Synth& s, const std::vector<double>& spectrum)
    { return bandEnergyDb (s, spectrum, subHz - 10.0, subHz + 10.0); };
    const auto harmonics = [] (const Synth& s, const std::vector<double>& spectrum)
    { return harmonicDistortionDb (spectrum, s.sampleRate, subHz); };

    const auto measure = [] (int routing, const std::function<void (Synth&)>& patch,
                             const std::function<double (const Synth&, const std::vector<double>&)>& measurement)
    {
        Synth synth;
        silenceOscillators (synth);
        synth.set ("subLevel", -6.0f).set ("subRouting", static_cast<float> (routing));
        patch (synth);
        return measurement (synth, spectrumOf (synth, playHeld (synth, 69, 0.8).left));
    };

    // A 30 Hz filter (drive off) keeps the sub out only when it goes through it.
    const auto lowFilter = [] (Synth& s) { s.set ("driveEnabled", 0.0f).set ("filterCutoff", 30.0f); };
    EXPECT_GT (measure (1, lowFilter, subLevel) - measure (0, lowFilter, subLevel), 40.0);

    // 24 dB of drive (filter off) adds harmonics only to a sub that goes through it.
    const auto hardDrive = [] (Synth& s) { s.set ("filterEnabled", 0.0f).set ("drive", 24.0f); };
    EXPECT_GT (measure (0, hardDrive, harmonics), -20.0);
    EXPECT_LT (measure (1, hardDrive, harmonics), -80.0);
}

// The engine adds into channels 0 and 1 and nothing else; a one-channel buffer
// gets the equal-power fold of both sides.
TEST (SynthEngineRouting, OneChannelGetsTheFoldAndAThirdChannelIsLeftAlone)
{
    constexpr int length = 2048;
    const auto renderInto = [] (juce::AudioBuffer<float>& buffer)
    {
        Synth synth;
        synth.set ("osc2Level", 0.0f).set ("osc2Detune", 30.0f).set ("stereoMode", 0.0f).set ("noiseLevel", -20.0f);
        synth.engine().noteOn (69, 1.0f, false);
        synth.engine().render (buffer, 0, buffer.getNumSamples());
    };

    juce::AudioBuffer<float> stereo (2, length), mono (1, length), three (3, length);
    stereo.clear();
    mono.clear();
    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (three.getWritePointer (channel), 0.125f, length);

    renderInto (stereo);
    renderInto (mono);
    renderInto (three);

    ASSERT_GT (stereo.getRMSLevel (0, 0, length), 0.05f);
    ASSERT_GT (std::abs (stereo.getSample (0, 1000) - stereo.getSample (1, 1000)), 1.0e-3f) << "the two sides should differ";
    for (int i = 0; i < length; ++i)
    {
        const float left = stereo.getSample (0, i), right = stereo.getSample (1, i);
        ASSERT_NEAR (mono.getSample (0, i), (left + right) * 0.7071068f, 1.0e-7f) << "sample " << i;
        ASSERT_EQ (three.getSample (0, i), 0.125f + left) << "sample " << i;
        ASSERT_EQ (three.getSample (1, i), 0.125f + right) << "sample " << i;
        ASSERT_EQ (three.getSample (2, i), 0.125f) << "sample " << i;
    }
}

// A host may hand over a buffer with no channels at all (an output it switched
// off): nothing is written, and the voice keeps time so it resumes where a
// listening engine would be.
TEST (SynthEngineRouting, ABufferWithoutChannelsIsSafeAndKeepsTime)
{
    Synth listening, deaf;
    for (auto* synth : { &listening, &deaf })
        synth->engine().noteOn (57, 1.0f, false);

    juce::AudioBuffer<float> stereo (2, 512), none (0, 512);
    stereo.clear();
    listening.engine().render (stereo, 0, 512);
    deaf.engine().render (none, 0, 512);

    juce::AudioBuffer<float> after (2, 256), afterDeaf (2, 256);
    after.clear();
    afterDeaf.clear();
    listening.engine().render (after, 0, 256);
    deaf.engine().render (afterDeaf, 0, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (after.getSample (0, i), afterDeaf.getSample (0, i)) << "sample " << i;
}
} // namespace
