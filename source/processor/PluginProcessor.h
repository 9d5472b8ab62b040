#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/SynthEngine.h"
#include "processor/ScopeRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vestrel
{
// The longest preset name the processor keeps, in characters: far more than a title
// shows, and short enough that the host's state and a preset file stay small
// whatever characters the name holds.
constexpr int maximumPresetNameLength = 128;

// The longest preset source kept, in characters: a prefix and the longest path any
// desktop system accepts. A longer one can't name a file, and is not kept.
constexpr int maximumPresetSourceLength = 32767 + 8;

// The longest block a host may send past the size it prepared for that still plays
// in full: 64 Ki samples a channel, over a second at 48 kHz. The room for it is
// reserved when the processor is prepared but left untouched, so it costs no memory
// until such a block comes: only an instance whose host breaks its contract pays
// for it. That block pays on the audio thread, though: the system maps the room's
// pages as they are first written, so a long block that reaches further into the
// room than any before it takes a page fault for each 4 KiB page it writes first
// (up to 64 a channel), inside that block's time. Writing the room when preparing
// would move those faults to the message thread, at the cost of 256 KiB a channel in
// every instance.
constexpr int longBlockRoomSamples = 65536;

// Controllers 120 to 127 are the channel-mode messages (All Sound Off, Reset All
// Controllers, Local Control, All Notes Off, the omni and mono/poly modes).
constexpr int firstChannelModeController = 120;

constexpr bool isChannelModeController (int controller) noexcept
{
    return controller >= firstChannelModeController && controller <= 127;
}

// A preset name as the processor keeps it: control characters (the invisible ones
// that steer the direction of text among them) and code points that XML can't carry
// (surrogates, U+FFFE, U+FFFF) removed, then cut to
// `maximumPresetNameLength` characters. Nothing is trimmed.
juce::String cleanPresetName (const juce::String& name);

// Everything of the processor that doesn't depend on the engine type: the
// parameter tree, MIDI learn, scope capture, state and the current-preset record.
class ProcessorBase : public juce::AudioProcessor
{
public:
    ProcessorBase();
    ~ProcessorBase() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==========================================================================
    const juce::String getName() const override { return "Vestrel"; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }

    // A single program; it carries a name because hosts (and the VST3 conformance
    // suite) expect every published program to have one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // The host chunk: the parameter tree with the MIDI-learn map and the preset
    // record, as one line of XML in JUCE's XML-in-binary wrapper.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    float getCpuLoadPercent() const noexcept { return cpuLoadPercent.load (std::memory_order_relaxed); }

    // The tempo the last audio block ran a synced LFO at: the host's when it
    // reported one, else lfoSyncBpm (clamped to 40..240); 0 before the first block.
    // Any thread, without a lock.
    float getLastTempo() const noexcept { return lastTempo.load (std::memory_order_relaxed); }

    // Samples of the output the voice scope hasn't seen yet: all of them in order, or only
    // the newest frame's worth (see ScopeRing::read and ScopeRing::readNewest).
    int readScopeSamples (float* destination) noexcept { return scopeRing.read (destination); }
    int readNewestScopeSamples (float* destination) noexcept { return scopeRing.readNewest (destination); }

    //==========================================================================
    // MIDI learn. A parameter index is a position in `parameterList` (host order).

    // Position of the parameter with this ID, -1 when there is none.
    int indexOfParameter (const juce::String& parameterID) const noexcept;
    bool isLearningParameter (const juce::String& parameterID) const noexcept;
    // The next controller message binds its controller to this parameter; replaces a
    // learn pending for another one. An unknown ID arms nothing.
    void beginMidiLearn (const juce::String& parameterID) noexcept;
    void cancelMidiLearn() noexcept;
    // Moves a parameter to a controller position (0..1) the way a learnt controller
    // does: the engine hears it at once; the parameter's listeners (the host's
    // wrapper among them) hear it at the end of the block, from announceLearntMoves.
    // Audio thread.
    void applyLearnedController (int parameterIndex, float normalisedValue) noexcept;

    //==========================================================================
    // State and presets.

    // The parameter tree alone ("PARAMS" with its "PARAM" children), as preset files
    // hold it.
    std::unique_ptr<juce::XmlElement> copyStateXml();
    // Loads parameter values from a preset's tree. Parameters it doesn't list keep
    // their values; MIDI-learn bindings, the preset name and source stay; the preset
    // is clean afterwards. Only the tree the processor itself writes is taken: the
    // root "PARAMS" with at least one "PARAM" child naming a parameter, nested no
    // deeper than any state. Anything else changes nothing and gives false.
    bool loadStateXml (const juce::XmlElement& xml);
    // Replaces "value"s that read as infinite or not a number with the parameter's
    // default, so a damaged file can't put a NaN into the voice.
    void repairNonFiniteValues (juce::ValueTree& tree) const;

    // Starts a new step of the parameter tree's undo history: each edit the user
    // makes is a step of its own. A host's save or load writes into the same history
    // on a thread of its own, so the step waits for one under way. Message thread.
    void beginUndoStep();

    juce::String getPresetName() const;
    juce::String getPresetSource() const;
    // Names go through cleanPresetName; a source longer than
    // `maximumPresetSourceLength` is kept as none.
    void setPresetName (const juce::String& name);
    // Records the preset just loaded or saved; it is clean from here on.
    void setPresetInfo (const juce::String& name, const juce::String& source);
    bool isPresetDirty() const noexcept { return currentPresetDirty.load (std::memory_order_acquire); }
    // The sound no longer is the recorded preset's (an audition replaced it), though
    // no parameter was edited.
    void markPresetDirty() noexcept { currentPresetDirty.store (true, std::memory_order_release); }

    // Marks the preset edited whenever a parameter changes outside a load.
    struct DirtyTracker final : public juce::AudioProcessorValueTreeState::Listener
    {
        explicit DirtyTracker (ProcessorBase& owner) noexcept : processor (owner) {}
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        ProcessorBase& processor;
    };

private:
    juce::UndoManager undoManager;

public:
    juce::AudioProcessorValueTreeState apvts;

protected:
    // The learn and apply path for one controller message, on the audio thread.
    void handleLearnableController (int controller, int value) noexcept;

    // Tells each parameter a learnt controller moved since the last call its
    // listeners, once, with the value it ended on. Once a block, at its end, on the
    // audio thread: the host's wrapper hands the moves to the host with the block's
    // output parameter changes, and a dense controller stream costs the listeners'
    // locks once per moved parameter rather than once per message.
    void announceLearntMoves() noexcept;

    // Copies the finished block, mixed to mono, into the scope ring (audio thread).
    void captureScope (const juce::AudioBuffer<float>& buffer) noexcept;
    void resetScope() noexcept;

    // Moves the smoothed load figure towards the time this block took.
    void updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept;

    // A block longer than the host prepared for. The framework's VST3 wrapper hands
    // the processor a buffer of its own, sized for the prepared block, that claims
    // the length the host sent, and afterwards copies the host's output out of that
    // same buffer. Such a block is rendered into a room of the processor's own
    // instead, at which the wrapper's buffer is then pointed. Message thread, from
    // prepareToPlay; may allocate, but leaves the room unwritten (see
    // longBlockRoomSamples for what that costs the first long block).
    void prepareLongBlockRoom();
    // Makes `buffer` safe to write in full, and true. A block longer than even the
    // room can't be played: `buffer` then holds only the samples of the prepared size,
    // to be left silent, and false. Audio thread; allocates nothing.
    bool makeRoomForBlock (juce::AudioBuffer<float>& buffer) noexcept;

    float readTempo() const noexcept;

    std::vector<juce::RangedAudioParameter*> parameterList;
    std::vector<std::atomic<float>*> rawParameterValues;
    std::atomic<float>* lfoSyncBpmValue = nullptr;
    std::atomic<float>* legatoValue = nullptr;

    // Controller number -> parameter index, -1 for none.
    static constexpr int numControllers = 128;
    std::array<std::atomic<int32_t>, numControllers> midiLearnMap;
    // The parameter waiting for the next controller, -1 when no learn is pending.
    std::atomic<int32_t> pendingLearnIndex { -1 };

    // A parameter a learnt controller moved and whose listeners haven't heard it
    // yet, with the engine's value from before the first such move.
    struct LearntMove
    {
        std::atomic<bool> pending { false };
        std::atomic<float> plainBefore { 0.0f };
    };
    // One per parameter in `parameterList`, made with it: never resized.
    std::unique_ptr<LearntMove[]> learntMoves;

    std::atomic<float> cpuLoadPercent { 0.0f };
    std::atomic<float> lastTempo { 0.0f };

    ScopeRing scopeRing;
    juce::AudioBuffer<float> longBlockRoom; // only under the VST3 wrapper

    // Guards the two preset strings only; never taken on the audio thread.
    juce::CriticalSection presetLock;
    juce::String currentPresetName;
    juce::String currentPresetSource; // "factory:..." or "user:..."
    std::atomic<bool> currentPresetDirty { false };
    std::atomic<int32_t> activeViewIndex { 0 }; // kept for the editor in the host chunk
    std::atomic<bool> loadingState { false };   // a loaded tree is replacing the parameters
    std::atomic<bool> resetRequested { false }; // set by a host load, taken by the next block
    DirtyTracker dirtyTracker { *this };

    // Held by every load and save of the state, start to finish, and by the start of
    // each undo step: a host may load or save on a thread of its own while the editor
    // loads a preset or the user edits, and without it one load could end another's
    // pause of the dirty tracking, a save could take the parameters of one load with
    // the bindings of another, or a save's copy of the parameters could record into
    // the undo history while an edit starts a new step of it. Never taken on the
    // audio thread.
    juce::CriticalSection stateLock;

private:
    bool isValidParameterIndex (int index) const noexcept;
    // Whether a tree (its MIDILEARN and UISTATE taken out) is a parameter tree this
    // processor wrote: root "PARAMS" and a "PARAM" child naming one of its parameters.
    bool isOwnParameterTree (const juce::ValueTree& tree) const;
    // Sets the parameters from a tree of "PARAM" children (MIDILEARN and UISTATE
    // already taken out), with dirty tracking paused. Only the parameters' own
    // entries are taken over into the state. Called under `stateLock`, or while
    // the processor is being built.
    void replaceParameterState (const juce::ValueTree& loaded);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
};

struct HeldNote
{
    int32_t note = 0;
    float velocity = 0.0f; // note-on velocity / 127
};

constexpr int maxHeldNotes = 128;

// The processor's audio side, written against an engine type so that its MIDI
// handling can be tested against an engine that only records what it is told.
template <typename Engine>
class ProcessorWithEngine : public ProcessorBase
{
public:
    // The engine's latency is known before it is prepared: told from the start, it is
    // no change when the host prepares the plug-in, which a wrapper would otherwise
    // report to the host later, from a thread of its own.
    ProcessorWithEngine() : engine (apvts) { setLatencySamples (engine.getLatencySamples()); }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // The processor has no bypass of its own: a wrapper that offers one calls this
    // instead of processBlock while it is on, with the same buffer (longer than
    // prepared, at times). The block is silent; its MIDI is taken as in any block.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    int getLastNote() const noexcept { return lastNote.load (std::memory_order_relaxed); }

    Engine engine;

protected:
    void handleNoteOn (int key, float velocity) noexcept;
    void handleNoteOff (int key) noexcept;
    void removeHeldNote (int key) noexcept;
    void clearHeldNotes() noexcept { numHeldNotes = 0; }
    bool isLegatoEnabled() const noexcept;
    void releaseEverything() noexcept;
    void handleMidiMessage (const juce::uint8* data, int size) noexcept;
    // One block, played or (bypassed) left silent.
    void runBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    std::array<HeldNote, maxHeldNotes> heldNotes {};
    int32_t numHeldNotes = 0;
    std::atomic<int32_t> lastNote { -1 };
};

extern template class ProcessorWithEngine<SynthEngine>;
} // namespace vestrel

class VestrelAudioProcessor final : public vestrel::ProcessorWithEngine<vestrel::SynthEngine>
{
public:
    VestrelAudioProcessor() = default;

    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VestrelAudioProcessor)
};
