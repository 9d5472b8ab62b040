#include <gtest/gtest.h>

#include "host/VestrelHost.h"

// Xlib after the framework: its macros would rename some of the framework's names.
#include "e2e/BareVst3Editor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>

// The built bundle in a bare VST3 host, with its editor closed and open in a window
// of the host's, the host checking what a strict host checks: every call into its
// component handler comes on its UI thread (the thread that created the plug-in),
// what the plug-in changes on its own comes back with the process call's output
// parameter changes, and what the host writes is never sent back to it as an edit.
namespace
{
namespace bare = vestrel::testing::bare;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// 1.33 s of audio, played in real time: long enough for anything the plug-in does on
// a timer of its own to happen many times over.
constexpr int numBlocks = 250;

// The host's audio thread plays `numBlocks` blocks in real time. Before each block
// `write` fills the block's input parameter changes; what the plug-in hands back is
// kept, in order, for the UI thread. Meanwhile the UI thread runs the host's loop
// (the editor's run loop while it is open), passing what the plug-in handed back on
// to the controller (a host's duty) and calling `onUiThread` on every turn.
class HostRun
{
public:
    using Write = std::function<void (int block, bare::ParameterChanges& in)>;

    HostRun (bare::Plugin& pluginToRun, bool transportPlaying, bare::OpenEditor* openEditor)
        : plugin (pluginToRun), playing (transportPlaying), editor (openEditor)
    {
    }

    void run (const Write& write, const std::function<void (double done)>& onUiThread)
    {
        std::atomic<int> blocksDone { 0 };

        std::thread audio ([&]
        {
            bare::ParameterChanges in, out;
            auto next = std::chrono::steady_clock::now();

            for (int block = 0; block < numBlocks; ++block)
            {
                in.clear();
                write (block, in);
                plugin.process (blockSize, in, out, playing, static_cast<Steinberg::int64> (block) * blockSize);

                if (const auto values = out.lastValues(); ! values.empty())
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    for (const auto& [id, value] : values)
                        handedBack.push_back ({ block, id, value });
                }

                blocksDone = block + 1;
                next += std::chrono::microseconds (static_cast<long> (1.0e6 * blockSize / sampleRate));
                std::this_thread::sleep_until (next);
            }
        });

        size_t passedOn = 0;
        for (bool last = false; ! last;)
        {
            last = blocksDone.load() == numBlocks;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (; passedOn < handedBack.size(); ++passedOn)
                    plugin.controller->setParamNormalized (handedBack[passedOn].id, handedBack[passedOn].value);
            }
            onUiThread (static_cast<double> (blocksDone.load()) / numBlocks);
            if (last)
                break;
            if (editor != nullptr)
                editor->frame.turn (2);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (2)); // a host's loop turns at its own pace
        }

        audio.join();
    }

    struct Change
    {
        int block;
        ParamID id;
        ParamValue value;
    };

    // What came back in output parameter changes, in order.
    std::vector<Change> handedBack;

private:
    bare::Plugin& plugin;
    const bool playing;
    bare::OpenEditor* const editor;
    std::mutex mutex;
};

// The cases each test runs: the transport running or stopped, the editor closed or
// open.
struct Case
{
    bool playing;
    bool editorOpen;

    std::string name() const
    {
        return std::string (playing ? "transport running" : "transport stopped") + (editorOpen ? ", editor open" : ", editor closed");
    }
};

const Case cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };

// Opens the editor when the case asks for it, and turns the host's loop until the
// plug-in does its UI work there.
std::unique_ptr<bare::OpenEditor> openEditorFor (const Case& c, bare::Plugin& plugin)
{
    if (! c.editorOpen)
        return {};

    auto editor = std::make_unique<bare::OpenEditor> (plugin);
    EXPECT_TRUE (*editor) << "the editor could not be attached";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (editor->frame.dispatched == 0 && std::chrono::steady_clock::now() < deadline)
        editor->frame.turn (10);
    EXPECT_GT (editor->frame.dispatched, 0) << "the plug-in never used the host's run loop";
    return editor;
}

