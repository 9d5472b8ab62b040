#include <gtest/gtest.h>

#include "engine/RandomPlaying.h"

#include <cstdlib>
#include <map>
#include <sstream>

// Whatever valid sound is set and however it is played, the output never grows
// without bound. Seeded random patches (every parameter drawn across its range)
// are played with seeded random MIDI at 44.1, 48 and 96 kHz, the host cutting
// random blocks, and a random parameter learnt onto a controller that sweeps it.
// Each performance ends on one key held alone; while it is held the output may
// not be more than 12 dB above the loudest moment of the same sound (the patch as
// the performance left it, the same controller positions) playing that key, or
// any the glide may still be passing through, alone from silence (with the LFO,
// when the matrix uses it, started anywhere in its cycle, and the learnt
// parameter anywhere it may have been). And nothing
// anywhere may pass +36 dBFS plus the gains the patch itself sets: with levels,
// drive makeup and output gain at their tops and the matrix adding its most
// (+60 dB on a level), a valid sound can be far louder than full scale without
// running away, so the ceiling grows with those gains.
//
// CI plays a few hundred patches in shards that ctest runs side by side. A longer
// run, or one patch again:
//   VESTREL_PROPERTY_PATCHES=5000 build/tests/vestrel_tests --gtest_filter='*SynthEngineProperty*'
//   VESTREL_PROPERTY_PATCH=1234 build/tests/vestrel_tests --gtest_filter='*SynthEngineProperty*'
// VESTREL_PROPERTY_SEED picks another set of patches. A failure names the patch,
// its seed and every parameter value.

namespace
{
using namespace enginetest;
using namespace randomplaying;

constexpr int shards = 16;
constexpr int patchesInCi = 360;
constexpr juce::int64 defaultSeed = 0x51A7E5;

constexpr double headroomOverAlone = 3.981;   // 12 dB
constexpr float quietEnoughToIgnore = 0.05f;  // -26 dBFS: no growth worth a reference
constexpr double measuredSeconds = 0.2;       // the end of the held key

int environmentNumber (const char* name, int fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::atoi (value) : fallback;
}

float peakOf (const Stereo& out, int from, int to)
{
    float result = 0.0f;
    for (int i = from; i < to; ++i)
        result = std::max ({ result, std::abs (out.left[static_cast<size_t> (i)]), std::abs (out.right[static_cast<size_t> (i)]) });
    return result;
}

bool allFinite (const Stereo& out)
{
    return analysis::allFinite (out.left.data(), out.size()) && analysis::allFinite (out.right.data(), out.size());
}

std::string describe (const Playing& playing, int index, juce::int64 seed)
{
    std::ostringstream text;
    text << "patch " << index << " of seed " << seed << " at " << playing.sampleRate << " Hz, final key "
         << playing.finalKey << ", learnt " << playing.learntParameter << "\n  ";
    for (const auto& [id, value] : playing.patch)
        text << id << "=" << value << " ";
    return text.str();
}

// A key alone from silence: the patch as the performance left it, the
// controllers where they ended.
Stereo playAlone (const Playing& playing, const Patch& patchAfterwards, int key)
{
    Synth synth (playing.sampleRate, 512);
    applyPatch (synth, patchAfterwards);
    Performance alone;
    alone.at (0, juce::MidiMessage::pitchWheel (1, playing.pitchWheel))
        .modWheel (0, playing.modWheel)
        .at (0, juce::MidiMessage::channelPressureChange (1, playing.pressure))
        .noteOn (0, key, playing.finalVelocity);
    return synth.render (alone, playing.length);
}

float value (const Patch& patch, const char* id)
{
    for (const auto& [name, v] : patch)
        if (name == id)
            return v;
    ADD_FAILURE() << "no " << id << " in the patch";
    return 0.0f;
}

// How loud the patch's own gains let it get, in dBFS. A fixed +36 dB covers what
// the sound itself adds (sources summing, resonance, the drive's character); on
// top come the gains the patch sets: the loudest source level with what the
// matrix can add to it (both oscillators when they ring-multiply), the drive's
// makeup gain and auto makeup, and the output gain with its matrix boosts.
double gainCeilingDb (const Patch& patch)
{
    std::map<int, double> modulationDb; // destination -> most the matrix can add
    double ampBoostDb = 0.0;
    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto n = juce::String (slot);
        const int source = static_cast<int> (value (patch, ("mod" + n + "Source").toRawUTF8()));
        const int destination = static_cast<int> (value (patch, ("mod" + n + "Dest").toRawUTF8()));
        const float amount = std::abs (value (patch, ("mod" + n + "Amount").toRawUTF8()));
        if (source == 0)
            continue;
        const double perUnit = destination == static_cast<int> (vestrel::ModDest::output)  ? 24.0
                               : destination == static_cast<int> (vestrel::ModDest::drive) ? 24.0
                                                                                            : 60.0;
        modulationDb[destination] += perUnit * amount;
        if (destination == static_cast<int> (vestrel::ModDest::amp))
            ampBoostDb += 6.0; // a slot on "amp" at most doubles the level
    }

