#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

// Loading a VST3 bundle and playing MIDI through it, the way a host does. Used by
// the render tool and the end-to-end tests. Call from the message thread with a
// juce::ScopedJuceInitialiser_GUI alive.
namespace vestrel::host
{
// The bundle this build produced.
juce::File builtBundle();

struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    explicit operator bool() const noexcept { return instance != nullptr; }
};

LoadedPlugin loadVst3 (const juce::File& bundle, double sampleRate, int blockSize);

// Renders `totalSamples` of stereo output. MIDI timestamps are in samples from the
// start. `nextBlockSize` picks each block's length (called once per block); when
// empty, every block is `maximumBlockSize` long. The plug-in is prepared with
// `maximumBlockSize` first.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& midi,
                                 double sampleRate, int totalSamples, int maximumBlockSize,
                                 const std::function<int()>& nextBlockSize = {});

// The plug-in's parameters that a host offers for automation, without the
// wrapper's own bypass: exactly the processor's parameters, in host order.
juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& plugin);

// A host keeps a VST3 plug-in's state as its own record holding the component's
// stream (base64): the plug-in's chunk followed by the wrapper's private block.
juce::MemoryBlock componentStream (const juce::MemoryBlock& hostState);
juce::MemoryBlock withComponentStream (const juce::MemoryBlock& hostState, const juce::MemoryBlock& stream);

// Restores `state` (a "PARAMS" tree, such as a preset file) into the plug-in the
// way a host restores a project that holds it. True when the plug-in took it; false
// when its current state can't be read back, or when it refused the state (another
// program's file, or anything else it doesn't load), which a host isn't told: the
// plug-in then keeps the sound it had. The state arrives with a preset record of its
// own, which the plug-in keeps only when it takes the state: that is how it is seen.
bool restoreStateXml (juce::AudioPluginInstance& plugin, const juce::XmlElement& state);

// The audio as the bytes of a WAV file; empty when they can't be made.
juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth = 24);

// A plain top-level window holding the host's view of the plug-in's editor, as a
// host shows it. Hiding it (setVisible (false)) is what many hosts do when the user
// closes the plug-in's window: the editor lives on, unmapped.
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& view, int styleFlags = 0);
    ~HostWindow() override;

    // Shows or hides the window as a host's toolkit does: the X server hears of it
    // at once (the framework leaves the request in its buffer until something else
    // goes out).
    void setShown (bool shown);

    void paint (juce::Graphics& g) override;
};

// Plays the plug-in in real time on a thread of its own, block after block, as a
// host's audio thread does, holding one note while asked to. Prepares the plug-in
// when it starts and releases it when it stops.
class RealTimePlayer : private juce::Thread
{
public:
    RealTimePlayer (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);
    ~RealTimePlayer() override;

    // Holds `note` from the next block on, until released.
    void holdNote (int note);
    void releaseNote();

    // The kernel's id of the playing thread (0 until it runs), for reading its CPU
    // time apart from the rest of the process.
    int getKernelThreadId() const noexcept { return kernelThreadId.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    std::atomic<int> wantedNote { -1 };
    std::atomic<int> kernelThreadId { 0 };
};
} // namespace vestrel::host
