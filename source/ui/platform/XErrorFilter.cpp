// The framework's X11 classes (its connection to the server) are declared only
// when asked for, before its header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/XErrorFilter.h"

#include <array>
#include <atomic>

namespace vestrel::ui
{
namespace
{
// The plug-in's own connections besides the framework's: a window watch each per
// open editor, so a few places are plenty. Read by the handler on whatever thread
// meets an error, so they are atomics; written on the message thread.
std::array<std::atomic<::Display*>, 16> ownConnections {};

// The handler that was in place when ours went in front of it.
std::atomic<XErrorHandler> previousHandler { nullptr };

bool isOwnConnection (::Display* display) noexcept
{
    if (display == nullptr)
        return false;

    if (auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating())
        if (windowing->getDisplay() == display)
            return true;

    for (const auto& own : ownConnections)
        if (own.load (std::memory_order_acquire) == display)
            return true;

    return false;
}

int filterXError (::Display* display, XErrorEvent* event)
{
    // The plug-in's requests that fail are its own business: the framework and the
    // window watch expect windows to go away under them and carry on.
    if (isOwnConnection (display))
        return 0;

    if (const auto previous = previousHandler.load (std::memory_order_acquire))
        return previous (display, event);

    return 0;
}

// Puts the host's handler back when the module goes, if ours is still the one in
// place; a handler installed after ours is left as it is.
struct RestoreAtUnload
{
    ~RestoreAtUnload()
    {
        const auto previous = previousHandler.load();

        if (previous == nullptr)
            return;

        if (const auto current = XSetErrorHandler (previous); current != filterXError)
            XSetErrorHandler (current);
    }
};

RestoreAtUnload restoreAtUnload;
} // namespace

void keepOwnXErrorsFromHost()
{
    // Asking Xlib for the handler in place means setting one: ours goes in, and
    // whatever was there (ours again, or a handler the host has put in since) is
    // kept as the one to pass other errors to.
    if (const auto current = XSetErrorHandler (filterXError); current != filterXError)
        previousHandler.store (current, std::memory_order_release);
}

XConnectionOwnership::XConnectionOwnership (void* d) : display (d)
{
    if (display == nullptr)
        return;

    for (auto& own : ownConnections)
    {
        ::Display* expected = nullptr;

        if (own.compare_exchange_strong (expected, static_cast<::Display*> (display)))
            return;
    }

    // More connections than places: its errors go to the host as before.
    jassertfalse;
}

XConnectionOwnership::~XConnectionOwnership()
{
    if (display == nullptr)
        return;

    for (auto& own : ownConnections)
    {
        auto* expected = static_cast<::Display*> (display);

        if (own.compare_exchange_strong (expected, nullptr))
            return;
    }
}
} // namespace vestrel::ui