    using vestrel::ModDest;
    const auto level = [&] (const char* id, ModDest destination)
    { return value (patch, id) + modulationDb[static_cast<int> (destination)]; };
    const double osc1 = level ("osc1Level", ModDest::osc1Level), osc2 = level ("osc2Level", ModDest::osc2Level);
    const double sources = std::max ({ value (patch, "mode") >= 1.0f ? osc1 + osc2 : std::max (osc1, osc2),
                                       level ("subLevel", ModDest::subLevel), level ("noiseLevel", ModDest::noiseLevel) });

    const double driveDb = value (patch, "drive") + modulationDb[static_cast<int> (ModDest::drive)];
    const double drive = value (patch, "driveGain") + (value (patch, "driveAutoMakeup") > 0.5f ? 0.55 * driveDb : 0.0);
    const double output = value (patch, "outputGain") + modulationDb[static_cast<int> (ModDest::output)] + ampBoostDb;

    return 36.0 + std::max (0.0, sources) + std::max (0.0, drive) + std::max (0.0, output);
}

// Where a parameter may have been during the performance: both ends of a
// continuous range, every entry of a choice (a learnt matrix source or
// destination may land on any of them).
std::vector<float> placesOf (juce::AudioProcessor& processor, const juce::String& id)
{
    std::vector<float> places;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
        {
            places = { ranged->getNormalisableRange().start, ranged->getNormalisableRange().end };
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
                for (int i = 0; i < choice->choices.size(); ++i)
                    places.push_back (static_cast<float> (i));
        }
    return places;
}

Patch with (Patch patch, const juce::String& id, float newValue)
{
    for (auto& [name, v] : patch)
        if (name == id)
            v = newValue;
    return patch;
}

// The ceiling over everything the performance may do to the patch: the learnt
// parameter can be anywhere in its range.
double gainCeilingDb (const Playing& playing, juce::AudioProcessor& processor)
{
    double ceiling = gainCeilingDb (playing.patch);
    for (const float place : placesOf (processor, playing.learntParameter))
        ceiling = std::max (ceiling, gainCeilingDb (with (playing.patch, playing.learntParameter, place)));
    return ceiling;
}

