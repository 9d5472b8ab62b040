// The framework's X11 classes (its connection to the X server) are declared only
// when asked for, before its header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "host/VestrelHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace vestrel::host
{
// The path comes from the VESTREL_VST3_BUNDLE definition given when this is compiled.
juce::File builtBundle()
{
    return juce::File (VESTREL_VST3_BUNDLE);
}

// Takes the first class the VST3 scan finds in the bundle. When there is none, `error` is set and
// no instance is made; otherwise any failure to instantiate is written into `error` by the format.
LoadedPlugin loadVst3 (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        result.error = "no VST3 class found in " + bundle.getFullPathName();
        return result;
    }

    result.description = *descriptions.getFirst();
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);
    return result;
}

// Prepares the plug-in with no inputs and two outputs, renders `totalSamples` in blocks sized by
// `nextBlockSize` (or the maximum when it is empty), and releases it again, so the plug-in comes
// back unprepared.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& midi,
                                 double sampleRate, int totalSamples, int maximumBlockSize,
                                 const std::function<int()>& nextBlockSize)
{
    plugin.setPlayConfigDetails (0, 2, sampleRate, maximumBlockSize);
    plugin.prepareToPlay (sampleRate, maximumBlockSize);

    juce::AudioBuffer<float> output (2, totalSamples);
    output.clear();

    const int channels = juce::jmax (2, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, maximumBlockSize);
    juce::MidiBuffer blockMidi;
    int eventIndex = 0;

    for (int start = 0; start < totalSamples;)
    {
        const int wanted = nextBlockSize ? nextBlockSize() : maximumBlockSize;
        // Each block holds at least one sample and never passes the maximum or the samples left.
        // With a maximum of 512, 1000 samples and 700 asked for each time, the blocks are 512 and
        // then 488.
        const int length = juce::jlimit (1, juce::jmin (maximumBlockSize, totalSamples - start), wanted);

        blockMidi.clear();
        // `eventIndex` carries over between blocks, so the sequence must be sorted by time, in
        // samples. An event at 600, in the block starting at 512, lands at offset 88.
        for (; eventIndex < midi.getNumEvents(); ++eventIndex)
        {
            const auto& message = midi.getEventPointer (eventIndex)->message;
            const auto time = juce::roundToInt (message.getTimeStamp());
            if (time >= start + length)
                break;
            blockMidi.addEvent (message, juce::jmax (0, time - start));
        }

        // Lengths never exceed `maximumBlockSize`, so resizing reuses the memory allocated above.
        block.setSize (channels, length, false, false, true);
        block.clear();
        plugin.processBlock (block, blockMidi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, juce::jmin (channel, channels - 1), 0, length);

        start += length;
    }

    plugin.releaseResources();
    return output;
}

// The bypass parameter and any that cannot be automated are left out.
juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    const auto* bypass = plugin.getBypassParameter();

    for (auto* parameter : plugin.getParameters())
        if (parameter != bypass && parameter->isAutomatable())
            result.add (parameter);

    return result;
}

// The host state is the framework's binary XML; its `IComponent` element holds the component
// stream as base64. The result is empty if the state does not parse or has no such element.
juce::MemoryBlock componentStream (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock stream;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());
    return stream;
}

// Returns an empty block if the state does not parse; without an `IComponent` element, the state
// is re-encoded with nothing replaced.
juce::MemoryBlock withComponentStream (const juce::MemoryBlock& hostState, const juce::MemoryBlock& stream)
{
    juce::MemoryBlock result;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (xml == nullptr)
        return result;

    if (auto* component = xml->getChildByName ("IComponent"))
    {
        component->deleteAllTextElements();
        component->addTextElement (stream.toBase64Encoding());
    }

    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

namespace
{
// The element the plug-in keeps its preset record in, with the record's name.
const juce::String recordTag { "UISTATE" };
const juce::String recordNameAttribute { "presetName" };

// The plug-in's own chunk at the start of its component stream, as XML.
std::unique_ptr<juce::XmlElement> chunkXml (const juce::MemoryBlock& stream)
{
    // Null when the start of the stream does not parse as the framework's binary XML.
    return juce::AudioProcessor::getXmlFromBinary (stream.getData(), static_cast<int> (stream.getSize()));
}
} // namespace

// Gives the plug-in `original` as its chunk, keeping the rest of its current component stream, and
// reports whether it took it. The restored state's record carries the marker in place of any
// preset name `original` had.
bool restoreStateXml (juce::AudioPluginInstance& plugin, const juce::XmlElement& original)
{
    // A name no record held before: if the plug-in's record shows it afterwards, the
    // plug-in took the state.
    const auto marker = "restored " + juce::Uuid().toString();
    juce::XmlElement state (original);

    // Removes every record, duplicates included, so the marker is the only one.
    while (auto* record = state.getChildByName (recordTag))
        state.removeChildElement (record, true);

    state.createNewChildElement (recordTag)->setAttribute (recordNameAttribute, marker);

    juce::MemoryBlock current;
    plugin.getStateInformation (current);
    const auto stream = componentStream (current);

    // The plug-in's chunk: a 4-byte tag, a 32-bit little-endian length, the text
    // and a zero byte. The wrapper's own block follows it and is kept as it is.
    constexpr size_t headerSize = 8;
    // Without text after the header there is nothing to replace, and the plug-in's state is left
    // untouched.
    if (stream.getSize() <= headerSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (stream.getData());
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    // A length of 100 ends the chunk at 8 + 100 + 1 = 109; bytes from 109 on are the wrapper's.
    const auto chunkEnd = headerSize + length + 1;
    if (chunkEnd > stream.getSize())
        return false;

    juce::MemoryBlock replaced;
    // The framework writes the same layout (tag, length, text, zero byte), so the new chunk takes
    // the old one's place ahead of the kept tail.
    juce::AudioProcessor::copyXmlToBinary (state, replaced);
    replaced.append (bytes + chunkEnd, stream.getSize() - chunkEnd);

    const auto restored = withComponentStream (current, replaced);
    // Setting the state reports nothing, so it is read back to see whether the marker is there.
    plugin.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));

    juce::MemoryBlock after;
    plugin.getStateInformation (after);
    const auto taken = chunkXml (componentStream (after));
    const auto* record = taken != nullptr ? taken->getChildByName (recordTag) : nullptr;
    return record != nullptr && record->getStringAttribute (recordNameAttribute) == marker;
}

juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth)
{
    juce::MemoryBlock bytes;
    // On success the writer takes the stream over; when no writer is made, the stream is still
    // this function's to delete.
    auto* stream = new juce::MemoryOutputStream (bytes, false);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitDepth, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    // The writer owns the stream; the header is completed when the writer goes.
    const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    // `bytes` is complete only after the writer is gone. A failed write yields an empty block
    // rather than a partial file.
    return written ? bytes : juce::MemoryBlock();
}
//==============================================================================
HostWindow::HostWindow (juce::Component& view, int styleFlags)
{
    // The window starts at 50, 50, sized to the view. Its magenta fill shows any area the editor
    // leaves unpainted.
    setOpaque (true);
    setBounds (50, 50, view.getWidth(), view.getHeight());
    addAndMakeVisible (view);
    addToDesktop (styleFlags);
    setVisible (true);
}

// Detaches the caller's view, which the window does not own, so it is not left with a destroyed
// parent.
HostWindow::~HostWindow() { removeAllChildren(); }

void HostWindow::setShown (bool shown)
{
    setVisible (shown);

    // Sends the map or unmap to the server now instead of at the next flush; nothing is flushed if
    // the framework has no X window system yet, since none is created here.
    if (auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating())
        XFlush (windowing->getDisplay());
}

void HostWindow::paint (juce::Graphics& g) { g.fillAll (juce::Colours::magenta); }

//==============================================================================
RealTimePlayer::RealTimePlayer (juce::AudioPluginInstance& p, double rate, int size)
    : juce::Thread ("vestrel host audio"), plugin (p), sampleRate (rate), blockSize (size)
{
    // The plug-in is prepared before the audio thread starts; the destructor stops the thread
    // (waiting up to two seconds) before releasing the plug-in.
    plugin.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    startThread (juce::Thread::Priority::highest);
}

RealTimePlayer::~RealTimePlayer()
{
    stopThread (2000);
    plugin.releaseResources();
}

// `wantedNote` is read once per block by the audio thread; -1 means no note.
void RealTimePlayer::holdNote (int note) { wantedNote.store (note); }

void RealTimePlayer::releaseNote() { wantedNote.store (-1); }

void RealTimePlayer::run()
{
    // The kernel's id of this thread, so its CPU time can be read under /proc.
    kernelThreadId.store (static_cast<int> (gettid()));

    const int channels = juce::jmax (2, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int sounding = -1;

    const auto blockMs = 1000.0 * blockSize / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        midi.clear();

        // Only a change sends events: note-off for the old note, then note-on on channel 1 at
        // velocity 0.8, both at the block's start. Holding the same note again does not retrigger
        // it.
        if (const auto wanted = wantedNote.load(); wanted != sounding)
        {
            if (sounding >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, sounding), 0);

            if (wanted >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, wanted, 0.8f), 0);

            sounding = wanted;
        }

        block.clear();
        plugin.processBlock (block, midi);

        // On the block clock, as a sound card drives a host: late blocks are not made up.
        due = juce::jmax (due + blockMs, juce::Time::getMillisecondCounterHiRes() - blockMs);
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();

        // Sleeps are rounded to whole milliseconds, but `due` keeps exact time, so rounding does
        // not accumulate.
        if (wait > 0.0)
            juce::Thread::sleep (juce::roundToInt (wait));
    }
}
} // namespace vestrel::host