// Binds controllers to parameters through the state chunk's learn map, as a project
// that holds them does.
void bindControllers (bare::Plugin& plugin, const std::map<int, const char*>& bindings)
{
    auto state = plugin.getState();
    auto xml = bare::chunkXml (state);
    ASSERT_NE (xml, nullptr);

    auto* learnt = xml->createNewChildElement ("MIDILEARN");
    for (const auto& [controller, id] : bindings)
    {
        auto* map = learnt->createNewChildElement ("MAP");
        map->setAttribute ("cc", controller);
        map->setAttribute ("param", id);
    }

    plugin.setState (bare::withChunkXml (state, *xml));
}

double savedValue (bare::Plugin& plugin, const char* id)
{
    const auto xml = bare::chunkXml (plugin.getState());
    const auto* entry = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
    return entry != nullptr ? entry->getDoubleAttribute ("value", -1.0) : -1.0;
}

//==============================================================================
// A learnt controller moves a float, a choice and a switch. The host hears every
// move it makes in the process call's output parameter changes, the controller
// shows the last once the host has passed it on, and the saved state keeps it.
TEST (BareHostEdits, LearntControllersReachTheHostWithTheProcessCallAndNeverFromAThreadOfThePluginsOwn)
{
    struct Target
    {
        int controller;
        const char* id;
        const char* title;
        // The normalised value the parameter takes for a controller value.
        std::function<double (int)> normalised;
        // The plain value the saved state holds for it.
        std::function<double (int)> plain;
    };

    const Target targets[] = {
        { 74, "filterReso", "resonance", [] (int v) { return v / 127.0; }, [] (int v) { return v / 127.0; } },
        { 20, "octave", "octave", [] (int v) { return std::round (v / 127.0 * 4.0) / 4.0; },
          [] (int v) { return std::round (v / 127.0 * 4.0); } },
        { 21, "legato", "legato", [] (int v) { return v >= 64 ? 1.0 : 0.0; }, [] (int v) { return v >= 64 ? 1.0 : 0.0; } },
    };

    // Each controller sweeps up and down; its last value is away from the default.
    const auto controllerValue = [] (int block, int controller) { return (block * 5 + controller * 11) % 128; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name());
        const auto uiThread = std::this_thread::get_id();

        bare::Plugin plugin (vestrel::host::builtBundle());
        ASSERT_TRUE (plugin) << plugin.error;

        std::map<int, const char*> bindings;
        std::map<int, ParamID> controllerParameters, targetParameters;
        for (const auto& target : targets)
        {
            bindings[target.controller] = target.id;
            const auto proxy = plugin.controllerParameter (target.controller);
            const auto info = plugin.parameterTitled (target.title);
            ASSERT_TRUE (proxy.has_value() && info.has_value()) << target.id;
            controllerParameters[target.controller] = *proxy;
            targetParameters[target.controller] = info->id;
        }
        bindControllers (plugin, bindings);
        plugin.prepare (sampleRate, blockSize);
        const auto editor = openEditorFor (c, plugin);
        plugin.handler.clear();

        HostRun host (plugin, c.playing, editor.get());
        host.run ([&] (int block, bare::ParameterChanges& in)
                  {
                      // A controller message reaches a VST3 plug-in as a change of the
                      // parameter it maps that controller to, value / 128.
                      for (const auto& target : targets)
                          in.set (controllerParameters[target.controller],
                                  (controllerValue (block, target.controller) + 0.5) / 128.0);
                  },
                  [] (double) {});

        const auto calls = plugin.handler.calls();
        EXPECT_EQ (bare::callsOffThread (calls, uiThread), "") << "calls into the host off its UI thread";

        for (const auto& target : targets)
        {
            SCOPED_TRACE (target.id);
            const auto id = targetParameters[target.controller];
            const int last = controllerValue (numBlocks - 1, target.controller);

            int moves = 0;
            double lastHandedBack = -1.0;
            for (const auto& change : host.handedBack)
                if (change.id == id)
                {
                    ++moves;
                    lastHandedBack = change.value;
                }

            EXPECT_GT (moves, 1) << "moves handed back with the process call";
            EXPECT_NEAR (lastHandedBack, target.normalised (last), 1.0e-5);
            EXPECT_NEAR (plugin.controller->getParamNormalized (id), target.normalised (last), 1.0e-5);
            EXPECT_NEAR (savedValue (plugin, target.id), target.plain (last), 1.0e-4);
        }

        std::cout << c.name() << ": " << host.handedBack.size() << " values handed back, "
                  << bare::countOf (calls, { bare::HandlerCall::performEdit }) << " performEdit, "
                  << bare::countOf (calls, { bare::HandlerCall::restartComponent }) << " restartComponent, "
                  << calls.size() << " handler calls in all\n";
    }
}

