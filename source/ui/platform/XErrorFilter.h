#pragma once

namespace vestrel::ui
{
// The X server reports a failed request to the connection that made it, and Xlib
// hands it to the process's one error handler: in a host, the host's, and a
// toolkit's handler may end the host (GTK's does) for an error in a request the
// plug-in made: asking after a window the host or its window manager has just
// destroyed, say, which the framework does when it walks up a window's parents to
// see whether a window that moved holds its own. The framework sets a handler that
// ignores such errors only in a standalone application, never in a plug-in.
//
// The process's handler is the host's to set, so it is never touched. Before it,
// Xlib asks each connection's own per-error-code hooks, and those are the
// connection's owner's alone: on the plug-in's own connections (the framework's,
// and any marked with XConnectionOwnership) every error code gets a hook that
// keeps the error with the connection, so it never reaches the process's handler.
// The host's connections, and those of any other copy of this module, keep theirs.
// Whatever a connection had before is put back when it stops being the plug-in's
// own or when the module is unloaded while it is still open, so nothing of this
// module is left for Xlib to call once it has gone.
//
// The hooks keep every error of those connections, so code that would learn of a
// failed request by putting a handler of its own in place for a moment (as the
// framework does once, when its connection opens, before any editor) hears nothing
// there: on these connections a request's failure shows only in what it returns.

// Keeps the errors of the framework's connection from the host. The editor calls
// it whenever it opens: an extension the framework has started on that connection
// since may have taken its error codes for a hook of its own.
void keepOwnXErrorsFromHost();

// Marks a connection the plug-in opened itself (an X Display*) as its own, so its
// errors stay with it, for as long as this lives or until the connection is closed.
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
