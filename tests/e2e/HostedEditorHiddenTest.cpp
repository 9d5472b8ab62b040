#include <gtest/gtest.h>

// The host's own connection to the X server is looked up through the framework's
// X11 classes, declared only when asked for before its header is first included
// (after the test framework's, which Xlib's macros would rename).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "e2e/HostedEditorSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The hosted editor when the host hides its window and shows it again, and when the
// host (or its window manager) takes the editor's window away under it.
using namespace vestrel::e2e;

namespace
{
constexpr double sampleRate = 48000.0;

bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

// Where the LFO preview sits in the editor at its default scale: it moves on its own.
const juce::Rectangle<int> lfoPreview { 880, 148, 204, 72 };
// The scope's plot and the filter response: displays that follow the sound.
const juce::Rectangle<int> scopePlot { 304, 80, 552, 240 };
const juce::Rectangle<int> filterPlot { 304, 368, 552, 136 };

// Sets a parameter the way a host's automation does, by the text the plug-in reads.
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    for (auto* parameter : vestrel::host::automatableParameters (plugin))
    {
        if (parameter->getName (64) == name)
        {
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
            return;
        }
    }

    ADD_FAILURE() << "no parameter " << name;
}

// How many pixels of `area` differ between two pictures, beyond `tolerance`.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0,
                     juce::Rectangle<int> leftOut = {})
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! leftOut.contains (x, y) && rgbDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                ++count;

    return count;
}

// The backdrop beneath the host window while it is hidden: pure blue, a colour the
// editor never shows.
constexpr unsigned long backdropPixel = 0x0000FF;

// Pixels that are neither the backdrop's blue nor (nearly) black, the colour a
// host's window may show before its content draws: what the editor has drawn.
int drawnPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += rgbDistance (c, juce::Colours::black) > 24 && rgbDistance (c, juce::Colour (0xFF0000FFu)) > 24 ? 1 : 0;
        }

    return count;
}

//==============================================================================
// What a toolkit's X error handler would be told: the tests stand in for the host's.
struct XErrorSeen
{
    ::Display* display;
    int request;
    int error;
};

std::vector<XErrorSeen>& xErrorsSeen()
{
    static std::vector<XErrorSeen> seen;
    return seen;
}

int recordXError (::Display* display, XErrorEvent* event)
{
    xErrorsSeen().push_back ({ display, event->request_code, event->error_code });
    return 0;
}

// The deepest window under `top` as large as the editor: the plug-in's own.
::Window deepestEditorSizedWindow (::Display* display, ::Window top, int depth = 0)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;

    if (depth > 0)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, top, &attributes) && attributes.width == 1100 && attributes.height == 680)
            found = top;
    }

    if (XQueryTree (display, top, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count; ++i)
            if (const auto deeper = deepestEditorSizedWindow (display, children[i], depth + 1); deeper != 0)
                found = deeper;

        if (children != nullptr)
            XFree (children);
    }

    return found;
}

// Takes the plug-in's window out of the host's window `host` shows it in, into a
// window elsewhere, and destroys that: a window the plug-in still holds is gone.
// False when the host's window holds no window the size of the editor.
bool destroyThePluginsWindowUnder (::Display* display, juce::Component& host)
{
    const auto hostWindow = reinterpret_cast<::Window> (host.getPeer()->getNativeHandle());
    const auto pluginWindow = deepestEditorSizedWindow (display, hostWindow);

    if (pluginWindow == 0)
        return false;

    const auto elsewhere = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XReparentWindow (display, pluginWindow, elsewhere, 0, 0);
    XDestroyWindow (display, elsewhere);
    return true;
}
} // namespace

