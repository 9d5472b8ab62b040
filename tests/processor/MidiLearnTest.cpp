#include <gtest/gtest.h>

#include "processor/InspectableProcessor.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using vestrel::testing::InspectableProcessor;

class MidiLearn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    void play (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& message : messages)
            midi.addEvent (message, position++);
        buffer.setSize (2, blockSize, false, false, true);
        processor.processBlock (buffer, midi);
    }

    void sendController (int number, int value) { play ({ juce::MidiMessage::controllerEvent (1, number, value) }); }

    void learn (const char* id, int controller, int value = 0)
    {
        processor.beginMidiLearn (id);
        sendController (controller, value);
    }

    int indexOf (const char* id) const { return processor.indexOfParameter (id); }
    int boundTo (int controller) const { return processor.bindings()[static_cast<size_t> (controller)]; }

    static constexpr int blockSize = 64;
    InspectableProcessor processor;
    juce::AudioBuffer<float> buffer;
};

TEST_F (MidiLearn, TheNextControllerBindsAndMovesTheArmedParameterAlongItsSkew)
{
    processor.beginMidiLearn ("filterCutoff");
    EXPECT_TRUE (processor.isLearningParameter ("filterCutoff"));
    EXPECT_FALSE (processor.isLearningParameter ("filterReso"));

    sendController (74, 64);

    EXPECT_EQ (boundTo (74), indexOf ("filterCutoff"));
    EXPECT_FALSE (processor.isLearningParameter ("filterCutoff"));

    // The cutoff range puts its geometric mean (632 Hz) at mid-travel; a linear
    // mapping would give about 10 kHz here.
    const double skew = std::log (0.5) / std::log ((std::sqrt (20.0 * 20000.0) - 20.0) / 19980.0);
    const double expected = 20.0 + 19980.0 * std::pow (64.0 / 127.0, 1.0 / skew);
    EXPECT_NEAR (processor.rawValue ("filterCutoff"), expected, expected * 1.0e-4);
    EXPECT_GT (processor.rawValue ("filterCutoff"), 600.0f);
    EXPECT_LT (processor.rawValue ("filterCutoff"), 700.0f);

    sendController (74, 0);
    EXPECT_EQ (processor.rawValue ("filterCutoff"), 20.0f);
    sendController (74, 127);
    EXPECT_EQ (processor.rawValue ("filterCutoff"), 20000.0f);
}

TEST_F (MidiLearn, ChoicesAndSwitchesLandOnTheirNearestLegalValue)
{
    learn ("octave", 20);
    learn ("legato", 21);
    learn ("filterModel", 22);

    struct Case { int controller; int value; const char* id; float expected; };
    const Case cases[] = {
        { 20, 0, "octave", 0.0f },   { 20, 64, "octave", 2.0f },  { 20, 127, "octave", 4.0f },
        { 20, 31, "octave", 1.0f },  { 20, 33, "octave", 1.0f },  { 21, 64, "legato", 1.0f },
        { 21, 63, "legato", 0.0f },  { 21, 127, "legato", 1.0f }, { 22, 127, "filterModel", 3.0f },
        { 22, 0, "filterModel", 0.0f },
    };

    for (const auto& c : cases)
    {
        sendController (c.controller, c.value);
        EXPECT_EQ (processor.rawValue (c.id), c.expected) << c.id << " at " << c.value;
    }
}

TEST_F (MidiLearn, AControllerDrivesOneParameterAndAParameterManyControllers)
{
    learn ("filterCutoff", 74);
    learn ("filterReso", 74, 127); // rebinding 74 moves it to resonance
    EXPECT_EQ (boundTo (74), indexOf ("filterReso"));
    EXPECT_EQ (processor.rawValue ("filterReso"), 1.0f) << "the completing controller applies its own value";

    const float cutoffBefore = processor.rawValue ("filterCutoff");
    sendController (74, 0);
    EXPECT_EQ (processor.rawValue ("filterCutoff"), cutoffBefore);
    EXPECT_EQ (processor.rawValue ("filterReso"), 0.0f);

    learn ("filterCutoff", 71);
    learn ("filterCutoff", 72);
    sendController (71, 0);
    EXPECT_EQ (processor.rawValue ("filterCutoff"), 20.0f);
    sendController (72, 127);
    EXPECT_EQ (processor.rawValue ("filterCutoff"), 20000.0f);
    EXPECT_EQ (boundTo (74), indexOf ("filterReso"));
}

TEST_F (MidiLearn, TheModWheelControllerCanBeLearntAndStillFeedsTheModWheel)
{
    learn ("filterReso", 1, 127);
    EXPECT_EQ (processor.rawValue ("filterReso"), 1.0f);
    EXPECT_EQ (processor.engine.modWheel.load(), 1.0f);

    sendController (1, 0);
    EXPECT_EQ (processor.rawValue ("filterReso"), 0.0f);
    EXPECT_EQ (processor.engine.modWheel.load(), 0.0f);
}

