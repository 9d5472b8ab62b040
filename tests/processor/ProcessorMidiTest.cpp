/*
 * Checks how a processor template, built over a recording engine, turns MIDI and host input into
 * engine calls. Each test runs blocks through processBlock using the fixture's play helpers. It
 * then compares the engine's recorded calls with expected sequences: render spans, note-on and
 * note-off with their legato flag, pitch bend, mod wheel, aftertouch and tempo. The fixture
 * prepares at 48 kHz with 64-sample blocks and clears the record after prepare and before each
 * block, so a returned vector holds only that block's calls. Later tests cover bypass, reset
 * requests, re-preparing, bus layouts, identity and the smoothed CPU-load figure.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorWithEngineImpl.h"
#include "support/RecordingEngine.h"

// An explicit instantiation definition compiles every member of the template for RecordingEngine,
// so members no test calls must still build against the recording engine.
template class vestrel::ProcessorWithEngine<RecordingEngine>;

namespace
{
using Type = RecordingEngine::Type;
using Call = RecordingEngine::Call;

// Returns no editor and makes the protected held-key count and reset flag public, so tests can
// read the one and set the other.
class TestProcessor final : public vestrel::ProcessorWithEngine<RecordingEngine>
{
public:
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    using ProcessorWithEngine::numHeldNotes;
    using ProcessorWithEngine::resetRequested;
};

class ProcessorMidi : public ::testing::Test
{
protected:
    // The rate and block size are set before prepareToPlay so the processor's own getSampleRate
    // and getBlockSize agree with what prepare receives. The prepare call is then dropped from the
    // record so the first play starts empty.
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.engine.calls.clear();
    }

    // Runs one block and returns the calls the engine saw during it.
    std::vector<Call> play (juce::MidiBuffer midi, int numSamples = blockSize)
    {
        processor.engine.calls.clear();
        // Because setSize neither keeps nor clears the content here, samples can be left stale or
        // uninitialised. The sample check in the first test therefore passes only if rendering
        // writes every sample.
        buffer.setSize (2, numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        return processor.engine.calls;
    }

    // Builds the buffer from (message, sample position) pairs exactly as given, including
    // positions before or past the block, so the processor's edge handling is what gets tested.
    std::vector<Call> play (std::initializer_list<std::pair<juce::MidiMessage, int>> events, int numSamples = blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : events)
            midi.addEvent (message, position);
        return play (midi, numSamples);
    }

    // Stores straight into the parameter's raw atomic value, so the processor sees it on its next
    // read of that parameter without any host notification.
    void setParameter (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); }

    static Call render (int start, int count) { return { Type::render, start, count }; }
    // Velocity is scaled to 0..1 by dividing by 127: 127 gives 1.0, 100 about 0.787, 50 about
    // 0.394.
    static Call noteOn (int key, int velocity, bool legato) { return { Type::noteOn, key, 0, velocity / 127.0f, legato }; }
    static Call noteOff() { return { Type::noteOff }; }

    static juce::MidiMessage on (int key, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, key, static_cast<juce::uint8> (velocity));
    }
    static juce::MidiMessage off (int key, int channel = 1) { return juce::MidiMessage::noteOff (channel, key); }
    static juce::MidiMessage cc (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }

    // A 64-sample block lets event positions such as 10, 20 or 30 split it into spans that are
    // easy to check.
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 64;

    TestProcessor processor;
    juce::AudioBuffer<float> buffer;
};

// Events at 10 and 20 split the 64-sample block into three renders of 10, 10 and 44 samples, which
// add up to 64, with each event handled between the renders on either side of it. Every sample of
// both channels reading 1.0 afterwards shows that no span was skipped.
TEST_F (ProcessorMidi, RendersBetweenEventsCoveringEverySampleOnce)
{
    const auto calls = play ({ { on (60, 127), 10 }, { off (60), 20 } });

    EXPECT_EQ (calls, (std::vector<Call> { render (0, 10), noteOn (60, 127, false), render (10, 10), noteOff(),
                                           render (20, 44) }));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), 1.0f) << "sample " << i;
}

// The note at -5 is handled before the first render, as if at sample 0. The note-off at 200 lies
// past the 64-sample block and is handled after the last render. Releasing 62 while 60 is still
// held returns to 60 as a legato note-on at velocity 100, with no note-off.
TEST_F (ProcessorMidi, EventsOutsideTheBlockAreHandledAtItsEdges)
{
    const auto calls = play ({ { on (60), -5 }, { on (62), 30 }, { off (62), 200 } });

    EXPECT_EQ (calls, (std::vector<Call> { noteOn (60, 100, false), render (0, 30), noteOn (62, 100, false),
                                           render (30, 34), noteOn (60, 100, true) }));
}

TEST_F (ProcessorMidi, ABlockWithoutEventsRendersOnce)
{
    // With no events the whole block is one render of 64 samples.
    EXPECT_EQ (play (juce::MidiBuffer {}), (std::vector<Call> { render (0, blockSize) }));
}

TEST_F (ProcessorMidi, ReleasingTheNewestKeyReturnsToTheOlderOneWithItsVelocity)
{
    // Key 60 at velocity 50 is pressed, then 64 on top of it, so the last note is 64.
    play ({ { on (60, 50), 0 }, { on (64, 90), 1 } });
    EXPECT_EQ (processor.getLastNote(), 64);

    auto calls = play ({ { off (64), 0 } });
    EXPECT_EQ (calls.front(), noteOn (60, 50, true)) << "returning to a held key never retriggers";
    EXPECT_EQ (processor.getLastNote(), 60);

    // Releasing a key that isn't on top leaves the engine alone.
    play ({ { on (64, 90), 0 } });
    // 60 lies under 64 in the held stack, so releasing it only takes it out of the stack.
    calls = play ({ { off (60), 0 } });
    EXPECT_TRUE (processor.engine.callsOfType (Type::noteOn).empty());
    EXPECT_TRUE (processor.engine.callsOfType (Type::noteOff).empty());
    EXPECT_EQ (processor.getLastNote(), 64);

    // Releasing the only held key sends one note-off and clears the last note to -1.
    play ({ { off (64), 0 } });
    EXPECT_EQ (processor.engine.callsOfType (Type::noteOff).size(), 1u);
    EXPECT_EQ (processor.getLastNote(), -1);
}

TEST_F (ProcessorMidi, LegatoFlagFollowsTheSwitchAndHeldKeys)
{
    // The expected legato flag is the switch AND "some key was held at this note-on". A key
    // pressed again while still held counts as held.
    struct Case { bool legatoSwitch; bool otherKeyHeld; bool repeatSameKey; bool expectedLegato; };
    const Case cases[] = {
        { false, true, false, false }, // another key held, switch off: retrigger
        { true, true, false, true },   // another key held, switch on: legato
        { true, false, false, false }, // nothing held: a fresh note
        { true, false, true, true },   // the same key again while held counts as held
        { false, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "switch " << c.legatoSwitch << " held " << c.otherKeyHeld << " repeat "
                                           << c.repeatSameKey);
        // An All Notes Off at the start of each case clears keys left held by the previous case.
        play ({ { cc (123, 0), 0 } });
        setParameter ("legato", c.legatoSwitch ? 1.0f : 0.0f);

        if (c.otherKeyHeld)
            play ({ { on (48), 0 } });
        if (c.repeatSameKey)
            play ({ { on (60), 0 } });

        // play clears the record first, so only this block's calls remain and exactly one note-on
        // is expected.
        play ({ { on (60, 80), 0 } });
        const auto ons = processor.engine.callsOfType (Type::noteOn);
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0], noteOn (60, 80, c.expectedLegato));
    }
}

TEST_F (ProcessorMidi, ARepeatedKeyMovesToTheTopInsteadOfStackingTwice)
{
    // Pressing 60 again moves it to the top rather than adding a second entry, so the stack is 64
    // under 60 and the count is 2. Releasing 60 then returns to 64 at its own velocity, 100.
    play ({ { on (60, 40), 0 }, { on (64), 0 }, { on (60, 70), 0 } });
    EXPECT_EQ (processor.numHeldNotes, 2);

    const auto calls = play ({ { off (60), 0 } });
    EXPECT_EQ (calls.front(), noteOn (64, 100, true));
    EXPECT_EQ (processor.numHeldNotes, 1);
}

TEST_F (ProcessorMidi, AllNotesOffAndAllSoundOffReleaseOnAnyChannel)
{
    // Controllers 123 and 120, sent on channel 16 at sample 5, release every held key with a
    // single note-off at that sample and empty the stack.
    for (const int controller : { 123, 120 })
    {
        play ({ { on (60), 0 }, { on (64), 0 } });
        const auto calls = play ({ { cc (controller, 0, 16), 5 } });

        EXPECT_EQ (calls, (std::vector<Call> { render (0, 5), noteOff(), render (5, blockSize - 5) }));
        EXPECT_EQ (processor.numHeldNotes, 0);
        EXPECT_EQ (processor.getLastNote(), -1);
    }
}

TEST_F (ProcessorMidi, KeysAboveTheMidiRangeAndOtherMessagesAreIgnored)
{
    // Raw bytes are added straight to the buffer. Together with polyphonic aftertouch, a program
    // change and a clock, none of these messages may reach the engine: the block is one render and
    // the channel aftertouch value stays 0.
    juce::MidiBuffer midi;
    const juce::uint8 badNoteOn[] = { 0x90, 0x85, 0x40 };
    const juce::uint8 badNoteOff[] = { 0x80, 0xff, 0x00 };
    midi.addEvent (badNoteOn, 3, 0);
    midi.addEvent (badNoteOff, 3, 0);
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 100), 0);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    midi.addEvent (juce::MidiMessage::midiClock(), 0);

    EXPECT_EQ (play (midi), (std::vector<Call> { render (0, blockSize) }));
    EXPECT_EQ (processor.engine.aftertouch.load(), 0.0f);
}

TEST_F (ProcessorMidi, PitchWheelCoversTwoSemitonesEachWay)
{
    // The 14-bit wheel is centred on 8192 and maps to (value - 8192) / 8192 × 2 semitones: 0 gives
    // -2, 4096 gives -1, and 16383 gives just under +2. Channel 3 shows the channel is not
    // filtered.
    const std::pair<int, float> cases[] = { { 0, -2.0f }, { 8192, 0.0f }, { 16383, 8191.0f / 8192.0f * 2.0f },
                                            { 4096, -1.0f } };
    for (const auto& [value, semitones] : cases)
    {
        play ({ { juce::MidiMessage::pitchWheel (3, value), 0 } });
        EXPECT_FLOAT_EQ (processor.engine.pitchBend, semitones) << value;
    }
}

TEST_F (ProcessorMidi, PitchWheelTakesEffectAtItsSample)
{
    play ({ { on (60), 0 } });
    // With a key held, a full-up wheel at sample 32 splits the block into two renders. The first
    // still has bend 0, the second close to +2.
    const auto calls = play ({ { juce::MidiMessage::pitchWheel (1, 16383), 32 } });

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].pitchBend, 0.0f);
    EXPECT_GT (calls[1].pitchBend, 1.99f);
}

TEST_F (ProcessorMidi, ModWheelAndChannelPressureReachTheEngine)
{
    // Mod wheel is CC 1's value / 127, and channel pressure is its value / 127: 64 gives about
    // 0.504, 127 gives 1.0.
    play ({ { cc (1, 127), 0 }, { juce::MidiMessage::channelPressureChange (2, 64), 0 } });
    EXPECT_EQ (processor.engine.modWheel.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.engine.aftertouch.load(), 64.0f / 127.0f);

    play ({ { cc (1, 0), 0 }, { juce::MidiMessage::channelPressureChange (2, 127), 0 } });
    EXPECT_EQ (processor.engine.modWheel.load(), 0.0f);
    EXPECT_EQ (processor.engine.aftertouch.load(), 1.0f);

    // Other controllers don't touch the mod wheel.
    play ({ { cc (2, 100), 0 } });
    EXPECT_EQ (processor.engine.modWheel.load(), 0.0f);
}

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    // Returns an empty Optional when reportsPosition is off, like a host with no position. A bpm
    // of 0 gives a position without a tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }

    bool reportsPosition = true;
    double bpm = 0.0;
};

TEST_F (ProcessorMidi, TempoComesFromTheHostWhenItHasOneElseFromTheParameter)
{
    FixedPlayHead head;

    // Without a usable host tempo the parameter is used, clamped to 40..240 (10 becomes 40, 500
    // becomes 240). A host tempo is taken as it is, even 300 or 20.
    struct Case { bool withHead; bool reports; double hostBpm; float parameter; float expected; };
    const Case cases[] = {
        { false, false, 0.0, 240.0f, 240.0f },
        { false, false, 0.0, 10.0f, 40.0f },   // clamped to 40..240
        { false, false, 0.0, 500.0f, 240.0f },
        { true, false, 0.0, 90.0f, 90.0f },    // a play head without a position
        { true, true, 0.0, 90.0f, 90.0f },     // a position without a tempo
        { true, true, 300.0, 90.0f, 300.0f },  // the host's tempo, unclamped
        { true, true, 20.0, 90.0f, 20.0f },
    };

    for (const auto& c : cases)
    {
        head.reportsPosition = c.reports;
        head.bpm = c.hostBpm;
        processor.setPlayHead (c.withHead ? &head : nullptr);
        setParameter ("lfoSyncBpm", c.parameter);

        const auto calls = play (juce::MidiBuffer {});
        EXPECT_FLOAT_EQ (calls.front().hostBpm, c.expected) << c.hostBpm << " / " << c.parameter;
    }
    // The play head is a local object, so it is detached before it goes out of scope.
    processor.setPlayHead (nullptr);
}

// While the host's bypass is on, blocks are silent and the voice isn't rendered,
// but keys pressed and let go meanwhile are taken: the held keys stay what the
// player holds, and a key let go during the bypass doesn't sound on after it.
TEST_F (ProcessorMidi, ABypassedBlockIsSilentAndStillTakesItsKeys)
{
    // Key 60 is held before the bypassed block.
    play ({ { on (60, 50), 0 } });

    // Filling with 0.5 means the zero magnitude checked below shows the bypass wrote silence
    // rather than leaving the buffer untouched.
    buffer.setSize (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (on (64, 90), 5);
    midi.addEvent (off (64), 10);
    midi.addEvent (off (60), 20);
    processor.engine.calls.clear();
    processor.processBlockBypassed (buffer, midi);

    // No render appears. Pressing 64 is a note-on; releasing 64 returns to the still-held 60 at
    // its velocity, 50; releasing 60 ends with a note-off.
    EXPECT_EQ (processor.engine.calls, (std::vector<Call> { noteOn (64, 90, false), noteOn (60, 50, true), noteOff() }));
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (processor.numHeldNotes, 0);
    EXPECT_EQ (processor.getLastNote(), -1);

    // With nothing held after the bypass, 62 is a fresh, non-legato note, split at sample 3 like
    // any other block.
    EXPECT_EQ (play ({ { on (62), 3 } }), (std::vector<Call> { render (0, 3), noteOn (62, 100, false), render (3, 61) }))
        << "played again from the first block after the bypass";
}

TEST_F (ProcessorMidi, AResetRequestReleasesTheVoiceBeforeTheBlocksOwnEvents)
{
    play ({ { on (60), 0 }, { on (62), 0 } });
    // Sets the flag the processor is expected to act on and clear in its next block.
    processor.resetRequested = true;

    const auto calls = play ({ { on (67), 8 } });
    // The reset sends its note-off before the first render, ahead of the block's own note-on. A
    // held count of 1 (only 67) shows the earlier keys 60 and 62 were dropped.
    EXPECT_EQ (calls, (std::vector<Call> { noteOff(), render (0, 8), noteOn (67, 100, false), render (8, 56) }));
    EXPECT_EQ (processor.numHeldNotes, 1);
    EXPECT_FALSE (processor.resetRequested.load());
}

TEST_F (ProcessorMidi, PrepareDropsHeldKeysQuietlyAndReportsTheEngineLatency)
{
    play ({ { on (60), 0 } });
    processor.engine.latency = 7;
    processor.engine.calls.clear();
    // Re-preparing at a new block size of 256 records one prepare call and no note-off, yet
    // empties the held keys and reports the engine's latency of 7 samples.
    processor.prepareToPlay (sampleRate, 256);

    EXPECT_EQ (processor.engine.calls, (std::vector<Call> { { Type::prepare, 256 } }));
    EXPECT_EQ (processor.getLatencySamples(), 7);
    EXPECT_EQ (processor.numHeldNotes, 0);
    EXPECT_EQ (processor.getLastNote(), -1);
}

TEST (ProcessorBuses, MonoAndStereoOutputsOnly)
{
    // Expects no inputs and one output bus named Out with two channels. layoutWith builds a layout
    // holding just one output bus, and only mono or stereo is accepted.
    VestrelAudioProcessor processor;

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Out");

    const auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));
}

TEST (ProcessorIdentity, NameAndSingleNamedProgram)
{
    VestrelAudioProcessor processor;
    // Checks the fixed identity answers: one program named Default, MIDI in but not out, an
    // editor, and no tail.
    EXPECT_EQ (processor.getName(), "Vestrel");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

// The load figure is wall-clock time, so these tests bound it from both sides:
// never below the time the engine is known to spend, never above the time the
// whole call took as seen from outside.
TEST (ProcessorCpuLoad, MovesTowardsTheBlocksLoadByItsLengthInSeconds)
{
    // The smoothing factor the cases expect is the block length in seconds, kept within
    // 0.005..0.5. 500 samples at 1000 Hz gives 0.5; 2000 samples gives 2, capped at 0.5; 1 sample
    // at 48 kHz is raised to 0.005; 100 samples gives 0.1. Starting from 0, one block moves the
    // figure to smoothing × that block's load.
    struct Case { double sampleRate; int blockSize; double smoothing; };
    const Case cases[] = {
        { 1000.0, 500, 0.5 },    // half a second: half-way
        { 1000.0, 2000, 0.5 },   // longer blocks are capped at half-way
        { 48000.0, 1, 0.005 },   // very short blocks move at least 0.005 of the way
        { 1000.0, 100, 0.1 },
    };

    for (const auto& c : cases)
    {
        TestProcessor processor;
        processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
        processor.prepareToPlay (c.sampleRate, c.blockSize);
        processor.engine.renderCost = std::chrono::milliseconds (20);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        const auto before = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto outside = std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();

        const double blockSeconds = c.blockSize / c.sampleRate;
        // The engine spends at least 20 ms, so the load can't be lower than this. For example, 100
        // samples at 1000 Hz: 0.020 / 0.1 × 100 × 0.1 = 2 percent. The upper bound uses the time
        // measured around the whole call, and the 0.999 and 1.001 factors allow for rounding.
        const double lowest = 0.020 / blockSeconds * 100.0 * c.smoothing;
        const double highest = outside / blockSeconds * 100.0 * c.smoothing;
        EXPECT_GE (processor.getCpuLoadPercent(), lowest * 0.999) << c.blockSize;
        EXPECT_LE (processor.getCpuLoadPercent(), highest * 1.001) << c.blockSize;
    }
}

TEST (ProcessorCpuLoad, StaysPutWithoutASampleRateOrSamples)
{
    // With a sample rate of 0, and then with a block of zero samples, one block leaves the load
    // figure at 0 even though the engine spends 2 ms.
    TestProcessor processor; // never prepared: sample rate 0
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.engine.renderCost = std::chrono::milliseconds (2);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getCpuLoadPercent(), 0.0f);

    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.getCpuLoadPercent(), 0.0f);
}
} // namespace
