#pragma once

#include "ui/binding/SharedTick.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace vestrel::ui
{
// Hears parameters change on whatever thread changes them and has its owner
// brought up to date on the message thread.
//
// Host automation runs parameter listeners on the audio thread, where posting a
// message allocates and takes the message queue's lock, and where even asking
// JUCE which thread this is takes a lock. So a change heard there only marks the
// watch stale (one atomic store), and a 33 ms tick on the message thread (one timer
// that all the watches share) runs the owner's refresh once for everything marked
// since the last one. A change made on
// the message thread itself (the user's own edits, a preset load) is seen by
// comparing the thread with the one that built the watch, which takes no lock, and
// refreshes on the next turn of the message loop, or at once for an owner that
// asks for it (a control bound to the parameter follows the user's own edit before
// the edit returns, as a control of the framework's would).
//
// Any number of changes between two refreshes cost one refresh, which reads the
// values it needs when it runs. A change that lands while a refresh runs marks the
// watch again, so the last value is always shown.
//
// Build, watch, unwatch and destroy on the message thread; the refresh never runs
// after the watch is gone.
class ParameterWatch final : private juce::AudioProcessorValueTreeState::Listener,
                             private juce::AudioProcessorParameter::Listener,
                             private SharedTick,
                             private juce::AsyncUpdater
{
public:
    // When a change made on the message thread is shown.
    enum class OnMessageThread
    {
        nextTurn, // on the next turn of the message loop: many changes, one refresh
        atOnce    // before the change returns
    };

    explicit ParameterWatch (std::function<void()> refresh, OnMessageThread whenOnMessageThread = OnMessageThread::nextTurn);
    ~ParameterWatch() override;

    // Follows the tree's parameter `parameterID` (nothing when the tree has none).
    void watch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);
    // Follows a parameter directly, as its own listener.
    void watch (juce::AudioProcessorParameter& parameter);
    // Stops following everything; a refresh already marked is dropped.
    void unwatchAll();

    // Marks the owner out of date. Any thread; takes no lock and allocates nothing
    // off the message thread.
    void markStale();

    // The interval at which changes heard away from the message thread are shown.
    static constexpr int refreshIntervalMs = SharedTick::intervalMs;

private:
    void parameterChanged (const juce::String&, float) override { markStale(); }
    void parameterValueChanged (int, float) override { markStale(); }
    void parameterGestureChanged (int, bool) override {}
    void tick() override { refreshIfStale(); }
    void handleAsyncUpdate() override { refreshIfStale(); }
    void refreshIfStale();

    const std::function<void()> refresh;
    const OnMessageThread onMessageThread;
    const std::thread::id messageThread { std::this_thread::get_id() };
    std::atomic<bool> stale { false };
    std::vector<std::pair<juce::AudioProcessorValueTreeState*, juce::String>> treeWatches;
    std::vector<juce::AudioProcessorParameter*> parameterWatches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterWatch)
};
} // namespace vestrel::ui
