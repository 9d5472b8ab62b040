#include "ui/platform/HostWindowWatch.h"

#include "ui/platform/XErrorFilter.h"

#include <X11/Xlib.h>

#include <optional>
#include <utility>

namespace vestrel::ui
{
namespace
{
// How often the server is asked: hiding is noticed within half a second (an
// editor that goes on drawing that long costs next to nothing), and a window shown
// again is heard of from the server's event, with this as the fallback.
constexpr int pollWhileShownMs = 500;
constexpr int pollWhileHiddenMs = 1000;
} // namespace

// The watch's own connection to the X server: the framework's is its own, and
// events asked for there would go to the framework, which drops them.
struct HostWindowWatch::Connection
{
    Connection() : display (XOpenDisplay (nullptr)), ownership (display) {}

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // Hears of the window becoming visible from now on: the server sends that
    // event whenever a window that could not be seen can be seen again; and of the
    // pointer coming into it.
    void watch (::Window newWindow)
    {
        window = newWindow;

        if (display != nullptr && window != 0)
        {
            XSelectInput (display, window, VisibilityChangeMask | EnterWindowMask);
            XFlush (display);
        }
    }

    // Whether the window can be seen now: it and all its parents mapped. A window
    // that is gone can't be seen.
    bool isViewable()
    {
        if (display == nullptr || window == 0)
            return true;

        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return false;

        // The framework may not yet have sent the request that makes the window when
        // it was first watched, which the server then refused: it is asked again.
        if ((attributes.your_event_mask & VisibilityChangeMask) == 0)
            watch (window);

        return attributes.map_state == IsViewable;
    }

    // Where the pointer is in the window now, and whether a button is held; nothing
    // when it is elsewhere.
    std::optional<std::pair<juce::Point<int>, bool>> pointer()
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XWindowAttributes attributes {};

        if (display == nullptr || window == 0 || ! XQueryPointer (display, window, &root, &child, &rootX, &rootY, &x, &y, &mask)
            || XGetWindowAttributes (display, window, &attributes) == 0 || x < 0 || y < 0 || x >= attributes.width
            || y >= attributes.height)
            return {};

        constexpr unsigned int anyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
        return std::pair { juce::Point<int> { x, y }, (mask & anyButton) != 0 };
    }

    ::Display* const display;
    const XConnectionOwnership ownership;
    ::Window window = 0;
};

HostWindowWatch::HostWindowWatch (juce::Component& c, std::function<void (bool)> whenChanged,
                                  std::function<void (juce::Point<int>, bool)> whenPointerEntered)
    : juce::ComponentMovementWatcher (&c), component (c), onChange (std::move (whenChanged)),
      onPointerEntered (std::move (whenPointerEntered)), connection (std::make_unique<Connection>())
{
    if (connection->display == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (connection->display), [this] (int) { readEvents(); });

    // A component already in a window: its state is taken as it is, untold.
    if (auto* peer = component.getPeer())
    {
        connection->watch (reinterpret_cast<::Window> (peer->getNativeHandle()));
        shown = connection->isViewable();
        startTimer (shown ? pollWhileShownMs : pollWhileHiddenMs);
    }
}

HostWindowWatch::~HostWindowWatch()
{
    stopTimer();

    if (connection->display != nullptr)
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (connection->display));
}

void HostWindowWatch::componentPeerChanged()
{
    if (connection->display == nullptr)
        return;

    auto* peer = component.getPeer();
    connection->watch (peer != nullptr ? reinterpret_cast<::Window> (peer->getNativeHandle()) : 0);

    if (peer != nullptr)
        check();
    else
        setShown (true);
}

void HostWindowWatch::check()
{
    setShown (connection->isViewable());
}

void HostWindowWatch::readEvents()
{
    auto* display = connection->display;
    bool visibilityChanged = false;
    bool pointerEntered = false;

    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        visibilityChanged = visibilityChanged || event.type == VisibilityNotify;
        // Only the pointer coming in from outside: a grab starting or ending (a menu
        // closing) moves no pointer, and coming back from a window inside this one
        // is no entry into it.
        pointerEntered = pointerEntered
                         || (event.type == EnterNotify && event.xcrossing.mode == NotifyNormal
                             && event.xcrossing.detail != NotifyInferior);
    }

    if (visibilityChanged)
        check();

    // Where the pointer is by now: it may have gone on moving since it came in.
    if (pointerEntered && onPointerEntered != nullptr)
        if (const auto pointer = connection->pointer())
            onPointerEntered (pointer->first, pointer->second);
}

void HostWindowWatch::setShown (bool nowShown)
{
    // While there is a window, its state is asked after on a timer.
    if (connection->window != 0)
        startTimer (nowShown ? pollWhileShownMs : pollWhileHiddenMs);
    else
        stopTimer();

    if (nowShown == shown)
        return;

    shown = nowShown;

    if (onChange != nullptr)
        onChange (shown);
}
} // namespace vestrel::ui