// Controllers 120 to 127 are channel-mode messages, not controls: a host may send
// Reset All Controllers (121) at every transport stop, and a learnt 121 would put the
// cutoff back to 20 Hz each time.
TEST_F (MidiLearn, ChannelModeControllersAreNeverLearntAndLeaveTheLearnArmed)
{
    const float cutoff = processor.rawValue ("filterCutoff");

    for (int controller = 120; controller <= 127; ++controller)
    {
        SCOPED_TRACE (controller);
        processor.beginMidiLearn ("filterCutoff");
        play ({ juce::MidiMessage::noteOn (1, 60, 1.0f), juce::MidiMessage::controllerEvent (1, controller, 0) });

        EXPECT_TRUE (processor.isLearningParameter ("filterCutoff"));
        EXPECT_EQ (boundTo (controller), -1);
        EXPECT_EQ (processor.rawValue ("filterCutoff"), cutoff);
        if (controller == 120 || controller == 123)
        {
            EXPECT_EQ (processor.getLastNote(), -1) << "all sound off and all notes off still release";
        }

        // A binding an older version learnt moves nothing either.
        processor.midiLearnMap[static_cast<size_t> (controller)] = indexOf ("filterCutoff");
        processor.handleLearnableController (controller, 0);
        sendController (controller, 0);
        EXPECT_EQ (processor.rawValue ("filterCutoff"), cutoff);
        processor.midiLearnMap[static_cast<size_t> (controller)] = -1;
    }

    sendController (5, 127);
    EXPECT_EQ (boundTo (5), indexOf ("filterCutoff"));
    EXPECT_EQ (processor.rawValue ("filterCutoff"), 20000.0f);
}

TEST_F (MidiLearn, ArmingTogglesMovesAndIgnoresUnknownParameters)
{
    // The knob's toggle: a second click cancels.
    processor.beginMidiLearn ("filterReso");
    ASSERT_TRUE (processor.isLearningParameter ("filterReso"));
    processor.cancelMidiLearn();
    EXPECT_FALSE (processor.isLearningParameter ("filterReso"));
    sendController (30, 100);
    EXPECT_EQ (boundTo (30), -1);

    // Arming another parameter moves the pending learn.
    processor.beginMidiLearn ("filterReso");
    processor.beginMidiLearn ("octave");
    EXPECT_FALSE (processor.isLearningParameter ("filterReso"));
    EXPECT_TRUE (processor.isLearningParameter ("octave"));

    // An unknown ID arms nothing, which also drops the learn that was pending.
    processor.beginMidiLearn ("noSuchParameter");
    EXPECT_EQ (processor.pendingLearnIndex.load(), -1);
    EXPECT_FALSE (processor.isLearningParameter ("noSuchParameter"));
    sendController (30, 100);
    EXPECT_EQ (boundTo (30), -1);

    EXPECT_EQ (processor.indexOfParameter ("osc1Wave"), 0);
    EXPECT_EQ (processor.indexOfParameter ("noSuchParameter"), -1);
}

// What a host's wrapper hears through the processor's listeners, and on which thread.
struct HostView final : juce::AudioProcessorListener
{
    HostView() { heard.reserve (64); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        heard.push_back ({ index, newValue, std::this_thread::get_id() });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Heard
    {
        int index;
        float value;
        std::thread::id thread;
    };
    std::vector<Heard> heard;
};

// A learnt move is told to the parameter's listeners, the host's wrapper among them,
// at the end of its block and on the thread that handles the controller: the audio
// thread, where the wrapper hands it to the host with the block's output parameter
// changes. A parameter moved in a block is told once, with the value the block ends
// on; a controller message that leaves the value where it was is no edit.
TEST_F (MidiLearn, ALearntMoveIsToldOnTheAudioThreadOnceABlock)
{
    learn ("filterCutoff", 74, 10);
    learn ("octave", 20, 0);

    auto& cutoff = processor.parameter ("filterCutoff");
    auto& octave = processor.parameter ("octave");
    HostView host;
    processor.addListener (&host);

    std::thread::id audioThread;
    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        for (const int value : { 20, 90, 90, 50 })
            sendController (74, value);
        sendController (20, 127);
        sendController (20, 120); // the same step: octave +2 either way
        play ({ juce::MidiMessage::controllerEvent (1, 74, 30), juce::MidiMessage::controllerEvent (1, 20, 0),
                juce::MidiMessage::controllerEvent (1, 74, 40) });
    });
    audio.join();
    processor.removeListener (&host);

    const auto cutoffAt = [&] (int value) { return cutoff.convertTo0to1 (cutoff.convertFrom0to1 (value / 127.0f)); };
    ASSERT_EQ (host.heard.size(), 6u);
    const std::pair<int, float> expected[] = { { cutoff.getParameterIndex(), cutoffAt (20) },
                                               { cutoff.getParameterIndex(), cutoffAt (90) },
                                               { cutoff.getParameterIndex(), cutoffAt (50) },
                                               { octave.getParameterIndex(), 1.0f },
                                               { cutoff.getParameterIndex(), cutoffAt (40) },
                                               { octave.getParameterIndex(), 0.0f } };
    for (size_t i = 0; i < host.heard.size(); ++i)
    {
        EXPECT_EQ (host.heard[i].index, expected[i].first) << i;
        EXPECT_FLOAT_EQ (host.heard[i].value, expected[i].second) << i;
        EXPECT_EQ (host.heard[i].thread, audioThread) << i;
    }

    EXPECT_FLOAT_EQ (cutoff.getValue(), cutoffAt (40));
    EXPECT_NEAR (processor.rawValue ("filterCutoff"), cutoff.convertFrom0to1 (cutoffAt (40)), 1.0e-3f) << "the engine hears it";
    EXPECT_EQ (processor.rawValue ("octave"), 0.0f);
}

