#include <gtest/gtest.h>

#include "ui/UiTestSupport.h"
#include "ui/platform/HostWindowWatch.h"

#include <X11/Xlib.h>

#include <memory>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

// The window watch's word that the pointer has come into the editor's window, as the
// X server's own crossing events give it: moved in from outside, after a grab ends
// over the window, and back from a window inside it.
namespace
{
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// A top-level window standing in for the editor's.
struct EditorWindow : public juce::Component
{
    EditorWindow()
    {
        setBounds (200, 200, 300, 200);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// The test's own connection, which moves the pointer and grabs it as another
// program (a menu, a window manager) would.
struct Server
{
    Server() : display (XOpenDisplay (nullptr)) {}
    ~Server()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The pointer to a point of the screen, as a hand moving the mouse there.
    void pointerTo (int x, int y)
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
        XSync (display, False);
    }

    bool isViewable (::Window window)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    ::Display* const display;
};

// Runs the message loop for a while and tells whether an entry was heard in it: the
// entries that must not come have nothing else to wait for.
bool anotherEntryWithin (const int& entries, int ms)
{
    const auto before = entries;
    return dispatchUntil ([&] { return entries != before; }, ms);
}
} // namespace

TEST (HostWindowWatchPointer, OnlyThePointerComingInFromOutsideIsAnEntry)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    Server server;
    ASSERT_NE (server.display, nullptr);

    EditorWindow window;
    const auto native = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    ASSERT_TRUE (dispatchUntil ([&] { return server.isViewable (native); }));

    int entries = 0;
    HostWindowWatch watch { window, [] (bool) {}, [&] (juce::Point<int>, bool) { ++entries; } };

    const auto outside = juce::Point<int> (20, 20);
    const auto inside = window.getScreenBounds().getCentre();

    // The pointer moved in from outside: an entry each time. (Again until heard: the
    // server may take the test's first move before the watch's wish to hear of it.)
    ASSERT_TRUE (dispatchUntil ([&]
                                {
                                    server.pointerTo (outside.x, outside.y);
                                    server.pointerTo (inside.x, inside.y);
                                    return anotherEntryWithin (entries, 100);
                                }));

    // Another program grabs the pointer and lets it go (a menu opens and closes)
    // while it rests over the window: it never left.
    XGrabPointer (server.display, DefaultRootWindow (server.display), False, ButtonPressMask, GrabModeAsync,
                  GrabModeAsync, None, None, CurrentTime);
    XSync (server.display, False);
    XUngrabPointer (server.display, CurrentTime);
    XSync (server.display, False);
    EXPECT_FALSE (anotherEntryWithin (entries, 500)) << "a grab ending over the window counted as an entry";

    // Into a window inside the editor's (as a plug-in's own child window would be)
    // and back out of it: still inside all along.
    const auto child = XCreateSimpleWindow (server.display, native, 0, 0, 60, 60, 0, 0, 0);
    XMapWindow (server.display, child);
    XSync (server.display, False);
    const auto inChild = window.getScreenPosition() + juce::Point<int> (30, 30);
    server.pointerTo (inChild.x, inChild.y);
    server.pointerTo (inside.x, inside.y);
    EXPECT_FALSE (anotherEntryWithin (entries, 500)) << "coming back from a window inside counted as an entry";
    XDestroyWindow (server.display, child);
    XSync (server.display, False);

    // The watch still hears the pointer come in.
    server.pointerTo (outside.x, outside.y);
    server.pointerTo (inside.x, inside.y);
    EXPECT_TRUE (anotherEntryWithin (entries, 3000)) << "the pointer coming in was not heard";
}