//==============================================================================
// A host plays automation through values between the steps of every switch and
// choice, and writes each to the controller as it goes. The plug-in sends none of
// it back: no edit, no output change. What the host reads back is what it wrote,
// it stays so, and its text is the step the plug-in took, which is what a saved
// project brings back.
TEST (BareHostEdits, AutomationOfSwitchesAndChoicesIsNeverSentBackAndReadsBackAsTheStepItTook)
{
    const auto curve = [] (int block) { return 0.2 + 0.2 * block / (numBlocks - 1.0); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name());
        const auto uiThread = std::this_thread::get_id();

        bare::Plugin plugin (vestrel::host::builtBundle());
        ASSERT_TRUE (plugin) << plugin.error;

        std::vector<Steinberg::Vst::ParameterInfo> stepped;
        for (const auto& info : plugin.parameters())
            if ((info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0
                && (info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) == 0 && info.stepCount > 0)
                stepped.push_back (info);
        ASSERT_EQ (stepped.size(), 35u) << "six switches and 29 choices";

        plugin.prepare (sampleRate, blockSize);
        const auto editor = openEditorFor (c, plugin);
        plugin.handler.clear();

        HostRun host (plugin, c.playing, editor.get());
        host.run ([&] (int block, bare::ParameterChanges& in)
                  {
                      for (const auto& info : stepped)
                          in.set (info.id, curve (block));
                  },
                  [&] (double done)
                  {
                      const auto block = juce::jlimit (0, numBlocks - 1, static_cast<int> (done * numBlocks));
                      for (const auto& info : stepped)
                          plugin.controller->setParamNormalized (info.id, curve (block));
                  });

        const auto calls = plugin.handler.calls();
        EXPECT_EQ (bare::callsOffThread (calls, uiThread), "") << "calls into the host off its UI thread";
        EXPECT_EQ (bare::countOf (calls, { bare::HandlerCall::beginEdit, bare::HandlerCall::performEdit, bare::HandlerCall::endEdit }), 0)
            << "edits sent back for the host's own writes";

        int echoed = 0;
        for (const auto& change : host.handedBack)
            for (const auto& info : stepped)
                echoed += change.id == info.id;
        EXPECT_EQ (echoed, 0) << "output changes for the host's own writes";

        std::cout << c.name() << ": " << bare::countOf (calls, { bare::HandlerCall::performEdit })
                  << " performEdit, " << echoed << " output changes for " << stepped.size() << " automated parameters\n";

        // The host's reading is what it last wrote, and that shows the step taken.
        const auto written = curve (numBlocks - 1);
        const auto saved = plugin.getState();
        bare::Plugin reopened (vestrel::host::builtBundle());
        ASSERT_TRUE (reopened) << reopened.error;
        reopened.setState (saved);

        for (const auto& info : stepped)
        {
            const auto title = bare::fromString128 (info.title);
            const auto readBack = plugin.controller->getParamNormalized (info.id);
            const auto restored = reopened.controller->getParamNormalized (info.id);
            const auto steps = static_cast<double> (info.stepCount);

            EXPECT_EQ (readBack, written) << title;
            EXPECT_NEAR (restored * steps, std::round (restored * steps), 1.0e-5) << title << ": a step's own value";
            EXPECT_EQ (plugin.textOf (info.id, readBack), reopened.textOf (info.id, restored)) << title;
        }
    }
}
} // namespace
