#include "ui/SharedTick.h"

#include <algorithm>
#include <vector>

namespace vestrel::ui
{
// The one timer: it exists while anything ticks.
class SharedTick::Clock final : private juce::Timer
{
public:
    static void add (SharedTick& subscriber)
    {
        if (instance == nullptr)
            instance = new Clock();

        instance->subscribers.push_back (&subscriber);

        if (! instance->isTimerRunning())
            instance->startTimer (intervalMs);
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
