#pragma once

namespace vestrel::ui
{
// The X server reports a failed request to the process's one error handler. In a
// host that is the host's, and a toolkit's handler may end the host (GTK's does)
// for an error in a request the plug-in made: asking after a window the host or
// its window manager has just destroyed, say, which the framework does when it
// walks up a window's parents to see whether a window that moved holds its own.
// The framework installs a handler that ignores such errors only in a standalone
// application, never in a plug-in.
//
// This puts a handler in front of the host's that ignores the errors of the
// plug-in's own connections to the X server (the framework's and any marked with
// XConnectionOwnership), as the framework's own handler does in an application,
// and passes every other error on to the handler that was there before. The
// editor calls it whenever it opens: a host that has put its own handler back in
// the meantime gets ours in front of it again. At the module's unloading, the
// handler that was there before is put back if ours is still in place.
//
// Message thread only.
void keepOwnXErrorsFromHost();

// Marks a connection the plug-in opened itself (an X Display*) as its own, so its
// errors stay with it, for as long as this lives.
class XConnectionOwnership
{
public:
    explicit XConnectionOwnership (void* display);
    ~XConnectionOwnership();

    XConnectionOwnership (const XConnectionOwnership&) = delete;
    XConnectionOwnership& operator= (const XConnectionOwnership&) = delete;

private:
    void* const display;
};
} // namespace vestrel::ui
