// vestrel-render: loads a Vestrel.vst3 bundle the way a host does, plays a short
// demo phrase into it and writes what comes out to a WAV file.
//
//   vestrel-render [--plugin path/to/Vestrel.vst3] [--preset some_preset.xml]
//                  [--out demo.wav] [--rate 48000]
//
// A preset file (such as one of resources/presets/) is restored into the plug-in
// the way a host restores a project, before the phrase plays.

#include "host/VestrelHost.h"

#include <iostream>

namespace
{
juce::MidiMessageSequence demoPhrase (double sampleRate)
{
    juce::MidiMessageSequence sequence;
    const double beat = sampleRate * 60.0 / 112.0; // 112 BPM
    const auto at = [&] (double beats) { return beats * beat; };

    const auto note = [&] (int key, double startBeat, double lengthBeats, int velocity)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)), at (startBeat));
        sequence.addEvent (juce::MidiMessage::noteOff (1, key), at (startBeat + lengthBeats));
    };

    // A bass figure with two overlapping (legato) steps, then a held note bent up
    // a tone and back while the mod wheel rises.
    const int figure[] = { 36, 48, 43, 46, 36, 48, 51, 50 };
    for (int i = 0; i < 8; ++i)
        note (figure[i], i * 0.5, (i % 4 == 3) ? 0.6 : 0.4, 70 + 7 * (i % 3));

    note (43, 4.0, 3.5, 100);
    for (int step = 0; step <= 32; ++step)
    {
        const double t = step / 32.0;
        const int bend = 8192 + juce::roundToInt (std::sin (t * juce::MathConstants<double>::pi) * 8191.0);
        sequence.addEvent (juce::MidiMessage::pitchWheel (1, juce::jlimit (0, 16383, bend)), at (5.0 + t * 1.5));
        sequence.addEvent (juce::MidiMessage::controllerEvent (1, 1, juce::roundToInt (t * 127.0)), at (4.0 + t * 3.0));
    }

    sequence.updateMatchedPairs();
    sequence.sort();
    return sequence;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::File plugin = vestrel::host::builtBundle();
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("vestrel-demo.wav");
    double sampleRate = 48000.0;
    juce::File preset;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const juce::String value (argv[i + 1]);

        if (option == "--plugin")
            plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--out")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--preset")
            preset = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--rate")
            sampleRate = value.getDoubleValue();
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    constexpr int blockSize = 512;
    auto loaded = vestrel::host::loadVst3 (plugin, sampleRate, blockSize);
    if (! loaded)
    {
        std::cerr << "could not load " << plugin.getFullPathName() << ": " << loaded.error << "\n";
        return 1;
    }

    if (preset != juce::File())
    {
        const auto state = juce::parseXML (preset);
        if (state == nullptr || ! vestrel::host::restoreStateXml (*loaded.instance, *state))
        {
            std::cerr << "could not load the preset " << preset.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "Preset " << preset.getFileNameWithoutExtension().replaceCharacter ('_', ' ') << "\n";
    }

    const int totalSamples = static_cast<int> (sampleRate * 4.5 * 60.0 / 112.0 * 2.0);
    const auto audio = vestrel::host::render (*loaded.instance, demoPhrase (sampleRate), sampleRate, totalSamples,
                                              blockSize);

    if (! vestrel::host::writeWav (output, audio, sampleRate))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "Rendered " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << ": peak "
              << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples())), 1)
              << " dBFS\n"
              << "Demo written to " << output.getFullPathName() << "\n";
    return 0;
}
