#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace vestrel::ui
{
// The scales the editor's fixed 1100 x 680 canvas can be shown at, smallest first:
// 825 x 510 for small screens up to 1650 x 1020 for large or dense ones. The settings
// panel offers one button per step, in this order.
inline constexpr std::array<float, 4> displayScaleSteps { 0.75f, 1.0f, 1.25f, 1.5f };

// The page's zoom shortcuts: Ctrl (Cmd on a Mac) with '+' or '=' steps the display
// scale up, with '-' or '_' down, with '0' back to 100 %. '+' and '=' share a key,
// as do '-' and '_', so either character of the key works.
enum class ZoomShortcut
{
    none,
    scaleUp,
    scaleDown,
    scaleReset
};

inline ZoomShortcut zoomShortcutFor (const juce::KeyPress& key) noexcept
{
    constexpr int scaleUpKeys[] = { '+', '=' };
    constexpr int scaleDownKeys[] = { '-', '_' };
    constexpr int scaleResetKey = '0';

    if (! key.getModifiers().isCommandDown())
        return ZoomShortcut::none;

    const auto code = key.getKeyCode();
    const auto isOneOf = [code] (const auto& keys) { return std::find (std::begin (keys), std::end (keys), code) != std::end (keys); };

    if (isOneOf (scaleUpKeys))
        return ZoomShortcut::scaleUp;

    if (isOneOf (scaleDownKeys))
        return ZoomShortcut::scaleDown;

    return code == scaleResetKey ? ZoomShortcut::scaleReset : ZoomShortcut::none;
}

// Whether the key is one of the page's zoom shortcuts, which work from wherever the
// keyboard focus is, an open text field included.
inline bool isZoomShortcut (const juce::KeyPress& key) noexcept { return zoomShortcutFor (key) != ZoomShortcut::none; }
} // namespace vestrel::ui