// Hosts often close a plug-in's window by hiding their own. Whatever changed while it
// was hidden, the first picture of the window shown again is the whole editor as it
// is now: the same as once it has settled, the LFO preview's own motion aside.
TEST (HostedEditor, AWindowShownAgainDrawsTheWholeEditorAtOnceWithWhatChangedWhileHidden)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    const ScopedHome home;
    auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
    ASSERT_TRUE (loaded) << loaded.error.toStdString();
    auto& plugin = *loaded.instance;
    std::unique_ptr<juce::AudioProcessorEditor> view (plugin.createEditorIfNeeded());
    ASSERT_NE (view, nullptr);

    {
        HostWindow window (*view);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (window)); }));
        settle (500);
        const auto before = grabScreen (window);

        // Beneath the window, a backdrop of one colour of the test's own: what shows
        // wherever the editor hasn't drawn once the window is shown again.
        auto* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto place = placeOnScreen (display, window);
        ASSERT_TRUE (place.has_value());
        const auto backdrop = XCreateSimpleWindow (display, DefaultRootWindow (display), place->x, place->y,
                                                   static_cast<unsigned> (window.getWidth()),
                                                   static_cast<unsigned> (window.getHeight()), 0, 0, backdropPixel);
        XMapWindow (display, backdrop);
        XLowerWindow (display, backdrop);
        XSync (display, False);

        // Hidden, as a host "closes" it; the editor notices within a poll. Then the
        // host changes the sound: a brighter oscillator and a lower cutoff.
        window.setShown (false);
        settle (1200);
        setParameter (plugin, "osc 1 wave", "pulse");
        setParameter (plugin, "osc 1 dcw", "1");
        setParameter (plugin, "cutoff", "800");
        settle (300);

        // Shown again: the first picture in which the editor has drawn anything (the
        // host's own window may show first, in one colour).
        window.setShown (true);
        juce::Image first;
        ASSERT_TRUE (dispatchUntil ([&]
                                    {
                                        first = grabScreen (window);
                                        return first.isValid() && drawnPixels (first) > 1000;
                                    },
                                    5000));
        settle (1500);
        const auto settled = grabScreen (window);
        saveSnapshot (first, "hosted-editor-shown-again-first");
        saveSnapshot (settled, "hosted-editor-shown-again-settled");

        // The changes show once settled...
        EXPECT_GT (differingPixels (before, settled, scopePlot, 24), 500) << "the scope shows the brighter wave";
        EXPECT_GT (differingPixels (before, settled, filterPlot, 24), 100) << "the filter curve moved";

        // ... and in the first picture already, which is all there.
        EXPECT_EQ (differingPixels (first, settled, first.getBounds(), 0, lfoPreview), 0);
        EXPECT_TRUE (looksLikeTheEditor (first));

        view.reset();
        XDestroyWindow (display, backdrop);
        XCloseDisplay (display);
    }
}

// A host or its window manager may destroy the window the plug-in's window sits in
// while the plug-in still holds it. The framework then asks the X server about a
// window that is gone (its parents, whenever a window on the screen moves), and a
// toolkit's error handler, which is the whole process's, may end the host for it:
// none of the plug-in's own errors may reach it.
TEST (HostedEditor, AWindowDestroyedUnderThePluginSendsNoErrorToTheHostsHandler)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    xErrorsSeen().clear();
    const auto previousHandler = XSetErrorHandler (recordXError);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto root = DefaultRootWindow (display);
    ::Window mover = 0;

    {
        const ScopedHome home;
        auto loaded = vestrel::host::loadVst3 (vestrel::host::builtBundle(), sampleRate, 512);
        ASSERT_TRUE (loaded) << loaded.error.toStdString();
        std::unique_ptr<juce::AudioProcessorEditor> view (loaded.instance->createEditorIfNeeded());
        ASSERT_NE (view, nullptr);

        HostWindow window (*view);
        ASSERT_TRUE (dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (window)); }));

        // The plug-in's window is taken elsewhere, and that window destroyed.
        ASSERT_TRUE (destroyThePluginsWindowUnder (display, window));
        XSync (display, False);
        settle (200);

        // A window on the screen moves.
        mover = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow (display, mover);
        XSync (display, False);
        settle (100);
        XMoveWindow (display, mover, 30, 30);
        XSync (display, False);
        settle (700);

        // And the host closes the editor.
        view.reset();
        settle (200);
    }

    settle (200);
    XDestroyWindow (display, mover);
    XSync (display, False);
    XSetErrorHandler (previousHandler);

    // The host's own errors (its embedding window lost its child) are the host's.
    auto* hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    for (const auto& seen : xErrorsSeen())
        EXPECT_TRUE (seen.display == hostDisplay || seen.display == display)
            << "an error of the plug-in's: request " << seen.request << ", error " << seen.error;

    XCloseDisplay (display);
}

