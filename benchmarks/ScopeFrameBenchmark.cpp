// What one live frame of the voice scope costs the editor: the scope's tick, and the
// repaint it asks for, drawn as the window draws it (the editor painted into an ARGB
// image the size of the repainted area, cleared first, clipped to that area, through
// the context the look-and-feel makes for a window), with a note held on the default
// patch as in tools/measure-editor-cpu.sh. The audio of each frame (33 ms at 48 kHz)
// is played between the timed parts, which are one frame each, at a display scale of
// 100 % (the window's pixels are the editor's).
//
//   build/benchmarks/vestrel_benchmarks --benchmark_filter=liveScopeFrame
//       --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
//   bash tools/count-instructions.sh liveScopeFrame    # instructions per frame

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/SettingsFile.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/VoiceFilterPanel.h"

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int heldNote = 57;
// Samples between two ticks of the scope's 33 ms timer, in whole blocks.
constexpr int blocksPerFrame = 3;
// Frames played before timing, so the display gain and the bars have settled.
constexpr int warmUpFrames = 30;

// An editor over a processor holding a note, with its settings and presets in a
// folder of its own.
struct LiveScopeRig
{
    LiveScopeRig()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        editor = std::make_unique<vestrel::ui::Editor> (processor);
        scope = &editor->getCanvas()->filterPanel->scope;
        area = editor->getLocalArea (scope, scope->getLocalBounds());
        midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 100), 0);
    }

    ~LiveScopeRig()
    {
        editor.reset();
        folder.deleteRecursively();
    }

    void playFrame()
    {
        for (int i = 0; i < blocksPerFrame; ++i)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-scope-benchmark-" + juce::Uuid().toString());
    vestrel::ui::ScopedSettingsFileOverride settingsOverride { folder.getChildFile ("Vestrel.settings") };
    vestrel::ui::ScopedUserPresetFolderOverride presetFolderOverride { folder.getChildFile ("User") };
    VestrelAudioProcessor processor;
    std::unique_ptr<vestrel::ui::Editor> editor;
    vestrel::ui::widgets::VoiceScope* scope = nullptr;
    juce::Rectangle<int> area;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

// One frame: the tick, then the repaint of what it marked, as the window's repaint
// does it.
void paintFrame (LiveScopeRig& rig, juce::Image& window)
{
    rig.scope->timerCallback();

    const auto& area = rig.area;
    window.clear (window.getBounds());
    // Through the context the window's look-and-feel makes, as the window's repaint does.
    const auto context = rig.editor->getLookAndFeel().createGraphicsContext (window, -area.getPosition(),
                                                                             juce::RectangleList<int> (window.getBounds()));
    juce::Graphics g (*context);
    rig.editor->paintEntireComponent (g, true);
}

// A timed frame, in a function of its own so that callgrind can count it alone
// (tools/count-instructions.sh).
[[gnu::noinline]] void paintMeasuredFrame (LiveScopeRig& rig, juce::Image& window)
{
    paintFrame (rig, window);
}

void liveScopeFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LiveScopeRig rig;
    // The window's backing image, as large as the area repainted.
    juce::Image window (juce::Image::ARGB, rig.area.getWidth(), rig.area.getHeight(), true);

    for (int i = 0; i < warmUpFrames; ++i)
    {
        rig.playFrame();
        paintFrame (rig, window);
    }

    if (rig.scope->isPreviewShown())
    {
        state.SkipWithError ("the scope shows no live signal");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.playFrame();
        state.ResumeTiming();

        paintMeasuredFrame (rig, window);
    }
}
} // namespace

BENCHMARK (liveScopeFrame)->Unit (benchmark::kMicrosecond);
