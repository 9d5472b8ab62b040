// What opening and saving the settings file cost when it is as large as it may be:
// flat keys filling just under the size limit, and a file nested far too deep, which
// is refused.
// The framework's own properties file reads the same flat file for comparison.

#include <benchmark/benchmark.h>

#include "processor/XmlNesting.h"
#include "support/SaveLockHolder.h"
#include "ui/SettingsFile.h"

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
// first change after the editor opened, until it is on disk: the store's writer takes
// the lock between processes, reads the file again, merges the change in and writes
// the result (at most maximumSettingsFileBytes). "bytes" is the file before, "written"
// after.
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
        store->waitUntilWritten (10000);

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }

    state.counters["written"] = static_cast<double> (file.getSize());
    file.deleteFile();
    vestrel::ui::saveLockFile (file).deleteFile();
}

// What a star costs the thread that sets it (the editor's), in a file of flat keys
// near the most a save writes: with the lock free, and with the lock held by another
// process (state.range (1) == 1) for as long as the benchmark runs.
void starOnTheEditorsThread (benchmark::State& state)
{
    const auto file = flatSettingsFile (static_cast<int> (state.range (0)));
    state.counters["bytes"] = static_cast<double> (file.getSize());
    const bool lockHeld = state.range (1) != 0;
    const auto holder = lockHeld ? vestrel::testing::holdTheSaveLock (file) : 0;
    if (holder < 0)
        state.SkipWithError ("could not hold the lock");

    {
        vestrel::ui::SettingsFile store (file);
        bool mark = true;

        for (auto _ : state)
        {
            vestrel::ui::writeFavourite (store, "bench.xml", mark);
            mark = ! mark;
        }

        if (holder > 0)
        {
            kill (holder, SIGKILL);
            waitpid (holder, nullptr, 0);
        }
        store.waitUntilWritten (10000);
    }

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
BENCHMARK (starOnTheEditorsThread)->Args ({ 5500, 0 })->Args ({ 5500, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK (refuseADeeplyNestedSettingsFile)->Unit (benchmark::kMillisecond);
