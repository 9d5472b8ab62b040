#pragma once

#include <juce_events/juce_events.h>

namespace vestrel::ui
{
// Thirty ticks a second on the message thread, from one timer that every
// subscriber in the process shares.
//
// The editor's controls each follow a parameter, and something must look every
// 33 ms at what the host's audio thread marked. With a timer each, a hundred and
// fifty of them, started a few milliseconds apart, woke the host's GUI thread a
// thousand times a second to do nothing; sharing one timer wakes it thirty times.
// A subscriber started or stopped during a tick is ticked from the next one on.
//
// Hosts often hide an editor's window rather than close it. While there are editors
// and the host hides the window of every one of them, nobody sees a control and the
// tick rests; the moment one is shown again it ticks at once, so what changed
// meanwhile shows in the first frame.
//
// Message thread only.
class SharedTick
{
public:
    static constexpr int intervalMs = 33;

    SharedTick() = default;
    virtual ~SharedTick();

    void startTicking();
    void stopTicking();
    bool isTicking() const noexcept { return ticking; }

    // An editor's window, shown or hidden by its host; and the window gone.
    static void setWindowShown (const void* window, bool shown);
    static void forgetWindow (const void* window);
    // True while the tick rests behind hidden windows.
    static bool isResting();

protected:
    virtual void tick() = 0;

private:
    class Clock;
    bool ticking = false;

    JUCE_DECLARE_NON_COPYABLE (SharedTick)
};
} // namespace vestrel::ui
