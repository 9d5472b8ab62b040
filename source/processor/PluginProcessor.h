#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/SynthEngine.h"

#include <array>
#include <atomic>
#include <vector>

namespace vestrel
{
// Everything of the processor that doesn't depend on the engine type: the
// parameter tree, MIDI learn, scope capture, state and the current-preset record.
class ProcessorBase : public juce::AudioProcessor, public juce::Timer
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

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override {}

    //==========================================================================
    float getCpuLoadPercent() const noexcept { return cpuLoadPercent.load (std::memory_order_relaxed); }

private:
    juce::UndoManager undoManager;

public:
    juce::AudioProcessorValueTreeState apvts;

protected:
    // The learn and apply path for one controller message, on the audio thread.
    void handleLearnableController (int controller, int value) noexcept;

    // Copies the finished block, mixed to mono, into the scope ring (audio thread).
    void captureScope (const juce::AudioBuffer<float>& buffer) noexcept;
    void resetScope() noexcept;

    // Moves the smoothed load figure towards the time this block took.
    void updateCpuLoad (juce::int64 startTicks, int numSamples) noexcept;

    float readTempo() const noexcept;

    std::vector<juce::RangedAudioParameter*> parameterList;
    std::vector<std::atomic<float>*> rawParameterValues;
    std::atomic<float>* lfoSyncBpmValue = nullptr;
    std::atomic<float>* legatoValue = nullptr;

    std::atomic<float> cpuLoadPercent { 0.0f };
    std::atomic<bool> resetRequested { false };

private:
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
    ProcessorWithEngine() : engine (apvts) {}

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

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
