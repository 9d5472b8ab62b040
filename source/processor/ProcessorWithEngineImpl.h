#pragma once

// Definitions of ProcessorWithEngine's members. Included by the one source file
// that instantiates the real processor and by tests that instantiate it with a
// recording engine.

#include "processor/PluginProcessor.h"

namespace vestrel
{
template <typename Engine>
void ProcessorWithEngine<Engine>::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    const auto latency = engine.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    clearHeldNotes();
    lastNote.store (-1, std::memory_order_relaxed);
    resetScope();
    prepareLongBlockRoom();
}

template <typename Engine>
void ProcessorWithEngine<Engine>::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runBlock (buffer, midi, false);
}

template <typename Engine>
void ProcessorWithEngine<Engine>::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runBlock (buffer, midi, true);
}

template <typename Engine>
void ProcessorWithEngine<Engine>::runBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    // A block too long to play, and a bypassed one, still take their notes and
    // controllers and stay silent: a key let go meanwhile is let go, and the voice
    // rests where it was until blocks play again.
    const bool playing = makeRoomForBlock (buffer) && ! bypassed;
    buffer.clear();

    if (resetRequested.exchange (false, std::memory_order_acquire))
        releaseEverything();

    engine.hostBpm = readTempo();
    lastTempo.store (Lfo::usableTempo (engine.hostBpm), std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    int renderedUpTo = 0;

    for (const auto event : midi)
    {
        const int position = juce::jlimit (0, numSamples, event.samplePosition);

        if (playing && renderedUpTo < position)
        {
            engine.render (buffer, renderedUpTo, position - renderedUpTo);
            renderedUpTo = position;
        }

        handleMidiMessage (event.data, event.numBytes);
    }

    if (playing && renderedUpTo < numSamples)
        engine.render (buffer, renderedUpTo, numSamples - renderedUpTo);

    captureScope (buffer);
    announceLearntMoves();
    updateCpuLoad (startTicks, numSamples);
}

template <typename Engine>
void ProcessorWithEngine<Engine>::handleMidiMessage (const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    const int status = data[0] & 0xf0;
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;

    switch (status)
    {
        case 0x90:
            if (size < 3)
                return;
            if (data2 > 0)
                handleNoteOn (data1, static_cast<float> (data2) / 127.0f);
            else
                handleNoteOff (data1);
            return;

        case 0x80:
            if (size >= 2)
                handleNoteOff (data1);
            return;

        case 0xb0:
        {
            if (size < 3 || data1 > 127)
                return;

            // Channel-mode messages (120 to 127) say something about the whole
            // channel, not a control: none is learnt or moves a learnt parameter (a
            // host may send Reset All Controllers at every transport stop). All Sound
            // Off and All Notes Off stop the voice.
            if (isChannelModeController (data1))
            {
                if (data1 == 123 || data1 == 120)
                    releaseEverything();
                return;
            }

            handleLearnableController (data1, data2);

            if (data1 == 1)
                engine.modWheel.exchange (juce::jlimit (0.0f, 1.0f, static_cast<float> (data2) / 127.0f));
            return;
        }

        case 0xe0:
        {
            if (size < 3)
                return;
            const int value = juce::jlimit (0, 16383, (data1 & 0x7f) | ((data2 & 0x7f) << 7));
            // Two semitones each way; the top of the wheel stops one step short of +2.
            engine.pitchBend = static_cast<float> (value - 8192) / 8192.0f * 2.0f;
            return;
        }

        case 0xd0:
            if (size >= 2)
                engine.aftertouch.exchange (juce::jlimit (0.0f, 1.0f, static_cast<float> (data1) / 127.0f));
            return;

        default:
            return; // polyphonic pressure, program changes and system messages
    }
}

template <typename Engine>
void ProcessorWithEngine<Engine>::handleNoteOn (int key, float velocity) noexcept
{
    if (key < 0 || key > 127)
        return;

    const bool anyKeyWasHeld = numHeldNotes > 0;
    removeHeldNote (key);

    if (numHeldNotes >= maxHeldNotes)
        return;

    heldNotes[static_cast<size_t> (numHeldNotes++)] = { key, velocity };
    lastNote.store (key, std::memory_order_relaxed);
    engine.noteOn (key, velocity, isLegatoEnabled() && anyKeyWasHeld);
}

template <typename Engine>
void ProcessorWithEngine<Engine>::handleNoteOff (int key) noexcept
{
    if (key < 0 || key > 127)
        return;

    removeHeldNote (key);

    if (numHeldNotes == 0)
    {
        lastNote.store (-1, std::memory_order_relaxed);
        engine.noteOff();
        return;
    }

    const auto& top = heldNotes[static_cast<size_t> (numHeldNotes - 1)];
    lastNote.store (top.note, std::memory_order_relaxed);

    // Returning to a key that is still held always glides there without a new
    // attack, whatever the legato switch says.
    if (top.note != engine.currentNote)
        engine.noteOn (top.note, top.velocity, true);
}

template <typename Engine>
void ProcessorWithEngine<Engine>::removeHeldNote (int key) noexcept
{
    int kept = 0;

    for (int i = 0; i < numHeldNotes; ++i)
        if (heldNotes[static_cast<size_t> (i)].note != key)
            heldNotes[static_cast<size_t> (kept++)] = heldNotes[static_cast<size_t> (i)];

    numHeldNotes = kept;
}

template <typename Engine>
bool ProcessorWithEngine<Engine>::isLegatoEnabled() const noexcept
{
    return legatoValue != nullptr && legatoValue->load (std::memory_order_relaxed) > 0.5f;
}

template <typename Engine>
void ProcessorWithEngine<Engine>::releaseEverything() noexcept
{
    clearHeldNotes();
    lastNote.store (-1, std::memory_order_relaxed);
    engine.noteOff();
}
} // namespace vestrel
