#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "realtime/ParameterMachinery.h"
#include "realtime/RealtimeGuard.h"
#include "support/Snapshot.h"
#include "ui/Editor.h"
#include "ui/SettingsFile.h"
#include "ui/views/SingleCanvasView.h"
#include "ui/widgets/AdsrRow.h"
#include "ui/widgets/LfoPreviewStrip.h"
#include "ui/widgets/VoiceScope.h"

// Xlib after the framework: its macros (KeyPress among them) would rename the
// framework's own.
#include "support/ScreenGrab.h"

#include <atomic>
#include <iostream>
#include <thread>

// Host automation with the whole editor open. A host's audio thread writes every
// parameter while processBlock runs, and the editor's listeners (the controls'
// attachments among them) hear each write on that thread. Nothing may allocate
// there, and the plug-in's own code may not lock; the framework's parameter
// machinery locks its listener lists whether or not the editor is open, so the
// guard names every lock by its stack and only those may remain, and counts them:
// each change is known to cost one lock of the parameter's listener list and one
// of the tree's when the tree's value moved. The count holds whatever the compiler
// makes of a call (a tail call takes the caller's frame off the stack, so a stack
// alone can't tell who took a lock). The widgets must still show the last values
// once their refresh has come round.
namespace
{
using vestrel::testing::grabScreen;
using vestrel::testing::rgbDistance;
using vestrel::testing::saveSnapshot;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int parametersPerBlock = 8;
constexpr int automatedBlocks = 160; // 0.85 s of audio, paced as a host would
constexpr int numParameters = 82;

// Where the editor's window sits: on screen, clear of the corner the pointer is
// parked in.
constexpr int windowX = 200;
constexpr int windowY = 100;

// The pixels of a widget on screen may differ from a fresh drawing by rounding of
// the grain and of antialiased edges, never by a value drawn differently.
constexpr int pixelTolerance = 12;

struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-realtime-editor-" + juce::Uuid().toString());
};

bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Puts the window above every other on the display. JUCE's toFront only asks a
// window manager to, and a bare display has none, so a window another program
// opened later would stay over ours; raising it lets the server expose what was
// covered, and the editor paints it.
void raise (juce::Component& window)
{
    window.toFront (false);
    auto* peer = window.getPeer();
    auto* display = peer != nullptr ? XOpenDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return;

    XRaiseWindow (display, reinterpret_cast<::Window> (peer->getNativeHandle()));
    XSync (display, False);
    XCloseDisplay (display);
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

// The host's audio thread: each block moves the next few parameters, the way a
// VST3 host's automation reaches the plug-in (a value that didn't change is not
// sent), then renders the block with a note held. Every parameter goes through its
// whole range in steps; the last pass leaves each at a value of its own, away from
// its default.
struct HostAudioThread
{
    explicit HostAudioThread (juce::AudioProcessor& processorToDrive) : processor (processorToDrive)
    {
        buffer.setSize (2, blockSize);
        midi.ensureSize (1024);

        for (auto* parameter : processor.getParameters())
        {
            finalValues.push_back (finalValue (*parameter));
            ranged.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
        }
    }

    // A value of the parameter's own, spread over the range, and never what the
    // parameter shows at its default: a widget that missed the change would show
    // the default still.
    static float finalValue (const juce::AudioProcessorParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();
        const auto value = 0.15f + 0.7f * static_cast<float> ((index * 37) % numParameters) / numParameters;
        const auto shown = [&] (float v) { return parameter.getText (v, 64); };

        return shown (value) != shown (parameter.getDefaultValue()) ? value : (value < 0.5f ? value + 0.5f : value - 0.5f);
    }

    void run()
    {
        const auto& parameters = processor.getParameters();
        realtime::RealtimeGuard guard (true);
        const auto blockTime = std::chrono::microseconds (static_cast<long> (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        int written = 0, sent = 0, treeMoved = 0;

        for (int block = 0; block < automatedBlocks; ++block)
        {
            const bool lastPass = block >= automatedBlocks - numParameters / parametersPerBlock - 1;

            for (int i = 0; i < parametersPerBlock; ++i, ++written)
            {
                const int index = written % parameters.size();
                auto* parameter = parameters[index];
                const auto steps = juce::jlimit (2, 16, parameter->getNumSteps());
                const auto value = lastPass ? finalValues[static_cast<size_t> (index)]
                                            : static_cast<float> ((written / parameters.size()) % steps) / static_cast<float> (steps - 1);

                if (parameter->getValue() != value)
                {
                    // The tree hears a change, and locks its listener list, only
                    // when the parameter's plain value moved.
                    const auto plainBefore = ranged[static_cast<size_t> (index)]->convertFrom0to1 (parameter->getValue());
                    parameter->setValueNotifyingHost (value);
                    ++sent;
                    treeMoved += ranged[static_cast<size_t> (index)]->convertFrom0to1 (parameter->getValue()) != plainBefore;
                }
            }

            midi.clear();
            if (block % 24 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block / 24) % 24, static_cast<juce::uint8> (100)), 17);
            if (block % 24 == 20)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 3);
            processor.processBlock (buffer, midi);

            // A host renders ahead of time and then waits for the sound card.
            next += blockTime;
            std::this_thread::sleep_until (next);
        }

        counts = guard.counts();
        attribution = guard.attribute();
        changes = sent;
        knownLocks = sent + treeMoved;
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> finalValues; // worked out before the run: naming a value allocates
    std::vector<juce::RangedAudioParameter*> ranged;
    realtime::Counts counts;
    realtime::Attribution attribution;
    int changes = 0; // the writes that moved a parameter (a host sends no others)
    long knownLocks = 0; // what those changes cost the framework's parameter machinery
};

// Runs the host's audio thread to its end while the message thread goes on with
// its loop, calling `whileRunning` with the share of the run done so far.
template <typename Step>
HostAudioThread automate (juce::AudioProcessor& processor, Step&& whileRunning)
{
    HostAudioThread host (processor);
    std::atomic<bool> done { false };
    std::thread audio ([&] { host.run(); done = true; });
    const auto start = juce::Time::getMillisecondCounter();

    while (! done)
    {
        pump (5);
        whileRunning (static_cast<double> (juce::Time::getMillisecondCounter() - start)
                      / (1000.0 * automatedBlocks * blockSize / sampleRate));
    }

    audio.join();
    return host;
}

void report (const char* what, const HostAudioThread& host)
{
    const auto& a = host.attribution;
    std::cout << what << ": " << host.changes << " parameter changes, " << automatedBlocks << " blocks; framework "
              << a.framework.locks << " locks (" << static_cast<double> (a.framework.locks) / juce::jmax (1, host.changes)
              << " per change; " << host.knownLocks << " known), " << a.framework.allocations << " allocations; plug-in " << a.project.locks << " locks, "
              << a.project.allocations << " allocations\n";
}

// Where a component sits in the editor.
juce::Rectangle<int> boundsInEditor (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

// The displays that move on their own (the scope, the LFO preview's running
// phase) are no measure of a value shown: they are left out of the comparison, as
// is the footer with its live figures.
template <typename Visit>
void forEachAnimatedArea (juce::Component& editor, juce::Component& c, Visit&& visit)
{
    for (auto* child : c.getChildren())
    {
        if (dynamic_cast<vestrel::ui::widgets::VoiceScope*> (child) != nullptr
            || dynamic_cast<vestrel::ui::widgets::LfoPreviewStrip*> (child) != nullptr)
            visit (boundsInEditor (editor, *child));
        else
            forEachAnimatedArea (editor, *child, visit);
    }
}

// What the window shows of `areas` is what an editor built now over the same
// values draws there, once both have had their next refreshes.
void expectScreenShowsAFreshDrawing (juce::Component& live, juce::Component& fresh, const juce::RectangleList<int>& areas,
                                     const juce::String& name)
{
    juce::Image screen, expected;
    int differing = 0;
    juce::Rectangle<int> where;

    // A window of another program may cover ours for a moment; a widget that
    // missed its refresh stays wrong however often it is looked at.
    for (int look = 0; look < 3 && (look == 0 || differing > 0); ++look)
    {
        raise (live);
        pump (4 * 33 + 50);
        screen = grabScreen (live);
        expected = fresh.createComponentSnapshot (fresh.getLocalBounds());
        ASSERT_TRUE (screen.isValid());
        ASSERT_EQ (expected.getBounds(), screen.getBounds());

        differing = 0;

        for (const auto& area : areas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (rgbDistance (screen.getPixelAt (x, y), expected.getPixelAt (x, y)) > pixelTolerance)
                        where = differing++ == 0 ? juce::Rectangle<int> { x, y, 1, 1 } : where.getUnion ({ x, y, 1, 1 });
    }

    EXPECT_EQ (differing, 0) << name << ": pixels differ within " << where.toString();

    if (differing > 0)
    {
        saveSnapshot (screen, "automation-" + name + "-screen");
        saveSnapshot (expected, "automation-" + name + "-fresh");
    }
}

// The run took no lock of the plug-in's own, allocated nothing, and met no lock of
// the framework's but those of its parameter machinery, no more of them than the
// changes are known to cost; every event was recorded.
void expectNoCostOfOurs (const char* what, const HostAudioThread& host)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (host.counts.locks, host.knownLocks) << host.attribution.describe (false);
    EXPECT_EQ (host.attribution.project.locks, 0) << host.attribution.describe (true);
    EXPECT_EQ (host.attribution.project.allocations, 0) << host.attribution.describe (true);
    EXPECT_EQ (host.counts.allocations, 0) << host.attribution.describe (false);
    EXPECT_EQ (realtime::unknownFrameworkSites (host.attribution), "");
    EXPECT_EQ (host.attribution.unrecorded, 0);
}

struct EditorUnderAutomation : public ::testing::Test
{
    EditorUnderAutomation()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    TemporaryFolder temporary;
    vestrel::ui::ScopedSettingsFileOverride settingsOverride { temporary.folder.getChildFile ("Vestrel.settings") };
    vestrel::ui::ScopedUserPresetFolderOverride presetFolderOverride { temporary.folder.getChildFile ("User") };
    VestrelAudioProcessor processor;
};

//==============================================================================
TEST_F (EditorUnderAutomation, EveryParameterAutomatedWithTheWholeEditorOpenAllocatesNothingAndTakesNoLockOfOurs)
{
    ASSERT_EQ (processor.getParameters().size(), numParameters);

    // Both runs start from the default sound, with every parameter's tree entry
    // told of its value once: from there on the tree hears a change only when a
    // plain value moves, which is what the known cost counts.
    const auto startFromDefaults = [&]
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    };

    // The framework's own cost, with no editor.
    startFromDefaults();
    const auto closed = automate (processor, [] (double) {});
    report ("editor closed", closed);
    expectNoCostOfOurs ("editor closed", closed);

    // The whole editor, over the default sound, on screen when there is a screen;
    // every overlay is shown in turn while the automation runs.
    startFromDefaults();

    std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<vestrel::ui::Editor*> (opened.get());
    ASSERT_NE (editor, nullptr);

    if (hasDisplay())
    {
        juce::Desktop::setMousePosition ({ 0, 0 });
        editor->setTopLeftPosition (windowX, windowY);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    for (const int overlay : { vestrel::ui::Editor::browserOverlay, vestrel::ui::Editor::settingsOverlay,
                               vestrel::ui::Editor::matrixOverlay, vestrel::ui::Editor::synthPage })
    {
        editor->showOverlay (overlay);
        pump (40);
    }

    const auto open = automate (processor, [&] (double done)
    {
        const int wanted = done < 0.2 ? vestrel::ui::Editor::matrixOverlay
                         : done < 0.35 ? vestrel::ui::Editor::browserOverlay
                         : done < 0.5 ? vestrel::ui::Editor::settingsOverlay
                                      : vestrel::ui::Editor::synthPage;

        if (editor->getOverlayState() != wanted)
            editor->showOverlay (wanted);
    });
    report ("editor open", open);

    expectNoCostOfOurs ("editor open", open);
    // The same changes cost the framework the same locks with the editor open as
    // with it closed: none of the editor's listeners adds one.
    EXPECT_EQ (open.changes, closed.changes);
    EXPECT_EQ (open.attribution.framework.locks, closed.attribution.framework.locks);

    // The last pass arrived: every parameter holds its last value.
    for (int i = 0; i < numParameters; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i]);
        ASSERT_NE (parameter, nullptr);
        // A choice or a switch holds the value snapped to its step.
        const auto sent = HostAudioThread::finalValue (*parameter);
        const auto snapped = parameter->convertTo0to1 (parameter->convertFrom0to1 (sent));
        ASSERT_NEAR (parameter->getValue(), snapped, 1.0e-4f) << parameter->paramID;
    }

    if (! hasDisplay())
        return;

    // The synth page, then the matrix over it. The fresh editor is on screen too,
    // below the screen's edge where it covers nothing: displays off screen don't
    // refresh.
    vestrel::ui::Editor fresh (processor);
    fresh.setTopLeftPosition (windowX, juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getBottom() + 10);
    fresh.addToDesktop (0);
    fresh.setVisible (true);
    juce::RectangleList<int> page { editor->getLocalArea (&editor->getHeader(), editor->getHeader().getLocalBounds()) };
    page.add (editor->getLocalArea (editor->getCanvas(), editor->getCanvas()->getLocalBounds()));
    forEachAnimatedArea (*editor, *editor->getCanvas(), [&] (juce::Rectangle<int> area) { page.subtract (area); });
    expectScreenShowsAFreshDrawing (*editor, fresh, page, "synth-page");

    // Showing an overlay repaints it, but a row keeps what its last refresh told it.
    // (The close button, which takes the focus in the window, is left out.)
    editor->showOverlay (vestrel::ui::Editor::matrixOverlay);
    fresh.showOverlay (vestrel::ui::Editor::matrixOverlay);
    juce::RectangleList<int> rows;
    for (int row = 0; row < 4; ++row)
    {
        auto& shown = editor->getMatrixSlideOut().getRow (row);
        rows.add (editor->getLocalArea (&shown, shown.getLocalBounds()));
    }
    expectScreenShowsAFreshDrawing (*editor, fresh, rows, "matrix");
}
} // namespace