// The X server's errors go through one handler per process, the host's. Two copies
// of the module in one process (the bundle installed under two paths), more editors
// at once than any fixed table holds, opened in turns: the host's handler stays the
// one in place, every error on the host's own connection reaches it once, and none
// of the plug-in's, from any copy or any editor, ever does.
TEST (HostedEditor, ManyEditorsOfTwoModuleCopiesLeaveTheHostsXErrorHandlerAlone)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    constexpr int editorsOfFirstCopy = 18;
    constexpr int editorsOfSecondCopy = 2;

    const ScopedHome home;
    const auto copies = home.folder.getChildFile ("modules");
    std::vector<juce::File> bundles;

    for (const auto* name : { "first", "second" })
    {
        const auto bundle = copies.getChildFile (name).getChildFile ("Vestrel.vst3");
        ASSERT_TRUE (bundle.getParentDirectory().createDirectory());
        ASSERT_TRUE (vestrel::host::builtBundle().copyDirectoryTo (bundle));
        bundles.push_back (bundle);
    }

    // An error Xlib handed on to a handler that loops would never come back: the
    // watchdog ends the run instead of letting it hang.
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool finished = false;
    std::thread watchdog ([&]
                          {
                              std::unique_lock lock (watchdogMutex);

                              if (! watchdogWake.wait_for (lock, std::chrono::seconds (60), [&] { return finished; }))
                              {
                                  std::fprintf (stderr, "an X error never came back from the handlers\n");
                                  std::abort();
                              }
                          });

    xErrorsSeen().clear();
    const auto previousHandler = XSetErrorHandler (recordXError);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto root = DefaultRootWindow (display);

    // Asking Xlib which handler is in place means setting one: the host's goes back.
    const auto handlerInPlace = [] { return XSetErrorHandler (recordXError); };

    // A request that fails on the host's own connection.
    const auto hostsOwnError = [&]
    {
        XMapWindow (display, 0x1fffffff);
        XSync (display, False);
    };

    struct Opened
    {
        vestrel::host::LoadedPlugin plugin;
        std::unique_ptr<juce::AudioProcessorEditor> view;
        std::unique_ptr<HostWindow> window;
    };

    std::vector<std::unique_ptr<Opened>> opened;

    const auto open = [&] (const juce::File& bundle)
    {
        auto o = std::make_unique<Opened>();
        o->plugin = vestrel::host::loadVst3 (bundle, sampleRate, 512);
        EXPECT_TRUE (o->plugin) << o->plugin.error.toStdString();

        if (! o->plugin)
            return false;

        o->view.reset (o->plugin.instance->createEditorIfNeeded());

        if (o->view == nullptr)
            return false;

        o->window = std::make_unique<HostWindow> (*o->view);
        const auto shown = dispatchUntil ([&] { return looksLikeTheEditor (grabScreen (*o->window)); });
        opened.push_back (std::move (o));
        return shown;
    };

    // The copies take turns first, then the first copy opens many more.
    ASSERT_TRUE (open (bundles[0]));
    ASSERT_TRUE (open (bundles[1]));

    for (int i = 1; i < editorsOfFirstCopy; ++i)
        ASSERT_TRUE (open (bundles[0])) << "editor " << i + 1;

    for (int i = 1; i < editorsOfSecondCopy; ++i)
        ASSERT_TRUE (open (bundles[1]));

    hostsOwnError();
    EXPECT_EQ (xErrorsSeen().size(), 1u) << "the host's own error reached its handler that often";
    xErrorsSeen().clear();
    EXPECT_EQ (handlerInPlace(), recordXError) << "a copy of the plug-in replaced the host's handler";

    // Every editor's window is taken away under it and destroyed, and a window on
    // the screen moves: each copy's framework and each editor's window watch ask
    // after windows that are gone.
    for (auto& o : opened)
        ASSERT_TRUE (destroyThePluginsWindowUnder (display, *o->window));

    XSync (display, False);
    const auto mover = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow (display, mover);
    XSync (display, False);
    settle (100);
    XMoveWindow (display, mover, 30, 30);
    XSync (display, False);
    settle (1200); // the window watches ask at least every second

    hostsOwnError();
    EXPECT_EQ (handlerInPlace(), recordXError);

    auto* hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    int hostsOwn = 0;

    for (const auto& seen : xErrorsSeen())
    {
        if (seen.display == display)
            ++hostsOwn;
        else
            EXPECT_EQ (seen.display, hostDisplay) << "an error of the plug-in's: request " << seen.request
                                                  << ", error " << seen.error;
    }

    EXPECT_EQ (hostsOwn, 1);

    opened.clear();
    settle (300);
    XDestroyWindow (display, mover);
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);

    {
        const std::scoped_lock lock (watchdogMutex);
        finished = true;
    }

    watchdogWake.notify_one();
    watchdog.join();
}
