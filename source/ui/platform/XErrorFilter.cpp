// The framework's X11 classes (its connection to the server) are declared only
// when asked for, before its header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/platform/XErrorFilter.h"

// Xlib's per-connection hooks are declared with its internals.
#include <X11/Xlibint.h>
#undef min
#undef max

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace vestrel::ui
{
namespace
{
using WireToError = Bool (*) (::Display*, XErrorEvent*, xError*);

// Xlib keeps one hook for each error code a byte can carry; 0 is never an error.
constexpr int firstErrorCode = 1;
constexpr int lastErrorCode = 255;

// A failed request of the plug-in's is its own business: the framework and the
// window watch expect windows to go away under them and carry on. Returning False
// tells Xlib the error has been dealt with, so no handler is called for it.
Bool keepWithConnection (::Display*, XErrorEvent*, xError*)
{
    return False;
}

// One connection whose hooks are ours: what it had before, to put back, and the
// extension number under which Xlib tells us when it closes.
struct OwnConnection
{
    ::Display* display = nullptr;
    int closeHookNumber = 0;
    int owners = 0; // each keep() counts, each release() takes one back
    std::array<WireToError, lastErrorCode + 1> previous {};
};

int forgetClosedConnection (::Display*, XExtCodes*);

// Every connection the plug-in keeps its errors on. Changed on the message thread
// and when a connection closes, which may be elsewhere, hence the lock; the hooks
// themselves need no state.
class OwnConnections
{
public:
    ~OwnConnections()
    {
        // The module is going while connections it hooked are still open: they get
        // back what they had, so Xlib never calls into code that is no longer there.
        const std::scoped_lock lock (mutex);

        for (auto& connection : connections)
            putBack (connection);

        connections.clear();
    }

    void keep (::Display* display)
    {
        if (display == nullptr)
            return;

        const std::scoped_lock lock (mutex);
        auto* connection = find (display);

        if (connection == nullptr)
        {
            auto* codes = XAddExtension (display);

            if (codes == nullptr)
                return;

            connection = &connections.emplace_back();
            connection->display = display;
            connection->closeHookNumber = codes->extension;
            XESetCloseDisplay (display, codes->extension, forgetClosedConnection);
        }

        ++connection->owners;

        // Each code is taken again when an extension started since has set a hook of
        // its own there; that hook is the one to put back later.
        for (int code = firstErrorCode; code <= lastErrorCode; ++code)
            if (const auto before = XESetWireToError (display, code, keepWithConnection); before != keepWithConnection)
                connection->previous[(size_t) code] = before;
    }

    void release (::Display* display)
    {
        const std::scoped_lock lock (mutex);

        if (auto* connection = find (display); connection != nullptr && --connection->owners == 0)
        {
            putBack (*connection);
            erase (display);
        }
    }

    // Called by Xlib while the connection closes: nothing is to be put back then.
    void forget (::Display* display)
    {
        const std::scoped_lock lock (mutex);
        erase (display);
    }

private:
    OwnConnection* find (::Display* display)
    {
        const auto found = std::find_if (connections.begin(), connections.end(),
                                         [display] (const auto& c) { return c.display == display; });
        return found != connections.end() ? &*found : nullptr;
    }

    void erase (::Display* display)
    {
        connections.erase (std::remove_if (connections.begin(), connections.end(),
                                           [display] (const auto& c) { return c.display == display; }),
                           connections.end());
    }

    static void putBack (const OwnConnection& connection)
    {
        for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        {
            const auto current = XESetWireToError (connection.display, code, connection.previous[(size_t) code]);

            // A hook set over ours since is someone else's and stays.
            if (current != keepWithConnection)
                XESetWireToError (connection.display, code, current);
        }

        XESetCloseDisplay (connection.display, connection.closeHookNumber, nullptr);
    }

    std::mutex mutex;
    std::vector<OwnConnection> connections;
};

OwnConnections ownConnections;

int forgetClosedConnection (::Display* display, XExtCodes*)
{
    ownConnections.forget (display);
    return 0;
}
} // namespace

void keepOwnXErrorsFromHost()
{
    if (auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating())
        ownConnections.keep (windowing->getDisplay());
}

XConnectionOwnership::XConnectionOwnership (void* d) : display (d)
{
    ownConnections.keep (static_cast<::Display*> (display));
}

XConnectionOwnership::~XConnectionOwnership()
{
    ownConnections.release (static_cast<::Display*> (display));
}
} // namespace vestrel::ui
