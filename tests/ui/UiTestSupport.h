#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/CapturedLog.h"
#include "ui/RevealInMatrixHook.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Helpers for tests that look at what a component or drawing call puts on screen.
namespace vestrel::ui::testing
{
using vestrel::testing::CapturedLog;
using vestrel::testing::dispatchUntil;
using vestrel::testing::saveSnapshot;

// JUCE's software renderer blends in 8 bits with its own rounding, so a composited
// colour can differ from Colour::overlaidWith by a unit or two per channel.
constexpr int blendTolerance = 2;

// A font as a readable line, for comparing fonts with a helpful failure message.
inline std::string describeFont (const juce::Font& font)
{
    return (font.getTypefaceName() + " / " + font.getTypefaceStyle() + " / " + juce::String (font.getHeight())
            + " / kerning " + juce::String (font.getExtraKerningFactor()))
        .toStdString();
}

// The framework leaves a request to the X server (to hide a window, say) in its
// buffer until something else goes out; a host's toolkit sends it at once.
void sendPendingRequestsToTheXServer();

// Puts a component in a window of its own on the display, where it can be seen: the
// displays' timers and the learn pulse run only there. False without a display.
// The window keeps away from the screen's corner, where the framework believes the
// pointer is until it has heard otherwise, and the pointer keeps away from the
// window, so nothing shows a hover it didn't ask for.
inline bool putOnScreen (juce::Component& component, int x = 100, int y = 100)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    component.setTopLeftPosition (x, y);
    juce::Desktop::setMousePosition (component.getBounds().getBottomRight() + juce::Point<int> (40, 40));
    component.addToDesktop (0);
    component.setVisible (true);
    return component.isShowing();
}

// Sits where a component keeps a cached image and hears of every repaint asked of
// it (the component then paints nothing).
struct RepaintCounter : public juce::CachedComponentImage
{
    explicit RepaintCounter (int& c) : count (c) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, false; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, false; }
    void releaseResources() override {}
    int& count;
};

// Every component under `root` (itself included) that is a `T`.
template <typename T>
std::vector<T*> componentsOfType (juce::Component& root)
{
    std::vector<T*> found;

    if (auto* t = dynamic_cast<T*> (&root))
        found.push_back (t);

    for (auto* child : root.getChildren())
        for (auto* t : componentsOfType<T> (*child))
            found.push_back (t);

    return found;
}

inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The colour seen when the given washes are laid, in order, over an opaque base.
inline juce::Colour composite (juce::Colour base, std::initializer_list<juce::Colour> layers)
{
    for (auto layer : layers)
        base = base.overlaidWith (layer);

    return base;
}

inline std::string hex (juce::Colour colour)
{
    return colour.toDisplayString (true).toStdString();
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = blendTolerance)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (actual)
                                         << ", expected " << hex (expected);
}

// The pixel of the area that differs most from `background`: on a glyph with solid
// parts (such as ■) it is a fully inked pixel, so its colour is the text colour.
inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    auto strongest = background;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); channelDistance (c, background) > channelDistance (strongest, background))
                strongest = c;

    return strongest;
}

// Whether a picture shows its text, or is painted with every glyph left out: the
// second shows what lies under each caption and value.
enum class Text
{
    shown,
    blanked
};

// The framework's software renderer, minus text.
struct TextlessRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int, const juce::AffineTransform&) override {}
};

// What `paint` draws over a plain `page` colour on a width × height area, read back
// `scale` times larger, with or without its text.
inline juce::Image paintAt (int width, int height, float scale, juce::Colour page,
                            const std::function<void (juce::Graphics&)>& paint, Text text = Text::shown)
{
    auto image = blankImage (juce::roundToInt (static_cast<float> (width) * scale),
                             juce::roundToInt (static_cast<float> (height) * scale));
    std::unique_ptr<juce::LowLevelGraphicsContext> context;

    if (text == Text::shown)
        context = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image);
    else
        context = std::make_unique<TextlessRenderer> (image);

    juce::Graphics g (*context);
    g.fillAll (page);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

// How far apart two colours read in lightness: the ratio of their relative
// luminances, each plus 0.05 (the usual accessibility measure), from 1 for two
// equally light colours to 21 for black on white.
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const auto v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };

    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// Small text reads from this contrast with what is under it.
constexpr double legibleContrast = 4.5;

// The pixels of `area` where text stands out from whatever lies under it: the
// picture and the same picture painted without text differ there by at least the
// legible contrast. Text that something covers, or that sits on a colour as light as
// itself, adds none. Given an ink colour, only pixels of that colour count, which
// tells a caption from a value drawn in another colour beside it.
inline int legibleTextPixels (const juce::Image& shown, const juce::Image& blanked, juce::Rectangle<int> area,
                              std::optional<juce::Colour> ink = {})
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = shown.getPixelAt (x, y);

            if (contrastRatio (c, blanked.getPixelAt (x, y)) >= legibleContrast
                && (! ink.has_value() || channelDistance (c, *ink) <= 12))
                ++count;
        }
    }

    return count;
}

// Pixels that any drawing touched (alpha above zero) on a blank image.
inline int inkedPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

// The one-line editor a control has opened over itself (its first text-editor
// child), or null.
inline juce::TextEditor* textEditorIn (juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;

    return nullptr;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Stands where an editor stands for the controls put inside it, and records the
// matrix destinations they ask it to reveal.
struct RecordingRevealer : public juce::Component, public MatrixRevealer
{
    void revealInMatrix (int destination) override { revealed.push_back (destination); }

    std::vector<int> revealed;
};
} // namespace vestrel::ui::testing
