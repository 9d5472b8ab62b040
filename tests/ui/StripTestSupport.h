#pragma once

#include "ui/DisplayTestSupport.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers shared by the tests of the detune bar and the sub and noise strips.
namespace vestrel::ui::testing
{
// Snapshots are read at this magnification, where every edge the strips draw on a
// half pixel still leaves whole pixels of one colour on either side of it.
constexpr float zoom = 4.0f;

// A component drawn over the page background (so what it leaves transparent shows
// as theme::background), read back at `zoom`, with or without its text.
inline juce::Image renderOnPage (juce::Component& c, float scale = zoom, Text text = Text::shown)
{
    return paintAt (c.getWidth(), c.getHeight(), scale, theme::background,
                    [&c] (juce::Graphics& g) { c.paintEntireComponent (g, true); }, text);
}

// Text pixels that read in an area given in the component's pixels (see
// legibleTextPixels), on a component drawn by renderOnPage at `zoom`.
inline int legibleTextIn (juce::Component& c, juce::Rectangle<float> area, std::optional<juce::Colour> ink = {})
{
    return legibleTextPixels (renderOnPage (c), renderOnPage (c, zoom, Text::blanked), (area * zoom).toNearestInt(), ink);
}

// The colour under a point given in the component's own pixels.
inline ::testing::AssertionResult colourAt (const juce::Image& zoomed, float x, float y, juce::Colour expected)
{
    return pixelIs (zoomed, static_cast<int> (std::floor (x * zoom)), static_cast<int> (std::floor (y * zoom)), expected);
}

// The span, in the component's pixels, of the pixels of one colour along the row
// through `y`; empty when there are none.
inline juce::Range<float> spanOf (const juce::Image& zoomed, float y, juce::Colour colour)
{
    const auto row = static_cast<int> (std::floor (y * zoom));
    int first = -1, last = -1;

    for (int x = 0; x < zoomed.getWidth(); ++x)
        if (channelDistance (zoomed.getPixelAt (x, row), colour) <= blendTolerance)
        {
            first = first < 0 ? x : first;
            last = x;
        }

    return first < 0 ? juce::Range<float>() : juce::Range<float> (first / zoom, (last + 1) / zoom);
}

// A top-level window, so focus, keys, clicks and posted repaints travel the
// framework's real paths through its peer.
struct Window : public juce::Component
{
    Window()
    {
        setBounds (100, 100, 460, 200);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }

    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress (c, 0, c));
    }

    // The system's mouse at a point of a child: pressed, moved with the button down, or released.
    void mouse (juce::Component& c, juce::Point<float> at, bool buttonDown)
    {
        time += 20;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, getLocalPoint (&c, at),
                                     juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // Long enough that the next press can't make a double-click with the last.
    void pause() { time += 1000; }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// Gives a component the keyboard focus. Test processes running side by side share
// one display and take its focus from each other, so ask again until it sticks.
inline bool focusOn (juce::Component& c)
{
    return dispatchUntil ([&]
                          {
                              c.grabKeyboardFocus();
                              return c.hasKeyboardFocus (false);
                          });
}

// Gestures that carried at least one value, with every value inside one and no
// gesture left open.
inline int editsIn (const std::vector<std::string>& events)
{
    int edits = 0, depth = 0;
    bool wrote = false;

    for (const auto& e : events)
    {
        if (e.rfind ("begin", 0) == 0)
        {
            ++depth;
            wrote = false;
        }
        else if (e.rfind ("end", 0) == 0)
        {
            edits += wrote ? 1 : 0;
            --depth;
        }
        else
        {
            EXPECT_EQ (depth, 1) << "a value written outside a gesture";
            wrote = true;
        }
    }

    EXPECT_EQ (depth, 0) << "a gesture left open";
    return edits;
}
} // namespace vestrel::ui::testing
