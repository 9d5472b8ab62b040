// vestrel-render: loads a Vestrel.vst3 bundle the way a host does, plays a short
// demo phrase into it and writes what comes out to a WAV file.
//
//   vestrel-render [--plugin path/to/Vestrel.vst3] [--preset some_preset.xml]
//                  [--out demo.wav] [--rate 48000]
//
// A preset file (such as one of resources/presets/) is restored into the plug-in
// the way a host restores a project, before the phrase plays. The sample rate is
// 8000 to 384000 Hz. A wrong argument, an unreadable preset or one the plug-in
// refuses ends the tool with a message and a non-zero exit code before anything is
// rendered, and so does an output path that holds something other than a file (a
// folder, a FIFO, a device); so does a WAV file the disk doesn't take whole.

#include "host/VestrelHost.h"
#include "processor/RegularFileRead.h"
#include "processor/VerifiedFileWrite.h"
#include "processor/XmlNesting.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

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

// The sample rates the tool renders at: what hosts and audio interfaces offer.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

// The whole text as a number, or nothing: "48000" and "4.41e4" are numbers, "abc",
// "48k" and "" are not.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

int usageError (const juce::String& message)
{
    std::cerr << "vestrel-render: " << message << "\n"
              << "usage: vestrel-render [--plugin path/to/Vestrel.vst3] [--preset some_preset.xml]"
                 " [--out demo.wav] [--rate 48000]\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File plugin = vestrel::host::builtBundle();
    juce::File output = cwd.getChildFile ("vestrel-demo.wav");
    double sampleRate = 48000.0;
    juce::File preset;

    for (int i = 1; i < argc; i += 2)
    {
        const juce::String option (argv[i]);

        if (option != "--plugin" && option != "--out" && option != "--preset" && option != "--rate")
            return usageError ("unknown option " + option);

        if (i + 1 >= argc)
            return usageError (option + " needs a value");

        // An option right after another means the value was left out.
        const juce::String value (argv[i + 1]);

        if (value.isEmpty() || value.startsWith ("--"))
            return usageError (option + " needs a value");

        if (option == "--plugin")
            plugin = cwd.getChildFile (value);
        else if (option == "--out")
            output = cwd.getChildFile (value);
        else if (option == "--preset")
            preset = cwd.getChildFile (value);
        else
        {
            const auto rate = parseNumber (value);

            if (! rate.has_value())
                return usageError ("the sample rate \"" + value + "\" is not a number");

            if (*rate < lowestSampleRate || *rate > highestSampleRate)
                return usageError ("the sample rate " + value + " Hz is outside " + juce::String (lowestSampleRate, 0)
                                   + " to " + juce::String (highestSampleRate, 0) + " Hz");

            sampleRate = *rate;
        }
    }

    // Only a file is written: a folder, a FIFO or a device named as the output is
    // refused before the work of rendering, and left as it is.
    if (const auto problem = vestrel::whyNotReplaceable (output); problem.isNotEmpty())
    {
        std::cerr << "could not write " << output.getFullPathName() << ": " << problem << "\n";
        return 1;
    }

    // The preset is read before anything is loaded: only a regular file of a preset's
    // size, through the parser that refuses nesting deep enough to overflow the stack.
    std::unique_ptr<juce::XmlElement> state;

    if (preset != juce::File())
    {
        const auto read = vestrel::readRegularTextFile (preset);

        if (read.outcome != vestrel::FileReadOutcome::read)
        {
            std::cerr << "could not read the preset " << preset.getFullPathName() << ": "
                      << vestrel::describeFileReadOutcome (read.outcome) << "\n";
            return 1;
        }

        state = vestrel::parseUntrustedXml (read.text);

        if (state == nullptr)
        {
            std::cerr << "could not load the preset " << preset.getFullPathName()
                      << ": not XML, too large, or nested too deep\n";
            return 1;
        }
    }

    constexpr int blockSize = 512;
    auto loaded = vestrel::host::loadVst3 (plugin, sampleRate, blockSize);
    if (! loaded)
    {
        std::cerr << "could not load " << plugin.getFullPathName() << ": " << loaded.error << "\n";
        return 1;
    }

    if (state != nullptr)
    {
        // The plug-in refuses what isn't its own preset (another program's XML, an
        // SVG) and keeps its default sound, which must not pass for the preset's.
        if (! vestrel::host::restoreStateXml (*loaded.instance, *state))
        {
            std::cerr << "could not load the preset " << preset.getFullPathName()
                      << ": the plug-in did not take it (not a Vestrel preset)\n";
            return 1;
        }
        std::cout << "Preset " << preset.getFileNameWithoutExtension().replaceCharacter ('_', ' ') << "\n";
    }

    const int totalSamples = static_cast<int> (sampleRate * 4.5 * 60.0 / 112.0 * 2.0);
    const auto audio = vestrel::host::render (*loaded.instance, demoPhrase (sampleRate), sampleRate, totalSamples,
                                              blockSize);

    // Encoded in memory and written through the checked write, so a disk that takes
    // only part of the file (full, or over a size limit) is reported, and a file of the
    // same name that was there stays as it was.
    const auto wav = vestrel::host::encodeWav (audio, sampleRate);

    if (wav.isEmpty())
    {
        std::cerr << "could not encode the audio as WAV\n";
        return 1;
    }

    if (const auto problem = vestrel::replaceFileWithData (output, wav); problem.isNotEmpty())
    {
        std::cerr << "could not write " << output.getFullPathName() << ": " << problem << "\n";
        return 1;
    }

    std::cout << "Rendered " << loaded.description.name << " " << loaded.description.version << " by "
              << loaded.description.manufacturerName << ": peak "
              << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples())), 1)
              << " dBFS\n"
              << "Demo written to " << output.getFullPathName() << "\n";
    return 0;
}
