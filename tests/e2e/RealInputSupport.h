#pragma once

#include "e2e/HostedEditorSupport.h"
#include "support/QuietXConnection.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <functional>
#include <optional>

// A user's hand on the hosted editor: clicks and keys sent through the X server
// (xdotool), so they reach the plug-in's window as a person's do, through the
// framework's event dispatch, global mouse listeners and the window manager's
// focus handling. The program links X11; xdotool comes from tools/deps.sh.
namespace vestrel::e2e
{
inline bool windowManagerRuns()
{
    auto* display = vestrel::testing::openQuietXConnection();

    if (display == nullptr)
        return false;

    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;

    if (check != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                &items, &after, &data)
                == Success
            && data != nullptr)
        {
            found = items == 1;
            XFree (data);
        }
    }

    XCloseDisplay (display);
    return found;
}

// Whether a test of this window setting runs on this display: run-with-openbox.sh
// starts a display for each setting and names its window manager ("none" or
// "openbox"); the tests of the other settings skip.
inline bool runsOnThisDisplay (const char* windowManager)
{
    const auto* running = std::getenv ("VESTREL_WINDOW_MANAGER");
    return running != nullptr && juce::String (running) == windowManager;
}

// Whether the display's window manager, where it has one, has come up.
inline bool windowManagerIsReady (const char* windowManager)
{
    return juce::String (windowManager) == "none" || dispatchUntil (windowManagerRuns);
}

// True while the X keyboard focus is in the window or one of its descendants (the
// embedded plug-in window among them).
inline bool holdsTheFocus (juce::Component& window)
{
    auto* display = vestrel::testing::openQuietXConnection();

    if (display == nullptr || window.getPeer() == nullptr)
        return false;

    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    const auto target = reinterpret_cast<::Window> (window.getPeer()->getNativeHandle());
    bool inside = false;

    while (focused != 0 && focused != PointerRoot && ! inside)
    {
        inside = focused == target;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (display, focused, &root, &parent, &children, &count))
            break;

        if (children != nullptr)
            XFree (children);

        focused = parent == root ? 0 : parent;
    }

    XCloseDisplay (display);
    return inside;
}

// Where a window with this title shows on the screen, if one does (the framework
// titles a component's window with the component's name: "menu" for a popup menu,
// the title for a dialog).
inline std::optional<juce::Rectangle<int>> windowOnScreen (const juce::String& title)
{
    auto* display = vestrel::testing::openQuietXConnection();

    if (display == nullptr)
        return {};

    std::optional<juce::Rectangle<int>> found;

    std::function<void (::Window, int)> search = [&] (::Window window, int depth)
    {
        XWindowAttributes attributes;

        if (! XGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable)
            return;

        XTextProperty name {};

        if (XGetWMName (display, window, &name) && name.value != nullptr)
        {
            const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), static_cast<int> (name.nitems));
            XFree (name.value);

            int x = 0, y = 0;
            ::Window child = 0;

            if (text == title && XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
            {
                found = juce::Rectangle<int> (x, y, attributes.width, attributes.height);
                return;
            }
        }

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        // Top-level windows and the frames a window manager puts round them.
        if (depth < 3 && XQueryTree (display, window, &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count && ! found; ++i)
                search (children[i], depth + 1);

        if (children != nullptr)
            XFree (children);
    };

    search (DefaultRootWindow (display), 0);
    XCloseDisplay (display);
    return found;
}

inline bool windowShows (const juce::String& title) { return windowOnScreen (title).has_value(); }

// Runs xdotool with the arguments while the message loop, the plug-in's included,
// goes on running.
inline void xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command)) << "xdotool is missing (tools/deps.sh installs it)";
    ASSERT_TRUE (dispatchUntil ([&] { return ! process.isRunning(); }, 5000));
    EXPECT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ");
}

struct User
{
    // Presses and releases a button the way a hand does: a few tens of
    // milliseconds down, the events of each stage handled as they come. One xdotool
    // run paces all the presses, so the X server stamps a double click as one
    // however long this busy machine takes to start a program.
    void click (juce::Point<int> inEditor, int clicks = 1, int button = 1)
    {
        moveTo (inEditor);
        juce::StringArray presses;

        for (int i = 0; i < clicks; ++i)
            presses.addArray ({ "mousedown", juce::String (button), "sleep", "0.04", "mouseup", juce::String (button),
                                "sleep", "0.06" });

        xdotool (presses);
    }

    // Presses at one point, moves to another in even steps of a few pixels, the events
    // of each step handled before the next, and lets go there.
    void drag (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        moveTo (from);
        xdotool ({ "mousedown", "1" });
        settle (40);

        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        xdotool ({ "mouseup", "1" });
        settle (60);
    }

    // A click at a point of the screen (in a window other than the host's).
    void clickOnScreen (juce::Point<int> at)
    {
        xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        settle (30);
        xdotool ({ "mousedown", "1" });
        settle (40);
        xdotool ({ "mouseup", "1" });
        settle (60);
    }

    // Quick taps, each press and its release arriving together.
    void tap (juce::Point<int> inEditor, int taps)
    {
        moveTo (inEditor);
        xdotool ({ "click", "--repeat", juce::String (taps), "--delay", "80", "1" });
        settle (60);
    }

    // Aims at the point where it shows on the screen. The host window's own idea of
    // its place can lag behind the window manager's move of a new window, so it
    // isn't asked.
    void moveTo (juce::Point<int> inEditor)
    {
        const auto place = placeOnScreen (window);
        ASSERT_TRUE (place.has_value()) << "the window isn't on the screen";
        const auto at = *place + inEditor;
        xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y) });
        settle (30);
    }

    void type (const juce::String& text)
    {
        xdotool ({ "type", "--delay", "30", text });
        settle (60);
    }

    void key (const juce::String& name)
    {
        xdotool ({ "key", name });
        settle (60);
    }

    juce::Component& window;
};
// What the host hears of the parameters of the given names, in order: "begin NAME",
// "set NAME", "end NAME", as a host recording automation or undo steps does.
struct HostEditLog : public juce::AudioProcessorListener
{
    HostEditLog (juce::AudioPluginInstance& pluginToWatch, juce::StringArray namesToWatch)
        : plugin (pluginToWatch), names (std::move (namesToWatch))
    {
        plugin.addListener (this);
    }

    ~HostEditLog() override { plugin.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note ("set", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note ("end", index); }

    // The gestures the host heard for the parameter, each a begin, at least one value
    // and an end; -1 when its events don't make whole gestures of that shape.
    int gesturesOf (const juce::String& name) const
    {
        int gestures = 0, valuesInGesture = -1; // -1: outside a gesture

        for (const auto& event : events)
        {
            if (! event.endsWith (" " + name) || event.length() != event.indexOfChar (' ') + 1 + name.length())
                continue;

            if (event.startsWith ("begin ") && valuesInGesture < 0)
                valuesInGesture = 0;
            else if (event.startsWith ("set ") && valuesInGesture >= 0)
                ++valuesInGesture;
            else if (event.startsWith ("end ") && valuesInGesture > 0)
            {
                ++gestures;
                valuesInGesture = -1;
            }
            else
                return -1;
        }

        return valuesInGesture < 0 ? gestures : -1;
    }

    juce::AudioPluginInstance& plugin;
    const juce::StringArray names;
    juce::StringArray events;

private:
    void note (const char* what, int index)
    {
        if (auto* parameter = plugin.getParameters()[index]; parameter != nullptr && names.contains (parameter->getName (64)))
            events.add (juce::String (what) + " " + parameter->getName (64));
    }
};
} // namespace vestrel::e2e
