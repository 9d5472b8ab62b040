#include <gtest/gtest.h>

#include "engine/DcBlocker.h"
#include "engine/EngineFixture.h"

namespace
{
using namespace enginetest;

// A plain cosine (saw at DCW 0) with the sub off; oscillator 2 stays at -60 dB.
void makePure (Synth& synth) { synth.set ("subLevel", -120.0f); }

TEST (SynthEngineNotes, LegatoKeepsTheLevelAndARetriggerRestartsTheAttack)
{
    for (const bool legato : { true, false })
    {
        SCOPED_TRACE (legato ? "legato" : "retrigger");
        Synth synth;
        makePure (synth);
        synth.set ("legato", legato ? 1.0f : 0.0f)
            .set ("ampAttack", 0.2f)
            .set ("ampDecay", 0.1f)
            .set ("ampSustain", 0.25f);

        // The first key settles on its sustain level; the second comes while it is held.
        const int second = synth.samples (0.6);
        const auto out = synth.render (Performance().noteOn (0, 60).noteOn (second, 64), second + synth.samples (0.3));

        const auto level = [&] (double fromSeconds)
        { return rmsOf (out.left, second + synth.samples (fromSeconds), synth.samples (0.02)); };
        const double held = level (-0.04);
        ASSERT_GT (held, 0.01);

        if (legato)
        {
            for (const double at : { 0.01, 0.06, 0.14, 0.25 })
                EXPECT_NEAR (level (at) / held, 1.0, 0.05) << at << " s after the legato note";
        }
        else
        {
            // Back up from the sustain level over the attack: gradually, not in a jump.
            EXPECT_LT (level (0.01) / held, 2.0);
            EXPECT_GT (level (0.14) / held, 3.0);
        }
    }
}

// Last-note priority: with three keys held, letting go of the newest returns to
// the one played before it, not to the oldest; letting go of a key that isn't
// sounding changes nothing.
TEST (SynthEngineNotes, ReleasingTheNewestOfThreeKeysReturnsToThePreviousOne)
{
    struct Step
    {
        double seconds;
        int key;
        bool press;
        int soundingAfter;
    };
    const std::vector<Step> steps = {
        { 0.0, 48, true, 48 },   { 0.15, 55, true, 55 },  { 0.3, 60, true, 60 },  { 0.45, 60, false, 55 },
        { 0.6, 55, false, 48 },  { 0.75, 52, true, 52 },  { 0.9, 57, true, 57 },  { 1.05, 52, false, 57 },
        { 1.2, 57, false, 48 },
    };

    Synth synth;
    makePure (synth);
    Performance performance;
    for (const auto& step : steps)
        if (step.press)
            performance.noteOn (synth.samples (step.seconds), step.key);
        else
            performance.noteOff (synth.samples (step.seconds), step.key);

    const auto out = synth.render (performance, synth.samples (1.35));
    for (const auto& step : steps)
    {
        // The middle of the span after the step, clear of glide and release.
        const int from = synth.samples (step.seconds + 0.04);
        EXPECT_NEAR (analysis::cents (frequencyOf (out.left, from, synth.samples (0.1), synth.sampleRate),
                                      noteFrequency (step.soundingAfter)),
                     0.0, 5.0)
            << (step.press ? "pressing " : "releasing ") << step.key << " at " << step.seconds << " s";
    }
}

// The phase of oscillator 1 at each note start. A fresh engine starts at phase
// 0; the second note comes while the first is held (no legato), the third after
// the voice has fallen silent. Each is compared with the first note's phase
// (reset) and with where a free-running oscillator would be (continued).
TEST (SynthEngineNotes, PhaseModesResetWhereTheyShould)
{
    struct Case
    {
        const char* name;
        int phaseMode;
        bool resetsWhileSounding;
        bool resetsFromSilence;
    };
    const Case cases[] = { { "free", 0, false, false }, { "first", 1, false, true }, { "per", 2, true, true } };

    constexpr double hz = 440.0;
    constexpr int key = 69;
    constexpr float releaseSeconds = 0.01f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Synth synth;
        makePure (synth);
        synth.set ("phaseMode", static_cast<float> (c.phaseMode)).set ("ampRelease", releaseSeconds);

        const int second = 2236;                            // 20.5 cycles in
        const int release = second + 6050;
        const int rendered = release + synth.samples (releaseSeconds); // the voice stops with its envelope
        const int third = release + 4000;
        const auto out = synth.render (Performance().noteOn (0, key).noteOn (second, key).noteOff (release, key).noteOn (third, key),
                                       third + 3000);

        const auto phaseAfter = [&] (int start) { return phaseOf (out.left, start + 400, 1800, hz, synth.sampleRate, start); };
        const double first = phaseAfter (0);
        const double continuedSecond = first + hz * second / synth.sampleRate;
        const double continuedThird = first + hz * rendered / synth.sampleRate;
        ASSERT_GT (std::abs (phaseDistance (continuedSecond, first)), 0.2);
        ASSERT_GT (std::abs (phaseDistance (continuedThird, first)), 0.2);

        EXPECT_NEAR (phaseDistance (phaseAfter (second), c.resetsWhileSounding ? first : continuedSecond), 0.0, 0.03);
        EXPECT_NEAR (phaseDistance (phaseAfter (third), c.resetsFromSilence ? first : continuedThird), 0.0, 0.03);
    }
}

