/*
 * Loads the built VST3 through the test host before each test and checks what a host sees: its
 * description as an instrument, its parameter list in host order with bypass apart, sound only
 * when MIDI arrives, and output that doesn't change with the host's block sizes. SetUp gives every
 * test a fresh instance, and phrase() supplies the shared MIDI that the render calls play at the
 * fixed sample rate.
 */
#include <gtest/gtest.h>

#include "host/VestrelHost.h"

namespace
{
constexpr double sampleRate = 48000.0;

juce::MidiMessageSequence phrase()
{
    juce::MidiMessageSequence midi;
    // Velocities come from 60 + key % 50, so 45 plays at 105 and 52 at 62; each note gets its own
    // level.
    const int keys[] = { 45, 52, 57, 60, 64, 57 };
    // Starting at sample 100 leaves the first 100 samples silent, which the playing test checks.
    double time = 100.0;
    for (const int key : keys)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (60 + key % 50)), time);
        midi.addEvent (juce::MidiMessage::noteOff (1, key), time + 7000.0); // overlaps the next note
        // Notes start 6011 samples apart, so the last one starts at 30155 and stops at 37155,
        // inside the 48000-sample renders.
        time += 6011.0;
    }
    midi.sort();
    return midi;
}

class HostedVestrel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
        // An ASSERT failing in SetUp stops the test before its body touches a missing instance.
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
    }

    vestrel::host::LoadedPlugin loaded;
};

TEST_F (HostedVestrel, IsAnInstrumentByKestavorn)
{
    const auto& description = loaded.description;
    EXPECT_EQ (description.name, "Vestrel");
    EXPECT_EQ (description.manufacturerName, "Kestavorn");
    EXPECT_EQ (description.version, "0.2.10");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (loaded.instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (loaded.instance->acceptsMidi());
}

TEST_F (HostedVestrel, ExposesItsParametersInHostOrderBesideBypass)
{
    const auto parameters = vestrel::host::automatableParameters (*loaded.instance);
    ASSERT_EQ (parameters.size(), 82);

    // Spot checks along the order: first, the envelopes' edges, the arrow names, the matrix.
    const std::pair<int, const char*> positions[] = {
        { 1, "osc 1 wave" }, { 3, "osc 1 dcw attack" }, { 9, "osc 1 sync" }, { 17, "osc 2 detune" },
        { 35, "vel\xe2\x86\x92" "drive" }, { 41, "cutoff" }, { 44, "vel\xe2\x86\x92" "filter" },
        { 53, "amp release" }, { 59, "output" }, { 66, "lfo 1 retrig" }, { 67, "mod 1 src" }, { 82, "mod 4 curve" },
    };
    for (const auto& [position, name] : positions)
        EXPECT_EQ (parameters[position - 1]->getName (100), juce::String::fromUTF8 (name)) << position;

    ASSERT_NE (loaded.instance->getBypassParameter(), nullptr);
}

TEST_F (HostedVestrel, PlaysMidiAndIsSilentWithout)
{
    const auto silent = vestrel::host::render (*loaded.instance, {}, sampleRate, 24000, 512);
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);

    const auto audio = vestrel::host::render (*loaded.instance, phrase(), sampleRate, 48000, 512);
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_GT (audio.getRMSLevel (1, 0, audio.getNumSamples()), 0.01f);
    EXPECT_EQ (audio.getMagnitude (0, 0, 100), 0.0f) << "nothing before the first note";
}

TEST_F (HostedVestrel, OutputDoesNotDependOnTheHostsBlockSizes)
{
    const int total = 48000;
    const auto reference = vestrel::host::render (*loaded.instance, phrase(), sampleRate, total, 512);

    // A fixed seed gives the same block sizes on every run, from 1 up to the 4096 maximum passed
    // along with them.
    juce::Random random (20261212);
    const auto varied = vestrel::host::render (*loaded.instance, phrase(), sampleRate, total, 4096,
                                               [&] { return 1 + random.nextInt (4096); });

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (reference.getSample (channel, i), varied.getSample (channel, i))
                << "channel " << channel << " sample " << i;
}
} // namespace
