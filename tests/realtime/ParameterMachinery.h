#pragma once

#include "realtime/RealtimeGuard.h"

#include <string>

// The framework's parameter machinery as it reaches the audio thread: the lock of a
// parameter's listener list and the lock of the parameter tree's listener list,
// taken for every change a host's automation makes, and once a block for each
// parameter a learnt controller moved, whether or not anyone listens. Any other lock
// the framework takes there is a new cost.
namespace realtime
{
inline bool isFrameworkParameterMachinery (const Site& site)
{
    const auto is = [&] (size_t frame, const char* function)
    { return frame < site.frames.size() && site.frames[frame].rfind (function, 0) == 0; };

    return site.lock
        && (is (0, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(")
            || is (0, "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged("));
}

// The framework's sites that are not its parameter machinery, for a message; empty
// when there are none.
inline std::string unknownFrameworkSites (const Attribution& attribution)
{
    Attribution unknown;

    for (const auto& site : attribution.sites)
        if (! site.projectCode && ! isFrameworkParameterMachinery (site))
            unknown.sites.push_back (site);

    return unknown.describe (false);
}

// Every lock on the guarded thread that is not the framework's parameter machinery,
// whoever took it, for a message; empty when there is none. A learnt move calls the
// machinery from the plug-in's own code: the lock is the framework's though a frame
// of ours is on the stack.
inline std::string locksOutsideMachinery (const Attribution& attribution)
{
    Attribution outside;

    for (auto site : attribution.sites)
    {
        if (site.lock && ! isFrameworkParameterMachinery (site))
        {
            site.projectCode = false; // one side, so that one description holds them all
            outside.sites.push_back (site);
        }
    }

    return outside.describe (false);
}
} // namespace realtime
