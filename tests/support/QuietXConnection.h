#pragma once

#include <X11/Xlib.h>
#include <X11/Xproto.h>

// Xlib's per-connection error hook, declared with its internals (whose min and max
// macros a test can do without).
extern "C" Bool (*XESetWireToError (Display*, int, Bool (*) (Display*, XErrorEvent*, xError*))) (Display*, XErrorEvent*,
                                                                                                   xError*);

namespace vestrel::testing
{
// A connection of the test's own for looking at windows that may go while it looks
// (a menu closing, a dialog answered): a request about a window that is gone only
// fails, instead of reaching the process's error handler, whose default ends the
// program. The hooks belong to this connection alone.
inline ::Display* openQuietXConnection()
{
    auto* display = XOpenDisplay (nullptr);

    if (display != nullptr)
        for (int code = 1; code <= 255; ++code)
            XESetWireToError (display, code, [] (::Display*, XErrorEvent*, xError*) -> Bool { return False; });

    return display;
}
} // namespace vestrel::testing