void checkPatch (int index, juce::int64 seed)
{
    const auto playing = randomPlaying (seed, index);
    SCOPED_TRACE (describe (playing, index, seed));

    Synth synth (playing.sampleRate, 512);
    const auto ceiling = static_cast<float> (std::pow (10.0, gainCeilingDb (playing, synth.processor) / 20.0));
    const auto out = play (synth, playing);
    ASSERT_TRUE (allFinite (out));
    ASSERT_LT (peakOf (out, 0, out.size()), ceiling) << "the performance";

    const int measureFrom = out.size() - synth.samples (measuredSeconds);
    const float held = peakOf (out, measureFrom, out.size());
    if (held < quietEnoughToIgnore)
        return;

    const auto patchAfterwards = currentPatch (synth.processor);
    const auto aloneLoudest = [&] (int key, const Patch& patch)
    {
        const auto alone = playAlone (playing, patch, key);
        EXPECT_TRUE (allFinite (alone));
        const float loudest = peakOf (alone, 0, alone.size());
        EXPECT_LT (loudest, ceiling) << "key " << key << " alone";
        return loudest;
    };

    float reference = aloneLoudest (playing.finalKey, patchAfterwards);
    const auto tooLoud = [&] { return held >= headroomOverAlone * reference; };
    if (! tooLoud())
        return;

    // The performance's history can leave the held key louder than the same key
    // alone from silence in ways that are no runaway. Each is tried in turn, and
    // only while the held key is still too loud (rarely: it costs many renders).
    //
    // A glide may still be on its way from the keys before, through every pitch
    // between them (a low-pass filter, a drive or the DC blockers can make some
    // pitch in between louder than either end): every key played, and with glide
    // every key between the lowest and the highest.
    std::set<int> keys;
    for (const auto& event : playing.performance.midi)
        if (event.message.isNoteOn())
            keys.insert (event.message.getNoteNumber());
    keys.insert (playing.finalKey);
    std::set<int> pitches = keys;
    if (value (patchAfterwards, "glideTime") > 0.0f)
        for (int key = *keys.begin(); key <= *keys.rbegin(); ++key)
            pitches.insert (key);
    for (const int key : pitches)
        reference = std::max (reference, aloneLoudest (key, patchAfterwards));

    // An LFO in the matrix carries on from wherever the performance left it: the
    // keys with the LFO started at points all around its cycle (a sample-and-hold
    // LFO as a triangle, which passes through every value it could hold).
    bool lfoInMatrix = false;
    for (int slot = 1; slot <= 4; ++slot)
        lfoInMatrix = lfoInMatrix
                      || (static_cast<int> (value (patchAfterwards, ("mod" + juce::String (slot) + "Source").toRawUTF8()))
                              == static_cast<int> (vestrel::ModSource::lfo1)
                          && value (patchAfterwards, ("mod" + juce::String (slot) + "Amount").toRawUTF8()) != 0.0f);

    for (int step = 0; step < 16 && lfoInMatrix && tooLoud(); ++step)
    {
        auto shifted = with (patchAfterwards, "lfo1Phase", -180.0f + 22.5f * static_cast<float> (step));
        if (static_cast<int> (value (shifted, "lfo1Shape")) == 3)
            shifted = with (shifted, "lfo1Shape", 1.0f);
        for (const int key : keys)
            reference = std::max (reference, aloneLoudest (key, shifted));
    }

    // The learnt parameter moved during the performance, and what it did then
    // can outlast it (an envelope that rose under a short attack carries on from
    // that level under a long one): the keys with it anywhere it could have been.
    for (const float place : placesOf (synth.processor, playing.learntParameter))
        if (tooLoud())
            for (const int key : keys)
                reference = std::max (reference, aloneLoudest (key, with (patchAfterwards, playing.learntParameter, place)));

    EXPECT_FALSE (tooLoud()) << "the held key, " << held << ", against the keys alone, at most " << reference;
}

class SynthEngineProperty : public ::testing::TestWithParam<int>
{
};

TEST_P (SynthEngineProperty, RandomPatchesAndPlayingNeverRunAway)
{
    const juce::int64 seed = environmentNumber ("VESTREL_PROPERTY_SEED", static_cast<int> (defaultSeed));
    const int only = environmentNumber ("VESTREL_PROPERTY_PATCH", -1);
    if (only >= 0)
    {
        if (only % shards == GetParam())
            checkPatch (only, seed);
        return;
    }

    const int patches = environmentNumber ("VESTREL_PROPERTY_PATCHES", patchesInCi);
    // A broken engine fails nearly every patch; a handful of them tell enough.
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int index = GetParam(); index < patches && result->total_part_count() < 10; index += shards)
        checkPatch (index, seed);
}

INSTANTIATE_TEST_SUITE_P (Shard, SynthEngineProperty, ::testing::Range (0, shards));
} // namespace
