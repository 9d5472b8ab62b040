#pragma once

// Seeded random sounds and random playing for tests that guard the whole engine:
// a patch with every parameter drawn across its range, and a performance of
// random valid MIDI (notes anywhere on the keyboard, overlapping for legato,
// pitch wheel, mod wheel, pressure, a learnt controller sweeping a parameter,
// all-notes-off) that ends on one key held alone. The same seed always gives the
// same patch and the same performance; RenderFingerprintTest records some of
// them, so a change here records new fingerprints for those.

#include "engine/EngineFixture.h"

#include <set>
#include <utility>
#include <vector>

namespace randomplaying
{
using enginetest::Performance;

// Raw values by parameter ID, as the engine reads them.
using Patch = std::vector<std::pair<juce::String, float>>;

// A position along a control's travel (0..1): anywhere along it, but the two ends,
// where the extreme sounds are, more often than their share.
inline float travel (juce::Random& random)
{
    const int pick = random.nextInt (10);
    return pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat();
}

inline Patch randomPatch (juce::AudioProcessor& processor, juce::Random& random)
{
    Patch patch;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        float value;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            value = static_cast<float> (random.nextInt (choice->choices.size()));
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            value = random.nextBool() ? 1.0f : 0.0f;
        else
            value = ranged->convertFrom0to1 (travel (random));

        patch.emplace_back (ranged->getParameterID(), value);
    }
    return patch;
}

// Every parameter's raw value as the processor holds it now.
inline Patch currentPatch (VestrelAudioProcessor& processor)
{
    Patch patch;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            patch.emplace_back (ranged->getParameterID(),
                                processor.apvts.getRawParameterValue (ranged->getParameterID())->load());
    return patch;
}

inline void applyPatch (enginetest::Synth& synth, const Patch& patch)
{
    for (const auto& [id, value] : patch)
        synth.set (id, value);
}

// A random phrase, then one key held alone until the end.
struct Playing
{
    double sampleRate = 48000.0;
    Patch patch;
    juce::String learntParameter; // armed for MIDI learn before the phrase; its controller sweeps it
    Performance performance;
    int length = 0;     // samples
    int holdStart = 0;  // the final key is held alone from here on
    int finalKey = 60;
    int finalVelocity = 100;
    // Controller positions in force while the final key is held.
    int pitchWheel = 8192, modWheel = 0, pressure = 0;
    uint32_t blockSeed = 1; // for the host's block sizes
};

inline constexpr double phraseSeconds = 0.35;
inline constexpr double releaseSeconds = 0.05; // between the phrase and the final key
inline constexpr double holdSeconds = 0.35;
inline constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

inline Playing randomPlaying (juce::int64 seed, int patchIndex)
{
    juce::Random random (seed * 1000003 + patchIndex);
    Playing playing;
    playing.sampleRate = sampleRates[patchIndex % 3];

    VestrelAudioProcessor layout; // only for its parameter list
    playing.patch = randomPatch (layout, random);
    const auto& parameters = layout.getParameters();
    if (auto* learnt = dynamic_cast<juce::RangedAudioParameter*> (parameters[random.nextInt (parameters.size())]))
        playing.learntParameter = learnt->getParameterID();

    const auto samples = [&] (double seconds) { return static_cast<int> (seconds * playing.sampleRate); };
    const int phraseEnd = samples (phraseSeconds);
    playing.holdStart = phraseEnd + samples (releaseSeconds);
    playing.length = playing.holdStart + samples (holdSeconds);

    auto& p = playing.performance;
    std::set<int> held;
    const int learnController = 2 + random.nextInt (118); // 2..119: not the mod wheel, not the all-off messages
    // Keys anywhere, the outer octaves more often than their share.
    const auto key = [&]
    {
        const int pick = random.nextInt (5);
        return pick == 0 ? random.nextInt (12) : pick == 1 ? 116 + random.nextInt (12) : random.nextInt (128);
    };
    const auto sevenBits = [&] { return juce::roundToInt (travel (random) * 127.0f); };

    // Events a few tens of milliseconds apart, sometimes several on one sample.
    for (int at = 0; at < phraseEnd;)
    {
        const int kind = random.nextInt (100);
        if (kind < 33 || held.empty())
        {
            const int k = key();
            p.noteOn (at, k, 1 + random.nextInt (127));
            held.insert (k);
        }
        else if (kind < 55)
        {
            auto it = held.begin();
            std::advance (it, random.nextInt (static_cast<int> (held.size())));
            if (random.nextInt (4) == 0)
                p.at (at, juce::MidiMessage::noteOn (1, *it, static_cast<juce::uint8> (0))); // note-on at velocity 0
            else
                p.noteOff (at, *it);
            held.erase (it);
        }
        else if (kind < 65)
        {
            playing.pitchWheel = juce::roundToInt (travel (random) * 16383.0f);
            p.at (at, juce::MidiMessage::pitchWheel (1, playing.pitchWheel));
        }
        else if (kind < 75)
        {
            playing.modWheel = sevenBits();
            p.modWheel (at, playing.modWheel);
        }
        else if (kind < 83)
        {
            playing.pressure = sevenBits();
            p.at (at, juce::MidiMessage::channelPressureChange (1, playing.pressure));
        }
        else if (kind < 95)
        {
            const int controller = random.nextInt (4) == 0 ? 2 + random.nextInt (118) : learnController;
            p.at (at, juce::MidiMessage::controllerEvent (1, controller, sevenBits()));
        }
        else if (kind < 97)
        {
            p.at (at, random.nextBool() ? juce::MidiMessage::allNotesOff (1) : juce::MidiMessage::allSoundOff (1));
            held.clear();
        }
        else
        {
            // Messages the instrument ignores.
            p.at (at, random.nextBool() ? juce::MidiMessage::aftertouchChange (1, key(), sevenBits())
                                        : juce::MidiMessage::programChange (1, sevenBits()));
        }

        if (random.nextInt (5) != 0)
            at += 1 + random.nextInt (samples (0.05));
    }

    // The final key: either played over the keys still held (a legato step when
    // legato is on) and the others released just after, or played once they are
    // all released.
    playing.finalKey = key();
    playing.finalVelocity = 1 + random.nextInt (127);
    held.erase (playing.finalKey);
    if (random.nextBool())
    {
        p.noteOn (playing.holdStart, playing.finalKey, playing.finalVelocity);
        const int release = playing.holdStart + random.nextInt (samples (0.02));
        for (const int k : held)
            p.noteOff (release, k);
    }
    else
    {
        const int release = phraseEnd + random.nextInt (playing.holdStart - phraseEnd);
        for (const int k : held)
            p.noteOff (release, k);
        p.noteOn (playing.holdStart, playing.finalKey, playing.finalVelocity);
    }

    playing.blockSeed = static_cast<uint32_t> (random.nextInt());
    return playing;
}

// Plays a playing through a processor just made for its rate, the host cutting
// random blocks.
inline enginetest::Stereo play (enginetest::Synth& synth, const Playing& playing)
{
    applyPatch (synth, playing.patch);
    if (playing.learntParameter.isNotEmpty())
        synth.processor.beginMidiLearn (playing.learntParameter);

    juce::Random blocks (static_cast<juce::int64> (playing.blockSeed));
    return synth.render (playing.performance, playing.length, [&] { return 1 + blocks.nextInt (512); });
}
} // namespace randomplaying
