// What the editor's opening and one step in the browser cost when the folder where
// the browser looks for preview pictures holds pictures someone else put there: none
// at all, an ordinary preview, each malformed kind, the inflation bomb and the two
// oversized ones. Every preview name of the bank leads to the same picture, so the
// entry the browser shows first finds it, as does every step.
//
//   build/benchmarks/vestrel_benchmarks --benchmark_filter=Preview
//       --benchmark_repetitions=15 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "support/HostilePictures.h"
#include "ui/Editor.h"
#include "ui/SettingsFile.h"
#include "ui/widgets/DetailPanel.h"

#include <memory>
#include <vector>

namespace
{
// The pictures, by the benchmarks' argument; the first is an empty folder.
std::vector<vestrel::testing::HostilePicture> previewPictures()
{
    using namespace vestrel::testing;
    std::vector<HostilePicture> pictures;
    pictures.push_back ({ "empty folder", {} });

    pictures.push_back ({ "an ordinary 416 x 64 preview", blackPngDeclaring (416, 64) });

    for (auto& malformed : malformedPictures())
        pictures.push_back (std::move (malformed));

    pictures.push_back ({ "16 x 16 inflating to gigabytes", decompressionBomb (8'000'000) });
    pictures.push_back ({ "a header claiming 1000000 x 1000000", blackPngDeclaring (1000000, 1000000, 3) });
    pictures.push_back ({ "a valid 20000 x 20000", blackPngDeclaring (20000, 20000) });
    return pictures;
}

// A working folder of its own whose presets/previews holds, under every name the
// bank gives, the picture of the benchmark's argument; the process works there while
// the folder lives. Settings and user presets are kept in it too.
struct PreviewFolder
{
    explicit PreviewFolder (const vestrel::testing::HostilePicture& picture)
    {
        const auto previews = folder.getChildFile ("presets/previews");
        previews.createDirectory();

        if (picture.bytes.getSize() > 0)
            for (const auto* entry : catalogue.allEntries())
                if (entry->previewSrc.isNotEmpty())
                    previews.getChildFile (entry->previewSrc).replaceWithData (picture.bytes.getData(), picture.bytes.getSize());

        folder.setAsCurrentWorkingDirectory();
    }

    ~PreviewFolder()
    {
        previous.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vestrel-preview-benchmark-" + juce::Uuid().toString());
    vestrel::ui::ScopedSettingsFileOverride settingsOverride { folder.getChildFile ("Vestrel.settings") };
    vestrel::ui::ScopedUserPresetFolderOverride presetFolderOverride { folder.getChildFile ("User") };
    const vestrel::presets::Catalogue catalogue;
};

// The editor built, its browser showing the first entry with the picture looked up
// and decoded, and taken down again (untimed).
void editorOpeningWithPreviews (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto pictures = previewPictures();
    const auto& picture = pictures[static_cast<size_t> (state.range (0))];
    state.SetLabel (picture.description);
    const PreviewFolder folder (picture);
    VestrelAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<vestrel::ui::Editor> (processor);
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

// One step in the browser: the detail panel shows an entry, looking its picture up
// anew and decoding it.
void browserStepWithPreviews (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto pictures = previewPictures();
    const auto& picture = pictures[static_cast<size_t> (state.range (0))];
    state.SetLabel (picture.description);
    const PreviewFolder folder (picture);
    const auto entries = folder.catalogue.allEntries();
    const auto withPreview = std::find_if (entries.begin(), entries.end(),
                                           [] (const auto* entry) { return entry->previewSrc.isNotEmpty(); });

    if (withPreview == entries.end())
    {
        state.SkipWithError ("no entry names a preview");
        return;
    }

    vestrel::ui::widgets::DetailPanel panel;

    for (auto _ : state)
    {
        panel.setEntry (*withPreview, "benchmark");
        benchmark::DoNotOptimize (panel.previewImage.isValid());
    }

    state.counters["shown"] = panel.previewImage.isValid() ? 1.0 : 0.0;
}

void everyPicture (benchmark::internal::Benchmark* benchmark)
{
    benchmark->DenseRange (0, static_cast<int> (previewPictures().size()) - 1);
}
} // namespace

BENCHMARK (editorOpeningWithPreviews)->Apply (everyPicture)->Unit (benchmark::kMillisecond);
BENCHMARK (browserStepWithPreviews)->Apply (everyPicture)->Unit (benchmark::kMicrosecond);
