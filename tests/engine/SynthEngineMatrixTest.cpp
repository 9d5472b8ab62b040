#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

#include <functional>
#include <set>

namespace
{
using namespace enginetest;
using vestrel::ModDest;
using vestrel::ModSource;

constexpr float modWheelSource = static_cast<float> (ModSource::modWheel);
constexpr float lfoSource = static_cast<float> (ModSource::lfo1);
constexpr int fftOrder = 14;

void makePure (Synth& synth) { synth.set ("subLevel", -120.0f); }

void routeSlot (Synth& synth, int slot, float source, ModDest destination, float amount, int curve = 0)
{
    const auto n = juce::String (slot);
    synth.set ("mod" + n + "Source", source)
        .set ("mod" + n + "Dest", static_cast<float> (destination))
        .set ("mod" + n + "Amount", amount)
        .set ("matrix" + n + "Curve", static_cast<float> (curve));
}

// Oscillators 1 and 2 both at their -60 dB minimum, ring-multiplied: a mix of
// about -120 dB, so only the sub or the noise is heard.
void silenceOscillators (Synth& synth)
{
    synth.set ("osc1Level", -60.0f).set ("osc2Level", -60.0f).set ("mode", 1.0f);
}

// A held key with the mod wheel set before it starts (so it is in place from the
// first sample).
Stereo playHeld (Synth& synth, int wheel, int key, double seconds)
{
    return synth.render (Performance().modWheel (0, wheel).noteOn (0, key), synth.samples (seconds));
}

//==============================================================================
// Measurements on the left channel from 0.1 s on.

int measureStart (const Synth& synth) { return static_cast<int> (0.1 * synth.sampleRate); }

double centroidOf (const Synth& synth, const Stereo& out, int from = -1)
{
    from = from < 0 ? measureStart (synth) : from;
    const auto spectrum = spectrumFrom (out.left, from, fftOrder);
    return analysis::spectralCentroid (spectrum, synth.sampleRate);
}

// Energy (sum of squared magnitudes) between two frequencies, in dB.
double bandEnergyDb (const Synth& synth, const Stereo& out, double lowHz, double highHz, int order = fftOrder)
{
    const auto spectrum = spectrumFrom (out.left, measureStart (synth), order);
    const double binHz = synth.sampleRate / (1 << order);
    const auto bins = std::max (1.0, std::round ((highHz - lowHz) / binHz) + 1.0);
    return analysis::toDecibels (analysis::bandPower (spectrum, synth.sampleRate, lowHz, highHz) * bins);
}

double rmsDb (const Synth& synth, const Stereo& out)
{
    return decibels (rmsOf (out.left, measureStart (synth), out.size() - measureStart (synth)));
}

double frequencyAfterStart (const Synth& synth, const Stereo& out)
{
    return frequencyOf (out.left, measureStart (synth), out.size() - measureStart (synth), synth.sampleRate);
}

double harmonicsDb (const Synth& synth, const Stereo& out, double f0)
{
    const auto spectrum = spectrumFrom (out.left, measureStart (synth), fftOrder);
    return harmonicDistortionDb (spectrum, synth.sampleRate, f0);
}

// The pitch of every cycle in semitones (MIDI key numbers).
std::vector<double> pitchTrack (const Synth& synth, const Stereo& out)
{
    std::vector<double> keys;
    for (const auto& reading : cycleTrack (out.left, measureStart (synth), out.size() - measureStart (synth), synth.sampleRate))
        keys.push_back (keyOfFrequency (reading.hz));
    return keys;
}

double pitchRange (const Synth& synth, const Stereo& out)
{
    const auto keys = pitchTrack (synth, out);
    const auto [low, high] = std::minmax_element (keys.begin(), keys.end());
    return *high - *low;
}

// Rate of a vibrato: upward crossings of the pitch track through its middle.
double vibratoRate (const Synth& synth, const Stereo& out)
{
    const auto track = cycleTrack (out.left, measureStart (synth), out.size() - measureStart (synth), synth.sampleRate);
    const auto [low, high] = std::minmax_element (track.begin(), track.end(), [] (auto& a, auto& b) { return a.hz < b.hz; });
    const double middle = 0.5 * (low->hz + high->hz);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < track.size(); ++i)
        if (track[i - 1].hz < middle && track[i].hz >= middle)
        {
            if (first < 0.0)
                first = track[i].seconds;
            last = track[i].seconds;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) / (last - first) : 0.0;
}

