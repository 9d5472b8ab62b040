#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <optional>

// What the X server shows: for tests that read a real window back from the screen,
// embedded plug-in windows and all. The program links X11. Include it after the
// framework's headers: Xlib's macros (KeyPress among them) would rename their names.
namespace vestrel::testing
{
// How far apart two colours read on screen, in the largest channel difference; a
// screen has no alpha to compare.
inline int rgbDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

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

// What the X server shows in the window's area, windows embedded in it included;
// an invalid image when the window is not on screen.
inline juce::Image grabScreen (juce::Component& window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto place = placeOnScreen (display, window);

    if (! place)
    {
        XCloseDisplay (display);
        return {};
    }

    juce::Image image;

    if (auto* shot = XGetImage (display, DefaultRootWindow (display), place->x, place->y,
                                static_cast<unsigned> (window.getWidth()), static_cast<unsigned> (window.getHeight()),
                                AllPlanes, ZPixmap))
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
} // namespace vestrel::testing
