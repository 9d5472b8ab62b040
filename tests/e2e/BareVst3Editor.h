#pragma once

// The bare host's side of an open editor: a plain X window of the host's own holding
// the plug-in's view, and the host's run loop, offered through the view's frame, on
// which the plug-in does its UI work on the host's UI thread. Include after the
// framework's headers: Xlib's macros would rename some of theirs.

#include "e2e/BareVst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace vestrel::testing::bare
{
class RunLoopFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (sameIid (requested, FUnknown_iid) || sameIid (requested, IPlugFrame_iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (sameIid (requested, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    // One turn of the host's loop: waits up to `milliseconds` for a registered
    // descriptor, calls the handlers of those ready, then the timers that are due.
    void turn (int milliseconds)
    {
        const auto watched = handlers;
        std::vector<pollfd> fds;
        for (const auto& h : watched)
            fds.push_back ({ h.fd, POLLIN, 0 });

        if (poll (fds.data(), fds.size(), milliseconds) > 0)
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (watched[i]))
                {
                    ++dispatched;
                    watched[i].handler->onFDIsSet (watched[i].fd);
                }

        const auto now = Clock::now();
        for (const auto& t : std::vector<Timer> (timers))
            if (now >= t.due)
            {
                for (auto& kept : timers)
                    if (kept.handler == t.handler)
                        kept.due = now + kept.interval;
                t.handler->onTimer();
            }
    }

    // How many times the loop has called into the plug-in's handlers.
    int dispatched = 0;

private:
    using Clock = std::chrono::steady_clock;

    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool isRegistered (const Handler& h) const
    {
        return std::any_of (handlers.begin(), handlers.end(), [&] (const Handler& r) { return r.handler == h.handler && r.fd == h.fd; });
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// The plug-in's editor open in a window of the host's, for as long as this lives.
// Create and end it on the host's UI thread.
class OpenEditor
{
public:
    explicit OpenEditor (Plugin& plugin)
    {
        display = XOpenDisplay (nullptr);
        view = plugin.controller->createView (Vst::ViewType::kEditor);
        if (display == nullptr || view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;

        ViewRect size;
        view->getSize (&size);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                      static_cast<unsigned int> (juce::jmax (1, size.getWidth())),
                                      static_cast<unsigned int> (juce::jmax (1, size.getHeight())), 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        view->setFrame (&frame);
        attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    ~OpenEditor()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    explicit operator bool() const noexcept { return attached; }

    RunLoopFrame frame;

private:
    Display* display = nullptr;
    ::Window window = 0;
    IPlugView* view = nullptr;
    bool attached = false;
};
} // namespace vestrel::testing::bare
