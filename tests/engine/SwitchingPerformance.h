#pragma once

// A performance that switches, while notes sound, everything the engine hands
// from one way of computing to another: for tests that hold two ways of rendering
// it to each other.

#include "engine/EngineFixture.h"

namespace enginetest
{
// 360 blocks of the size the processor was prepared for (256 samples suit it): a note every 40
// blocks, released after 30; every filter model and drive position in turn, so
// model crossfades, drive-position crossfades with the drive/filter sets changing
// places, and a phase model that falls silent and returns all happen; and voices
// that play alike and stop doing so: drift off and back on, the pair going from
// the patch's stereo mode to the other and back, detune to nothing, hard sync both
// ways. `moreSwitches (block, change)` adds a test's own switches to each block, `change (id,
// value)` writing a raw parameter value.
template <typename MoreSwitches>
Stereo renderSwitchingPerformance (VestrelAudioProcessor& processor, MoreSwitches&& moreSwitches)
{
    const int blockSize = processor.getBlockSize();
    const auto set = [&] (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); };
    const auto patchStereoMode = processor.apvts.getRawParameterValue ("stereoMode")->load();
    const float models[] = { 0, 3, 1, 3, 2, 0, 3, 3, 1 };

    Stereo out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 360; ++block)
    {
        midi.clear();
        if (block % 40 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (block / 40) * 5, static_cast<juce::uint8> (100)), 17);
        if (block % 40 == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block / 40) * 5), 3);
        if (block % 20 == 10)
            set ("filterModel", models[(block / 20) % 9]);
        if (block % 27 == 5)
            set ("drivePosition", (block / 27) % 2 == 0 ? 1.0f : 0.0f);
        if (block % 45 == 12)
            set ("oscDrift", (block / 45) % 2 == 0 ? 0.0f : 0.4f);
        if (block % 50 == 20)
            set ("stereoMode", (block / 50) % 2 == 0 ? 1.0f - patchStereoMode : patchStereoMode);
        if (block % 60 == 25)
            set ("osc2Detune", (block / 60) % 3 == 0 ? 0.0f : 9.0f);
        if (block % 80 == 39)
        {
            set ("syncOsc2", (block / 80) % 2 == 0 ? 1.0f : 0.0f);
            set ("syncOsc1", (block / 80) % 3 == 1 ? 1.0f : 0.0f);
        }
        moreSwitches (block, set);

        processor.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }

    return out;
}
} // namespace enginetest
