#pragma once

#include <juce_graphics/juce_graphics.h>

// Layout shared by the sub and noise strips: the thin cards under the oscillators.
namespace vestrel::ui::widgets
{
// Content sits 8 px in from every edge; slices are separated by 8 px.
constexpr int stripInset = 8;
constexpr int stripGap = 8;

// The level controls at the right end: a 40 px knob beside a chip at least 76 px
// wide, both for the same level.
constexpr int stripKnobSize = 40;
constexpr int stripChipWidth = 76;
constexpr int stripChipHeight = 20;

// The strip less its inset on every side.
inline juce::Rectangle<int> stripContentArea (juce::Rectangle<int> strip)
{
    return { strip.getX() + stripInset, strip.getY() + stripInset, juce::jmax (strip.getWidth() - 2 * stripInset, 0),
             juce::jmax (strip.getHeight() - 2 * stripInset, 0) };
}

// A child `height` high across a slice of the content area, centred vertically.
inline juce::Rectangle<int> centredInStrip (juce::Rectangle<int> slice, int height)
{
    return { slice.getX(), slice.getY() + (slice.getHeight() - height) / 2, slice.getWidth(), height };
}

// A square knob whose right edge is the right end of `rest` (a slice of the
// content area), centred on the content's middle line; it may stand out above and
// below a low strip's content.
inline juce::Rectangle<int> knobInStrip (juce::Rectangle<int> rest, int size)
{
    return { rest.getRight() - size, rest.getY() + rest.getHeight() / 2 - size / 2, size, size };
}
} // namespace vestrel::ui::widgets