// The engine follows a learnt controller from the message on, so the move sounds
// at its place in the block; the listeners hear of it when the block ends.
TEST_F (MidiLearn, ALearntMoveReachesTheEngineAtOnceAndItsListenersAtTheBlocksEnd)
{
    learn ("filterReso", 21, 0);
    HostView host;
    processor.addListener (&host);

    processor.handleLearnableController (21, 127);
    EXPECT_EQ (processor.rawValue ("filterReso"), 1.0f) << "the engine hears it at once";
    EXPECT_TRUE (host.heard.empty());

    play ({});
    processor.removeListener (&host);
    ASSERT_EQ (host.heard.size(), 1u);
    EXPECT_EQ (host.heard[0].value, 1.0f);
    EXPECT_EQ (processor.rawValue ("filterReso"), 1.0f);
}

// A learnt move is a real edit: the state a host saves carries it and the preset
// counts as edited, as after a move of the knob.
TEST_F (MidiLearn, ALearntMoveIsSavedAndMarksThePresetEdited)
{
    learn ("octave", 20, 0);
    learn ("filterReso", 21, 0);
    processor.copyStateXml(); // the tree is up to date before the moves below
    processor.setPresetInfo ("Bass", "factory:bass");
    ASSERT_FALSE (processor.isPresetDirty());

    sendController (20, 127);
    sendController (21, 127);

    EXPECT_TRUE (processor.isPresetDirty());

    const auto saved = processor.copyStateXml();
    ASSERT_NE (saved, nullptr);
    const auto valueOf = [&] (const char* id)
    {
        for (const auto* child : saved->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child->getDoubleAttribute ("value");
        return -1.0;
    };
    EXPECT_EQ (valueOf ("octave"), 4.0);
    EXPECT_EQ (valueOf ("filterReso"), 1.0);
}

// One thread arms learns (each round arms two parameters back to back, the second
// replacing the first) while another handles a stream of controller 74 messages.
// Whatever the interleaving, the learn left armed must be bound exactly once, and a
// replaced learn at most once, before it.
TEST (MidiLearnConcurrency, ALearnArmedWhileControllersArriveIsBoundExactlyOnce)
{
    InspectableProcessor processor;
    constexpr int controller = 74;
    constexpr int rounds = 20000;
    const int count = static_cast<int> (processor.parameterList.size());
    const auto idOf = [&] (int index) { return processor.parameterList[static_cast<size_t> (index)]->paramID; };

    std::atomic<bool> stop { false };
    std::vector<int> bindings; // every change of controller 74's binding, in order
    bindings.reserve (2 * rounds + 1);

    std::thread audio ([&]
    {
        int last = processor.midiLearnMap[controller].load();
        while (! stop.load (std::memory_order_relaxed))
        {
            processor.handleLearnableController (controller, 64);
            const int now = processor.midiLearnMap[controller].load();
            if (now != last)
                bindings.push_back (last = now);
        }
    });

    juce::Random random (20261212);
    bool allBound = true;

    for (int round = 0; round < rounds && allBound; ++round)
    {
        const int replaced = (2 * round) % count;
        const int kept = (2 * round + 1) % count;

        processor.beginMidiLearn (idOf (replaced));
        for (volatile int spin = random.nextInt (200); spin > 0; spin = spin - 1) {}
        processor.beginMidiLearn (idOf (kept));

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
        while (processor.midiLearnMap[controller].load() != kept || processor.pendingLearnIndex.load() != -1)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                allBound = false;
                ADD_FAILURE() << "round " << round << ": the learn of " << kept << " was lost (binding "
                              << processor.midiLearnMap[controller].load() << ", pending "
                              << processor.pendingLearnIndex.load() << ")";
                break;
            }
            std::this_thread::yield();
        }
    }

    stop = true;
    audio.join();
    ASSERT_TRUE (allBound);

    size_t next = 0;
    int replacedBound = 0;
    for (int round = 0; round < rounds; ++round)
    {
        if (next < bindings.size() && bindings[next] == (2 * round) % count)
        {
            ++next;
            ++replacedBound;
        }
        ASSERT_LT (next, bindings.size()) << "round " << round;
        ASSERT_EQ (bindings[next], (2 * round + 1) % count) << "round " << round;
        ++next;
    }
    EXPECT_EQ (next, bindings.size()) << "a learn was bound more than once";
    std::cout << "replaced learns bound before their replacement: " << replacedBound << " of " << rounds << "\n";
}
} // namespace