TEST (SynthEngineNotes, Osc2PhaseOffsetSetsItsStartingPhase)
{
    const std::pair<float, double> cases[] = { { 90.0f, 0.25 }, { -90.0f, 0.75 }, { 180.0f, 0.5 }, { 45.0f, 0.125 } };
    constexpr double hz = 440.0;

    const auto startingPhase = [&] (bool secondOscillator, float offset)
    {
        Synth synth;
        makePure (synth);
        synth.set ("osc1Level", secondOscillator ? -60.0f : 0.0f)
            .set ("osc2Level", secondOscillator ? 0.0f : -60.0f)
            .set ("osc2PhaseOffset", offset);
        const auto out = synth.render (Performance().noteOn (0, 69), 3000);
        return phaseOf (out.left, 400, 2400, hz, synth.sampleRate, 0);
    };

    const double reference = startingPhase (false, 0.0f);
    for (const auto& [offset, turns] : cases)
        EXPECT_NEAR (phaseDistance (startingPhase (true, offset) - reference, turns), 0.0, 0.01) << offset << " degrees";
}

TEST (SynthEngineNotes, RenderingWithoutANoteLeavesTheBufferUntouched)
{
    Synth synth;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, 256);

    synth.engine().render (buffer, 0, 256);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), 0.25f);
}

// After the release the voice goes quiet on the sample its envelope ends, and from
// then on the engine adds nothing at all. The release runs its full time from
// whatever level the note-off finds, in short blocks too, even when the sustain
// level is 0 (handing the envelope its settings again would cut it short).
TEST (SynthEngineNotes, ReleaseEndsInSilenceAndTheIdleEngineAddsNothing)
{
    struct Case
    {
        float release, sustain, decay;
    };
    const Case cases[] = { { 0.05f, 1.0f, 0.1f }, { 0.0f, 1.0f, 0.1f }, { 0.05f, 0.0f, 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "release " << c.release << ", sustain " << c.sustain);
        Synth synth;
        makePure (synth);
        synth.set ("ampRelease", c.release).set ("ampSustain", c.sustain).set ("ampDecay", c.decay);

        const int off = synth.samples (0.2);
        const auto out = synth.render (Performance().noteOn (0, 60).noteOff (off, 60), off + synth.samples (0.2), [] { return 64; });

        int lastSound = -1;
        for (int i = 0; i < out.size(); ++i)
            if (out.left[static_cast<size_t> (i)] != 0.0f || out.right[static_cast<size_t> (i)] != 0.0f)
                lastSound = i;

        const int releaseEnd = off + synth.samples (c.release);
        EXPECT_NEAR (lastSound, releaseEnd - 1, 2);
        if (c.release > 0.0f)
        {
            EXPECT_GT (rmsOf (out.left, off, synth.samples (c.release * 0.5)), 0.05) << "the release is heard";
        }

        EXPECT_FALSE (synth.engine().isSounding());
        juce::AudioBuffer<float> buffer (2, 300);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), -0.5f, 300);
        synth.engine().render (buffer, 10, 290);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), -0.5f);
    }
}

