/*
 * Shares two lists across all instances: the windows marked hidden and every live watch. Each
 * watch stores whether its component is showing and outside any marked window. The framework's
 * peer and visibility callbacks, and setWindowHidden, all call update, which calls the owner only
 * when that stored answer flips. setWindowHidden walks a copy of the watch list and checks that
 * each watch still exists before updating it, because a callback may destroy other watches.
 */
#include "ui/binding/OnScreenWatch.h"

#include <algorithm>
#include <vector>

namespace vestrel::ui
{
namespace
{
// The windows marked hidden, and every watch there is. Message thread only.
std::vector<juce::Component*>& hiddenWindows()
{
    static std::vector<juce::Component*> windows;
    return windows;
}

std::vector<OnScreenWatch*>& allWatches()
{
    static std::vector<OnScreenWatch*> watches;
    return watches;
}
} // namespace

OnScreenWatch::OnScreenWatch (juce::Component& c, std::function<void (bool)> whenChanged)
    : juce::ComponentMovementWatcher (&c), component (c), onChange (std::move (whenChanged)), onScreen (isOnScreenNow())
{
    allWatches().push_back (this);
}

OnScreenWatch::~OnScreenWatch()
{
    auto& watches = allWatches();
    watches.erase (std::remove (watches.begin(), watches.end(), this), watches.end());
}

void OnScreenWatch::setWindowHidden (juce::Component& window, bool hidden)
{
    auto& windows = hiddenWindows();
    const auto marked = std::find (windows.begin(), windows.end(), &window);

    // Marking a window that is already marked, or unmarking one that isn't, returns here and wakes
    // no watch.
    if (hidden == (marked != windows.end()))
        return;

    if (hidden)
        windows.push_back (&window);
    else
        windows.erase (marked);

    // A watch told of the change may end others (a display that stops may close
    // something): each is looked for again before it is asked.
    const auto watches = allWatches();

    for (auto* watch : watches)
    {
        const auto& current = allWatches();

        // Only watches whose component is the window itself or lies inside it can have changed, so
        // the others are skipped.
        if (std::find (current.begin(), current.end(), watch) != current.end()
            && (&watch->component == &window || window.isParentOf (&watch->component)))
            watch->update();
    }
}

void OnScreenWatch::forgetWindow (juce::Component& window)
{
    auto& windows = hiddenWindows();
    windows.erase (std::remove (windows.begin(), windows.end(), &window), windows.end());
}

bool OnScreenWatch::isInHiddenWindow (const juce::Component& component)
{
    const auto& windows = hiddenWindows();
    // A component counts as hidden when it is a marked window or any descendant of one.
    return std::any_of (windows.begin(), windows.end(),
                        [&] (const juce::Component* window) { return window == &component || window->isParentOf (&component); });
}

bool OnScreenWatch::isOnScreenNow() const
{
    return component.isShowing() && ! isInHiddenWindow (component);
}

void OnScreenWatch::update()
{
    const auto now = isOnScreenNow();

    // Repeated framework notifications that leave the answer the same are absorbed here, so
    // onChange sees only real transitions.
    if (now == onScreen)
        return;

    onScreen = now;

    if (onChange != nullptr)
        onChange (now);
}

bool runTimerWhileOnScreen (juce::Timer& timer, int intervalMs, bool onScreen)
{
    if (! onScreen)
    {
        timer.stopTimer();
        return false;
    }

    // Returns true on every on-screen report, not only the first, so the owner refreshes each time
    // this is called with true.
    timer.startTimer (intervalMs);
    return true;
}
} // namespace vestrel::ui
