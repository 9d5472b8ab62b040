#include <gtest/gtest.h>

#include "ui/platform/XErrorFilter.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

// The plug-in's X connections keep their own errors through hooks of their own, and
// give back what they had once they stop being the plug-in's. The process's handler
// (the host's, played here by the test's) is never replaced.
namespace
{
std::vector<::Display*>& errorsSeen()
{
    static std::vector<::Display*> seen;
    return seen;
}

int recordError (::Display* display, XErrorEvent*)
{
    errorsSeen().push_back (display);
    return 0;
}

// A request the server refuses: no window has this id.
void failARequest (::Display* display)
{
    XMapWindow (display, 0x1fffffff);
    XSync (display, False);
}
} // namespace

TEST (XErrorFilter, AConnectionKeepsItsErrorsWhileItIsThePluginsAndGivesTheHooksBackAfter)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    errorsSeen().clear();
    const auto hostsHandler = XSetErrorHandler (recordError);

    auto* plugins = XOpenDisplay (nullptr);
    auto* hosts = XOpenDisplay (nullptr);
    ASSERT_NE (plugins, nullptr);
    ASSERT_NE (hosts, nullptr);

    {
        const vestrel::ui::XConnectionOwnership ownership (plugins);

        // A second owner that comes and goes leaves the connection the plug-in's.
        std::make_unique<vestrel::ui::XConnectionOwnership> (plugins).reset();

        failARequest (plugins);
        EXPECT_TRUE (errorsSeen().empty()) << "the plug-in's error reached the process's handler";

        failARequest (hosts);
        ASSERT_EQ (errorsSeen().size(), 1u) << "the host's own error must reach its handler";
        EXPECT_EQ (errorsSeen().front(), hosts);

        // The handler in place is still the one the host set.
        EXPECT_EQ (XSetErrorHandler (recordError), recordError);
    }

    // No longer the plug-in's: its errors go where any connection's go.
    errorsSeen().clear();
    failARequest (plugins);
    ASSERT_EQ (errorsSeen().size(), 1u) << "the connection's own hooks were not given back";
    EXPECT_EQ (errorsSeen().front(), plugins);

    // A connection that closes while it is the plug-in's is simply forgotten.
    {
        auto* closing = XOpenDisplay (nullptr);
        ASSERT_NE (closing, nullptr);
        const vestrel::ui::XConnectionOwnership ownership (closing);
        XCloseDisplay (closing);
    }

    XCloseDisplay (hosts);
    XCloseDisplay (plugins);
    XSetErrorHandler (hostsHandler);
}