// A host may prepare again at any time, even at another rate: a held note must
// not survive it, and the next note plays in tune at the new rate.
TEST (SynthEngineNotes, PreparingAgainSilencesTheVoice)
{
    Synth synth (48000.0);
    makePure (synth);
    synth.render (Performance().noteOn (0, 60), 2000);
    ASSERT_TRUE (synth.engine().isSounding());

    synth.sampleRate = 96000.0;
    synth.processor.setRateAndBufferSizeDetails (96000.0, synth.maximumBlock);
    synth.processor.prepareToPlay (96000.0, synth.maximumBlock);
    EXPECT_FALSE (synth.engine().isSounding());
    EXPECT_EQ (synth.engine().currentNote, -1);

    const auto silent = synth.render (Performance(), 2000);
    EXPECT_EQ (analysis::peak (silent.left), 0.0f);

    const auto out = synth.render (Performance().noteOn (0, 69), synth.samples (0.5));
    EXPECT_NEAR (analysis::cents (frequencyOf (out.left, synth.samples (0.1), synth.samples (0.4), synth.sampleRate), 440.0), 0.0, 1.0);
}

// Hard sync is taken at a note start only: switching it while a note sounds
// changes nothing until the next note.
TEST (SynthEngineNotes, SyncSwitchWaitsForTheNextNote)
{
    const auto render = [] (bool switchSync)
    {
        Synth synth;
        makePure (synth);
        synth.set ("osc2Level", 0.0f).set ("osc2Detune", 40.0f).set ("osc2DcwDepth", 0.5f);
        Performance performance;
        performance.noteOn (0, 57).noteOn (9600, 57); // a retrigger at 0.2 s
        if (switchSync)
            performance.change (4800, "syncOsc2", 1.0f);
        return synth.render (performance, 14400).left;
    };

    const auto plain = render (false), switched = render (true);
    const auto firstDifference = std::mismatch (plain.begin(), plain.end(), switched.begin()).first - plain.begin();
    EXPECT_GE (firstDifference, 9600) << "sync took effect before the next note";
    // After the retrigger both oscillators restart together; the first sync comes
    // when oscillator 1 completes its first cycle (218 samples at 220 Hz).
    EXPECT_LT (firstDifference, 9600 + 230) << "sync never took effect";
}

// A note from silence fades in over 3 ms: gain 0 on its first sample, then a
// smoothstep (3 - 2t) t^2 over round(rate x 0.003) samples, then unaltered.
// Measured before the output DC blocker (undone here), against the steady tone
// extrapolated back to the note start.
TEST (SynthEngineNotes, NoteFromSilenceFadesInWithASmoothstep)
{
    const std::pair<double, int> cases[] = { { 44100.0, 132 }, { 48000.0, 144 }, { 96000.0, 288 } };
    constexpr double hz = 880.0;

    for (const auto& [rate, fadeLength] : cases)
    {
        SCOPED_TRACE (::testing::Message() << rate << " Hz");
        Synth synth (rate);
        makePure (synth);
        synth.set ("ampAttack", 0.0f); // full level from the first sample
        const auto out = synth.render (Performance().noteOn (0, 81), 4 * fadeLength + 6000);
        EXPECT_EQ (out.left[0], 0.0f);
        EXPECT_EQ (out.right[0], 0.0f);

        vestrel::DcBlocker blocker;
        blocker.prepare (rate, 10.0f);
        std::vector<float> beforeBlocker (out.left.size());
        float previousInput = 0.0f, previousOutput = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            previousInput = beforeBlocker[i] = out.left[i] / blocker.coefficient - previousOutput + previousInput;
            previousOutput = out.left[i];
        }

        const auto steady = fitSinusoid (beforeBlocker, 4 * fadeLength, 6000, hz, rate, 0);
        ASSERT_GT (steady.amplitude, 0.3);

        for (int i = 0; i < 3 * fadeLength; ++i)
        {
            const double t = std::min (1.0, static_cast<double> (i) / fadeLength);
            const double expected = (3.0 - 2.0 * t) * t * t * steady.at (i);
            ASSERT_NEAR (beforeBlocker[static_cast<size_t> (i)], expected, 0.01 * steady.amplitude) << "sample " << i;
        }
    }
}
} // namespace
