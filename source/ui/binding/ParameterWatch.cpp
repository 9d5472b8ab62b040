#include "ui/binding/ParameterWatch.h"

namespace vestrel::ui
{
ParameterWatch::ParameterWatch (std::function<void()> refreshToRun, OnMessageThread whenOnMessageThread)
    : refresh (std::move (refreshToRun)), onMessageThread (whenOnMessageThread)
{
}

ParameterWatch::~ParameterWatch()
{
    unwatchAll();
}

void ParameterWatch::watch (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
{
    if (tree.getParameter (parameterID) == nullptr)
        return;

    tree.addParameterListener (parameterID, this);
    treeWatches.emplace_back (&tree, parameterID);
    startTicking();
}

void ParameterWatch::watch (juce::AudioProcessorParameter& parameter)
{
    parameter.addListener (this);
    parameterWatches.push_back (&parameter);
    startTicking();
}

void ParameterWatch::unwatchAll()
{
    // Removing a listener waits for a call already running on another thread to
    // finish, so nothing marks the watch once this returns.
    for (const auto& [tree, id] : treeWatches)
        tree->removeParameterListener (id, this);

    for (auto* parameter : parameterWatches)
        parameter->removeListener (this);

    treeWatches.clear();
    parameterWatches.clear();
    stopTicking();
    cancelPendingUpdate();
    stale.store (false, std::memory_order_relaxed);
}

void ParameterWatch::markStale()
{
    stale.store (true, std::memory_order_release);

    // Only on the message thread may the refresh be asked for at once: posting is
    // what the audio thread must never do.
    if (std::this_thread::get_id() != messageThread)
        return;

    if (onMessageThread == OnMessageThread::atOnce)
    {
        cancelPendingUpdate();
        refreshIfStale();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ParameterWatch::refreshIfStale()
{
    // Cleared before the refresh reads anything: a change from here on marks the
    // watch again and is shown by the next refresh.
    if (stale.exchange (false, std::memory_order_acq_rel) && refresh)
        refresh();
}
} // namespace vestrel::ui
