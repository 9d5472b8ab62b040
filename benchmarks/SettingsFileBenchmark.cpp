// What opening and saving the settings file cost when it is as large as it may be:
// flat keys filling just under the size limit, and a file nested far too deep, which
// is refused.
// The framework's own properties file reads the same flat file for comparison.

#include <benchmark/benchmark.h>

#include "processor/XmlNesting.h"
#include "ui/SettingsFile.h"

namespace
{
// A settings file of flat favourite keys that fills most of the size limit.
juce::File flatSettingsFile (int keys)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vestrel-settings-benchmark-" + juce::String (keys) + ".settings");
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < keys; ++i)
        text << "  <VALUE name=\"fav_preset_" << i << ".xml\" val=\"1\"/>\n";
    text << "</PROPERTIES>\n";
    file.replaceWithText (text.toString());
    return file;
}

void openSettingsFile (benchmark::State& state)
{
    const auto file = flatSettingsFile (static_cast<int> (state.range (0)));
    if (file.getSize() > vestrel::maximumXmlTextBytes)
        state.SkipWithError ("larger than the size limit");
    state.counters["bytes"] = static_cast<double> (file.getSize());

    for (auto _ : state)
    {
        vestrel::ui::SettingsFile store (file);
        benchmark::DoNotOptimize (store.getAllProperties().size());
    }

    file.deleteFile();
}

void openWithTheFrameworksPropertiesFile (benchmark::State& state)
{
    const auto file = flatSettingsFile (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        juce::PropertiesFile store (file, vestrel::ui::settingsFileOptions());
        benchmark::DoNotOptimize (store.getAllProperties().size());
        store.setNeedsToBeSaved (false);
    }

    file.deleteFile();
}

// One save right after the store opened a file of flat keys, as when a star is the
// first change after the editor opened: the save takes the lock between processes,
// reads the file again, merges its change in and writes the result (at most
// maximumSettingsFileBytes). "bytes" is the file before, "written" after.
void firstSaveAfterOpening (benchmark::State& state)
{
    const auto original = flatSettingsFile (static_cast<int> (state.range (0)));
    juce::MemoryBlock bytes;
    original.loadFileAsData (bytes);
    original.deleteFile();
    const auto file = original.getSiblingFile ("vestrel-settings-benchmark-save.settings");
    state.counters["bytes"] = static_cast<double> (bytes.getSize());

    for (auto _ : state)
    {
        state.PauseTiming();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        auto store = std::make_unique<vestrel::ui::SettingsFile> (file);
        state.ResumeTiming();

        vestrel::ui::writeFavourite (*store, "bench.xml", true);

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }

    state.counters["written"] = static_cast<double> (file.getSize());
    file.deleteFile();
    vestrel::ui::saveLockFile (file).deleteFile();
}

void refuseADeeplyNestedSettingsFile (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vestrel-settings-benchmark-deep.settings");
    juce::MemoryOutputStream text;
    text << "<PROPERTIES>";
    for (int i = 0; i < 30000; ++i)
        text << "<a>";
    for (int i = 0; i < 30000; ++i)
        text << "</a>";
    text << "</PROPERTIES>";
    file.replaceWithText (text.toString());

    juce::Logger::setCurrentLogger (nullptr);
    for (auto _ : state)
    {
        vestrel::ui::SettingsFile store (file);
        benchmark::DoNotOptimize (store.keepsTheFileUntouched());
    }

    file.deleteFile();
}
} // namespace

BENCHMARK (openSettingsFile)->Arg (64)->Arg (4000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (openWithTheFrameworksPropertiesFile)->Arg (64)->Arg (4000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (firstSaveAfterOpening)->Arg (64)->Arg (4000)->Arg (20000)->Unit (benchmark::kMillisecond);
BENCHMARK (refuseADeeplyNestedSettingsFile)->Unit (benchmark::kMillisecond);