// Fraction of the time the waveform spends above the middle of its range.
double dutyCycle (const Synth& synth, const Stereo& out)
{
    const int from = measureStart (synth);
    const auto [low, high] = std::minmax_element (out.left.begin() + from, out.left.end());
    const float middle = 0.5f * (*low + *high);
    const auto above = std::count_if (out.left.begin() + from, out.left.end(), [&] (float x) { return x > middle; });
    return static_cast<double> (above) / static_cast<double> (out.size() - from);
}

// Largest phase difference, in turns, between two renders of a held A4, read
// in 50 ms windows: a pitch wander shows up as a growing phase difference.
double largestPhaseDifference (const Synth& synth, const Stereo& out, const Stereo& reference)
{
    const int window = synth.samples (0.05);
    double largest = 0.0;
    for (int from = measureStart (synth); from + window <= out.size(); from += window)
        largest = std::max (largest, std::abs (phaseDistance (phaseOf (out.left, from, window, 440.0, synth.sampleRate, 0),
                                                              phaseOf (reference.left, from, window, 440.0, synth.sampleRate, 0))));
    return largest;
}

//==============================================================================
::testing::AssertionResult near (double value, double expected, double tolerance, const char* what)
{
    if (std::abs (value - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " " << value << ", expected " << expected << " +- " << tolerance;
}

::testing::AssertionResult above (double value, double limit, const char* what)
{
    if (value > limit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " " << value << ", expected above " << limit;
}

// One destination: a patch that makes its effect audible, the amount slot 2
// routes from the mod wheel, what is measured with the wheel down and up, and
// what the two measurements must show.
struct DestinationCase
{
    const char* name;
    ModDest destination;
    float amount;
    std::function<void (Synth&)> patch;
    std::function<double (Synth&, int wheel)> measure;
    std::function<::testing::AssertionResult (double wheelDown, double wheelUp)> check;
};

std::vector<DestinationCase> destinationCases()
{
    const auto ratioAbove = [] (double limit)
    { return [limit] (double down, double up) { return above (up / down, limit, "ratio"); }; };
    const auto differenceNear = [] (double expected, double tolerance)
    { return [=] (double down, double up) { return near (up - down, expected, tolerance, "difference"); }; };
    const auto pwm = [] (int oscillator)
    {
        return [=] (Synth& s)
        {
            s.set (oscillator == 1 ? "osc1Wave" : "osc2Wave", 8.0f);
            if (oscillator == 2)
                s.set ("osc1Level", -60.0f).set ("osc2Level", 0.0f);
        };
    };
    const auto duty = [] (Synth& s, int wheel) { return dutyCycle (s, playHeld (s, wheel, 45, 0.5)); };
    const auto dutyMovesTo = [] (double down, double up)
    {
        const auto result = near (down, 0.5, 0.02, "duty without the wheel");
        return result ? near (up, 0.725, 0.02, "duty with the wheel") : result;
    };
    const auto brightness = [] (int key)
    { return [=] (Synth& s, int wheel) { return centroidOf (s, playHeld (s, wheel, key, 0.5)); }; };
    const auto level = [] (Synth& s, int wheel) { return rmsDb (s, playHeld (s, wheel, 57, 0.5)); };
    const auto secondPartial = [] (double lowHz, double highHz)
    {
        return [=] (Synth& s, int wheel)
        {
            const auto out = playHeld (s, wheel, 69, 0.8);
            auto spectrum = spectrumFrom (out.left, measureStart (s), 15);
            const auto binHz = s.sampleRate / (1 << 15);
            // The strongest partial in the range, when it is within 20 dB of the fundamental.
            const auto fundamental = spectrum[static_cast<size_t> (std::round (440.0 / binHz))];
            std::fill (spectrum.begin() + static_cast<long> (std::ceil (highHz / binHz)), spectrum.end(), 0.0);
            const auto hz = analysis::strongestFrequency (spectrum, s.sampleRate, lowHz);
            return spectrum[static_cast<size_t> (std::round (hz / binHz))] > 0.1 * fundamental ? hz : 0.0;
        };
    };
    const auto partialAt = [] (double hz)
    {
        return [=] (double down, double up)
        {
            const auto single = near (down, 0.0, 0.0, "second partial without the wheel (Hz)");
            return single ? near (up, hz, 0.3, "second partial with the wheel (Hz)") : single;
        };
    };
    const auto lfoOnPitch = [] (float slotAmount, float depth)
    {
        return [=] (Synth& s)
        {
            s.set ("lfo1Depth", depth).set ("lfo1Rate", 1.0f);
            routeSlot (s, 3, lfoSource, ModDest::pitch, slotAmount);
        };
    };

    return {
        { "cutoff", ModDest::cutoff, 0.5f, [] (Synth& s) { s.set ("osc1DcwDepth", 1.0f).set ("filterCutoff", 400.0f); },
          brightness (45), ratioAbove (1.5) },
        { "drive", ModDest::drive, 1.0f, [] (Synth& s) { s.set ("osc1Level", -20.0f); },
          [] (Synth& s, int wheel) { return harmonicsDb (s, playHeld (s, wheel, 57, 0.5), 220.0); },
          [] (double down, double up)
          {
              const auto clean = down < -60.0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "undriven harmonics " << down << " dB";
              return clean ? above (up, -25.0, "driven harmonics (dB)") : clean;
          } },
        { "amp", ModDest::amp, 0.5f, [] (Synth&) {}, level, differenceNear (decibels (2.0), 0.05) },
        { "osc1 dcw", ModDest::osc1Dcw, 1.0f, [] (Synth&) {}, brightness (45), ratioAbove (2.0) },
        { "osc2 dcw", ModDest::osc2Dcw, 1.0f, [] (Synth& s) { s.set ("osc1Level", -60.0f).set ("osc2Level", 0.0f); },
          brightness (45), ratioAbove (2.0) },
        { "sub level", ModDest::subLevel, 0.5f, [] (Synth& s) { s.set ("subLevel", -40.0f); },
          [] (Synth& s, int wheel) { return bandEnergyDb (s, playHeld (s, wheel, 69, 0.5), 210.0, 230.0); },
          differenceNear (30.0, 0.5) },
        { "pitch", ModDest::pitch, 0.25f, [] (Synth&) {},
          [] (Synth& s, int wheel) { return frequencyAfterStart (s, playHeld (s, wheel, 69, 0.5)); },
          [] (double down, double up) { return near (analysis::cents (up, down), 1200.0, 1.0, "cents"); } },
        { "osc1 level", ModDest::osc1Level, 0.25f, [] (Synth& s) { s.set ("osc1Level", -20.0f); }, level,
          differenceNear (15.0, 0.3) },
        { "osc2 level", ModDest::osc2Level, 0.25f, [] (Synth& s) { s.set ("osc1Level", -60.0f).set ("osc2Level", -20.0f); },
          level, differenceNear (15.0, 0.3) },
        { "osc2 detune", ModDest::osc2Detune, 0.5f, [] (Synth& s) { s.set ("osc2Level", 0.0f); },
          secondPartial (444.0, 470.0), partialAt (440.0 * std::pow (2.0, 50.0 / 1200.0)) },
        { "osc2 detune hz", ModDest::osc2DetuneHz, 0.5f, [] (Synth& s) { s.set ("osc2Level", 0.0f).set ("detuneMode", 1.0f); },
          secondPartial (444.0, 470.0), partialAt (450.0) },
        { "osc2 phase", ModDest::osc2Phase, 0.5f, [] (Synth& s) { s.set ("osc1Level", -60.0f).set ("osc2Level", 0.0f); },
          [] (Synth& s, int wheel)
          {
              // The offset reaches the oscillator at the next note that resets the phases.
              const int second = s.samples (0.2);
              const auto out = s.render (Performance().modWheel (0, wheel).noteOn (0, 69).noteOn (second, 69), second + 3000);
              return phaseDistance (phaseOf (out.left, second + 400, 2400, 440.0, s.sampleRate, second),
                                    phaseOf (out.left, 400, 2400, 440.0, s.sampleRate, 0));
          },
          [] (double down, double up)
          {
              const auto still = near (down, 0.0, 0.01, "phase shift without the wheel");
              return still ? near (phaseDistance (up, 0.25), 0.0, 0.01, "phase shift with the wheel (turns)") : still;
          } },
        { "sub dcw", ModDest::subDcw, 1.0f,
          [] (Synth& s)
          {
              silenceOscillators (s);
              s.set ("subMode", 1.0f).set ("subLevel", 0.0f);
          },
          brightness (57), ratioAbove (2.0) },
        { "resonance", ModDest::resonance, 0.9f,
          [] (Synth& s)
          {
              silenceOscillators (s);
              s.set ("noiseLevel", -12.0f).set ("filterCutoff", 1000.0f);
          },
          [] (Synth& s, int wheel)
          {
              const auto out = playHeld (s, wheel, 57, 0.5);
              return bandEnergyDb (s, out, 900.0, 1100.0) - bandEnergyDb (s, out, 200.0, 400.0);
          },
          [] (double down, double up) { return above (up - down, 10.0, "peak rise (dB)"); } },
        { "filter env", ModDest::filterEnv, 1.0f,
          [] (Synth& s) { s.set ("osc1DcwDepth", 1.0f).set ("osc1DcwSustain", 1.0f).set ("filterCutoff", 300.0f); },
          [] (Synth& s, int wheel)
          {
              // How far the brightness falls from the envelope's peak to its sustain.
              const auto out = playHeld (s, wheel, 45, 1.2);
              return centroidOf (s, out, s.samples (0.01)) / centroidOf (s, out, s.samples (0.85));
          },
          [] (double down, double up)
          {
              const auto still = near (down, 1.0, 0.01, "sweep without the wheel");
              return still ? above (up, 1.3, "sweep with the wheel") : still;
          } },
        { "drift", ModDest::drift, 1.0f, [] (Synth&) {},
          [] (Synth& s, int wheel)
          {
              Synth steady;
              makePure (steady);
              return largestPhaseDifference (s, playHeld (s, wheel, 69, 2.1), playHeld (steady, 0, 69, 2.1));
          },
          [] (double down, double up)
          {
              const auto still = near (down, 0.0, 1.0e-6, "phase wander without the wheel (turns)");
              return still ? above (up, 0.001, "phase wander with the wheel (turns)") : still;
          } },
        { "lfo1 rate", ModDest::lfo1Rate, 0.25f, lfoOnPitch (1.0f / 48.0f, 1.0f),
          [] (Synth& s, int wheel) { return vibratoRate (s, playHeld (s, wheel, 69, 2.1)); },
          [] (double down, double up)
          {
              const auto slow = near (down, 1.0, 0.1, "vibrato rate without the wheel (Hz)");
              return slow ? near (up, 6.0, 0.2, "vibrato rate with the wheel (Hz)") : slow;
          } },
        { "lfo1 depth", ModDest::lfo1Depth, 0.5f, lfoOnPitch (1.0f / 24.0f, 0.0f),
          [] (Synth& s, int wheel) { return pitchRange (s, playHeld (s, wheel, 69, 1.1)); },
          [] (double down, double up)
          {
              const auto still = near (down, 0.0, 0.01, "vibrato width without the wheel");
              return still ? near (up, 2.0, 0.05, "vibrato width with the wheel (semitones)") : still;
          } },
        { "output", ModDest::output, 0.25f, [] (Synth&) {}, level, differenceNear (6.0, 0.05) },
        { "noise level", ModDest::noiseLevel, 0.5f,
          [] (Synth& s)
          {
              silenceOscillators (s);
              s.set ("noiseLevel", -40.0f);
          },
          level, differenceNear (30.0, 0.1) },
        { "osc1 pw", ModDest::osc1Pw, 0.5f, pwm (1), duty, dutyMovesTo },
        { "osc2 pw", ModDest::osc2Pw, 0.5f, pwm (2), duty, dutyMovesTo },
    };
}

TEST (SynthEngineMatrix, EveryDestinationMovesWhatItShould)
{
    const auto cases = destinationCases();
    std::set<ModDest> covered;
    for (const auto& c : cases)
        covered.insert (c.destination);
    ASSERT_EQ (covered.size(), static_cast<size_t> (vestrel::numModDestinations - 1)) << "every destination but \"off\", once";
    ASSERT_EQ (cases.size(), covered.size());
    ASSERT_EQ (covered.count (ModDest::off), 0u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double measured[2] {};
        for (const int up : { 0, 1 })
        {
            Synth synth;
            makePure (synth);
            c.patch (synth);
            routeSlot (synth, 2, modWheelSource, c.destination, c.amount);
            measured[up] = c.measure (synth, up != 0 ? 127 : 0);
        }
        EXPECT_TRUE (c.check (measured[0], measured[1]));
    }
}
} // namespace

namespace
{
// The LFO swings the pitch by one semitone each way; "exp" squares the swing but
// keeps its sign, so the pitch still goes as far down as up, and spends longer
// near the middle (mean |swing| 1/2 for a squared sine against 2/pi for a sine).
TEST (SynthEngineMatrix, ExpCurveSquaresTheLfoAndKeepsItsSign)
{
    const std::pair<int, double> cases[] = { { 0, 2.0 / juce::MathConstants<double>::pi }, { 1, 0.5 } };
    for (const auto& [curve, meanSwing] : cases)
    {
        SCOPED_TRACE (curve == 0 ? "lin" : "exp");
        Synth synth;
        makePure (synth);
        synth.set ("lfo1Depth", 1.0f).set ("lfo1Rate", 2.0f);
        routeSlot (synth, 2, lfoSource, ModDest::pitch, 1.0f / 48.0f, curve);

        const auto keys = pitchTrack (synth, playHeld (synth, 0, 69, 1.1));
        double mean = 0.0;
        for (const auto key : keys)
            mean += std::abs (key - 69.0) / static_cast<double> (keys.size());

        EXPECT_LT (*std::min_element (keys.begin(), keys.end()), 69.0 - 0.97);
        EXPECT_GT (*std::max_element (keys.begin(), keys.end()), 69.0 + 0.97);
        EXPECT_NEAR (mean, meanSwing, 0.02);
    }
}

TEST (SynthEngineMatrix, TwoSlotsOnAmpMultiply)
{
    const auto levelWith = [] (int slots)
    {
        Synth synth;
        makePure (synth);
        for (int slot = 2; slot < 2 + slots; ++slot)
            routeSlot (synth, slot, modWheelSource, ModDest::amp, 0.5f);
        return rmsOf (playHeld (synth, 0, 57, 0.3).left, 4800, 9600);
    };

    // With the wheel down each slot leaves half the level: a quarter together.
    const double alone = levelWith (0);
    EXPECT_NEAR (levelWith (1) / alone, 0.5, 0.002);
    EXPECT_NEAR (levelWith (2) / alone, 0.25, 0.002);
}

TEST (SynthEngineMatrix, TwoSlotsOnCutoffAdd)
{
    const auto render = [] (float cutoff, int slots)
    {
        Synth synth;
        makePure (synth);
        synth.set ("osc1DcwDepth", 1.0f).set ("filterCutoff", cutoff);
        for (int slot = 2; slot < 2 + slots; ++slot)
            routeSlot (synth, slot, modWheelSource, ModDest::cutoff, 0.25f); // +12 semitones each
        return playHeld (synth, 127, 45, 0.3).left;
    };

    // Two octaves up from 500 Hz sounds exactly like 2 kHz without modulation.
    const auto twoSlots = render (500.0f, 2);
    const auto moved = render (2000.0f, 0);
    const auto oneOctave = render (1000.0f, 0);
    float largestDifference = 0.0f, octaveDifference = 0.0f;
    for (size_t i = 0; i < twoSlots.size(); ++i)
    {
        largestDifference = std::max (largestDifference, std::abs (twoSlots[i] - moved[i]));
        octaveDifference = std::max (octaveDifference, std::abs (twoSlots[i] - oneOctave[i]));
    }
    EXPECT_LT (largestDifference, 1.0e-5f);
    EXPECT_GT (octaveDifference, 0.01f);
}

// The default first slot routes velocity to the level with amount 0.5.
TEST (SynthEngineMatrix, DefaultSlotScalesTheLevelByHalfPlusHalfTheVelocity)
{
    const auto levelAt = [] (int velocity)
    {
        Synth synth;
        makePure (synth);
        const auto out = synth.render (Performance().noteOn (0, 57, velocity), synth.samples (0.3));
        return rmsOf (out.left, 4800, 9600);
    };

    const double full = levelAt (127);
    for (const int velocity : { 100, 64, 20, 1 })
        EXPECT_NEAR (levelAt (velocity) / full, 0.5 + 0.5 * velocity / 127.0, 0.002) << "velocity " << velocity;
}

// Slots that must leave the sound exactly as it is: a destination or source past
// the end of the lists, and a detune routing to the mode that isn't selected.
TEST (SynthEngineMatrix, SlotsOutsideTheListsOrTheDetuneModeDoNothing)
{
    struct Case
    {
        const char* name;
        float source;
        float destination;
        float detuneMode;
    };
    const Case cases[] = {
        { "destination 23", modWheelSource, 23.0f, 0.0f },
        { "source 9", 9.0f, static_cast<float> (ModDest::cutoff), 0.0f },
        { "hz detune in cents mode", modWheelSource, static_cast<float> (ModDest::osc2DetuneHz), 0.0f },
        { "cents detune in hz mode", modWheelSource, static_cast<float> (ModDest::osc2Detune), 1.0f },
    };

    const auto render = [] (const Case* c, float detuneMode)
    {
        Synth synth;
        synth.set ("osc1DcwDepth", 0.7f)
            .set ("osc2Level", -6.0f)
            .set ("detuneMode", detuneMode)
            .set ("filterCutoff", 2000.0f)
            .set ("lfo1Depth", 0.5f);
        routeSlot (synth, 3, lfoSource, ModDest::cutoff, 0.2f);
        if (c != nullptr)
        {
            synth.set ("mod2Source", c->source).set ("mod2Dest", c->destination).set ("mod2Amount", 1.0f);
        }
        return playHeld (synth, 127, 57, 0.2);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = render (nullptr, c.detuneMode);
        const auto routed = render (&c, c.detuneMode);
        EXPECT_EQ (routed.left, reference.left);
        EXPECT_EQ (routed.right, reference.right);
    }
}
} // namespace

namespace
{
// A negative amount on "amp" hands the level to the source the other way round:
// with the source at 0 the note plays at its full level, and raising the source
// fades it, by |amount| of the level at the top. It never makes the note louder.
TEST (SynthEngineMatrix, NegativeAmountOnAmpFadesTheLevelAsTheSourceRises)
{
    const auto levelWith = [] (float amount, int wheel)
    {
        Synth synth;
        makePure (synth);
        if (amount != 0.0f)
            routeSlot (synth, 2, modWheelSource, ModDest::amp, amount);
        return rmsOf (playHeld (synth, wheel, 57, 0.3).left, 4800, 9600);
    };

    const double unrouted = levelWith (0.0f, 0);
    ASSERT_GT (unrouted, 0.01);

    struct Case
    {
        float amount;
        int wheel;
        double level; // of the unrouted note's
    };
    const Case cases[] = {
        { -0.5f, 0, 1.0 }, { -0.5f, 64, 1.0 - 0.5 * 64.0 / 127.0 }, { -0.5f, 127, 0.5 },
        { -1.0f, 0, 1.0 }, { -1.0f, 64, 1.0 - 64.0 / 127.0 },       { -1.0f, 127, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (levelWith (c.amount, c.wheel) / unrouted, c.level, 0.005) << "amount " << c.amount << ", wheel " << c.wheel;
}

// The "key" source is the key that sounds: with the octave switch moved, a key
// routed to the level plays exactly as loud as the key it now sounds like, both
// when the note starts and when the switch moves under a held note.
TEST (SynthEngineMatrix, KeySourceFollowsTheOctaveSwitch)
{
    constexpr float keySource = static_cast<float> (vestrel::ModSource::key);
    constexpr int key = 60;
    constexpr int noShift = static_cast<int> (vestrel::OctaveShift::none);

    // Level of the second half of a 0.4 s note, the octave switch at `octaveFrom`
    // when it starts and at `octaveAt` from 0.1 s on.
    const auto levelOf = [] (int playedKey, int octaveFrom, int octaveAt)
    {
        Synth synth;
        makePure (synth);
        synth.set ("octave", static_cast<float> (octaveFrom));
        routeSlot (synth, 2, keySource, ModDest::amp, 1.0f);
        const auto out = synth.render (Performance().noteOn (0, playedKey).change (synth.samples (0.1), "octave", static_cast<float> (octaveAt)),
                                       synth.samples (0.4));
        return rmsOf (out.left, synth.samples (0.2), synth.samples (0.2));
    };

    for (const int octave : { 0, 1, 3, 4 })
    {
        const int sounding = key + 12 * (octave - noShift);
        SCOPED_TRACE ("octave switch " + std::to_string (octave - noShift) + ", sounding key " + std::to_string (sounding));
        const double expected = levelOf (sounding, noShift, noShift);
        ASSERT_GT (expected, 0.01);
        EXPECT_NEAR (levelOf (key, octave, octave) / expected, 1.0, 0.002) << "switched before the note";
        EXPECT_NEAR (levelOf (key, noShift, octave) / expected, 1.0, 0.002) << "switched under the held note";
    }
}
} // namespace

namespace
{
// With retrig on, every note starts the LFO from the top of its cycle: a square
// LFO on the pitch plays each new note a semitone up first, however far into the
// cycle it comes. With retrig off the LFO runs on, and a note that comes three
// quarters into the cycle starts a semitone down. (Phases run free here: a
// note that resets the oscillator phases restarts the LFO too.)
TEST (SynthEngineLfo, RetrigOnRestartsTheLfoAtEachNoteAndOffLetsItRunOn)
{
    constexpr int key = 69;
    for (const bool retrig : { true, false })
    {
        SCOPED_TRACE (retrig ? "retrig" : "free");
        Synth synth;
        makePure (synth);
        synth.set ("phaseMode", static_cast<float> (vestrel::PhaseMode::free))
            .set ("lfo1Retrig", static_cast<float> (retrig ? vestrel::LfoRetrigMode::retrig : vestrel::LfoRetrigMode::free))
            .set ("lfo1Shape", static_cast<float> (vestrel::LfoShape::sqr))
            .set ("lfo1Rate", 1.0f)
            .set ("lfo1Depth", 1.0f);
        routeSlot (synth, 2, lfoSource, ModDest::pitch, 1.0f / 48.0f); // one semitone each way

        // The second key comes 0.75 s in, while the first is held.
        const int second = synth.samples (0.75);
        const auto out = synth.render (Performance().noteOn (0, key).noteOn (second, key), second + synth.samples (0.25));
        const auto keyAt = [&] (int from)
        { return keyOfFrequency (frequencyOf (out.left, from + synth.samples (0.02), synth.samples (0.18), synth.sampleRate)); };

        EXPECT_NEAR (keyAt (0), key + 1.0, 0.02) << "the first note";
        EXPECT_NEAR (keyAt (second), retrig ? key + 1.0 : key - 1.0, 0.02) << "the second note";
    }
}
} // namespace
