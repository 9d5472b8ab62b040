#pragma once

#include <juce_events/juce_events.h>

namespace vestrel::testing
{
// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool dispatchUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

// Runs the message loop for a while, so posted work and timers come round.
inline void settle (int ms) { dispatchUntil ([] { return false; }, ms); }
} // namespace vestrel::testing
