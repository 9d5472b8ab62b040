#pragma once

#include "host/VestrelHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <optional>

// The plug-in's editor as a host shows it: created through the VST3 view, embedded
// in a real window on the (virtual) display, and read back from the screen.
namespace vestrel::e2e
{
// The editor's page background and the hairline under its header (ARGB).
inline const juce::Colour pageBackground { 0xFF090A0B };
inline const juce::Colour headerHairline { 0xFF4D5A63 };
// The grain laid over the whole editor moves a channel by a few units.
constexpr int grainTolerance = 8;

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// The plug-in reads and writes its settings and user presets under the home folder:
// for a test, that is a folder of its own.
struct ScopedHome
{
    ScopedHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;

        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-e2e-home-" + juce::Uuid().toString());
};

// A plain top-level window holding the host's view of the plug-in's editor.
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& view, int styleFlags = 0)
    {
        setOpaque (true);
        setBounds (50, 50, view.getWidth(), view.getHeight());
        addAndMakeVisible (view);
        addToDesktop (styleFlags);
        setVisible (true);
    }

    ~HostWindow() override { removeAllChildren(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
};

// Runs the message loop, which also drives the plug-in's own, until the condition
// holds or the time is up.
template <typename Condition>
bool dispatchUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

inline void settle (int ms) { dispatchUntil ([] { return false; }, ms); }

// Where the window's top left is on the screen now, as the X server has it. A
// window manager that frames a window moves it, and the window's own idea of its
// place follows only once it has heard of the move, which can be after it is on
// screen; what is seen and clicked is where the server has it.
inline std::optional<juce::Point<int>> placeOnScreen (::Display* display, juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    const auto handle = reinterpret_cast<::Window> (peer->getNativeHandle());
    int x = 0, y = 0;
    ::Window child = 0;

    if (! XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return {};

    return juce::Point<int> { x, y };
}

inline std::optional<juce::Point<int>> placeOnScreen (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto place = placeOnScreen (display, window);
    XCloseDisplay (display);
    return place;
}

// What the X server shows in the window's area, embedded plug-in window included.
inline juce::Image grabScreen (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    const auto place = placeOnScreen (display, window);

    if (! place)
    {
        XCloseDisplay (display);
        return {};
    }

    const auto x = place->x, y = place->y;
    juce::Image image;

    if (auto* shot = XGetImage (display, root, x, y, static_cast<unsigned> (window.getWidth()),
                                static_cast<unsigned> (window.getHeight()), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, window.getWidth(), window.getHeight(), false, juce::SoftwareImageType());

        for (int py = 0; py < image.getHeight(); ++py)
        {
            for (int px = 0; px < image.getWidth(); ++px)
            {
                const auto pixel = XGetPixel (shot, px, py);
                image.setPixelAt (px, py, juce::Colour (static_cast<juce::uint8> ((pixel & shot->red_mask) >> 16),
                                                        static_cast<juce::uint8> ((pixel & shot->green_mask) >> 8),
                                                        static_cast<juce::uint8> (pixel & shot->blue_mask)));
            }
        }

        XDestroyImage (shot);
    }

    XCloseDisplay (display);
    return image;
}

inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("ui-snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

inline bool looksLikeTheEditor (const juce::Image& image)
{
    return image.isValid() && channelDistance (image.getPixelAt (600, 68), pageBackground) <= grainTolerance
        && channelDistance (image.getPixelAt (4, 63), headerHairline) <= grainTolerance;
}
} // namespace vestrel::e2e
