// JUCE 7.0.5 asks the X server only for existing window-manager atoms
// (WM_PROTOCOLS, WM_DELETE_WINDOW, ...) and then sets window properties with
// them. On a bare virtual display with no window manager those atoms don't exist
// yet, the property request names atom 0 and Xlib ends the process. Creating the
// atoms before JUCE opens its connection, and holding a connection open so the
// server doesn't reset and forget them, lets the editor tests open real windows.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
struct BareDisplaySupport
{
    BareDisplaySupport()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        // Kept open for the life of the process (never closed on purpose).
        if (auto* display = openDisplay (nullptr))
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                      "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_STATE_SKIP_TASKBAR" })
                internAtom (display, name, 0);
    }
};

const BareDisplaySupport bareDisplaySupport;
} // namespace
