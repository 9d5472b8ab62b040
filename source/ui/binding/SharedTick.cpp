#include "ui/binding/SharedTick.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vestrel::ui
{
namespace
{
// The editors' windows and whether their hosts show them.
std::vector<std::pair<const void*, bool>>& windows()
{
    static std::vector<std::pair<const void*, bool>> list;
    return list;
}

bool allWindowsHidden()
{
    const auto& list = windows();
    return ! list.empty() && std::none_of (list.begin(), list.end(), [] (const auto& w) { return w.second; });
}
} // namespace

// The one timer: it exists while anything ticks.
class SharedTick::Clock final : private juce::Timer
{
public:
    static void add (SharedTick& subscriber)
    {
        if (instance == nullptr)
            instance = new Clock();

        instance->subscribers.push_back (&subscriber);
        instance->runUnlessResting (false);
    }

    // Starts or stops the timer as the windows say; a timer started again ticks at once.
    static void windowsChanged()
    {
        if (instance != nullptr)
            instance->runUnlessResting (true);
    }

    static void remove (SharedTick& subscriber)
    {
        auto* clock = instance;

        if (clock == nullptr)
            return;

        auto& list = clock->subscribers;

        if (const auto found = std::find (list.begin(), list.end(), &subscriber); found != list.end())
        {
            // During a tick the list is being walked: the place is emptied now and
            // closed up after the walk.
            if (clock->walking)
                *found = nullptr;
            else
                list.erase (found);
        }

        clock->goIfUnused();
    }

private:
    Clock() = default;

    void runUnlessResting (bool tickWhenStarted)
    {
        if (allWindowsHidden())
        {
            stopTimer();
            return;
        }

        if (isTimerRunning())
            return;

        startTimer (intervalMs);

        if (tickWhenStarted)
            timerCallback();
    }

    void timerCallback() override
    {
        walking = true;

        // By index: a tick may start others, which join at the end.
        for (size_t i = 0; i < subscribers.size(); ++i)
            if (auto* subscriber = subscribers[i])
                subscriber->tick();

        walking = false;
        subscribers.erase (std::remove (subscribers.begin(), subscribers.end(), nullptr), subscribers.end());
        goIfUnused();
    }

    void goIfUnused()
    {
        if (walking || ! subscribers.empty())
            return;

        instance = nullptr;
        delete this;
    }

    static Clock* instance;
    std::vector<SharedTick*> subscribers;
    bool walking = false;
};

SharedTick::Clock* SharedTick::Clock::instance = nullptr;

void SharedTick::setWindowShown (const void* window, bool shown)
{
    auto& list = windows();
    const auto found = std::find_if (list.begin(), list.end(), [window] (const auto& w) { return w.first == window; });

    if (found != list.end())
        found->second = shown;
    else
        list.emplace_back (window, shown);

    Clock::windowsChanged();
}

void SharedTick::forgetWindow (const void* window)
{
    auto& list = windows();
    list.erase (std::remove_if (list.begin(), list.end(), [window] (const auto& w) { return w.first == window; }), list.end());
    Clock::windowsChanged();
}

bool SharedTick::isResting() { return allWindowsHidden(); }

SharedTick::~SharedTick()
{
    stopTicking();
}

void SharedTick::startTicking()
{
    if (ticking)
        return;

    ticking = true;
    Clock::add (*this);
}

void SharedTick::stopTicking()
{
    if (! ticking)
        return;

    ticking = false;
    Clock::remove (*this);
}
} // namespace vestrel::ui
