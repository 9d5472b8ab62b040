#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The frame the synth page's lists of source chips share: a panel with a caption
// row along the top and the chips below it.
namespace vestrel::ui::widgets::sourcelist
{
// Space kept between the panel's edge and its contents, and between rows.
constexpr int contentInset = 8;
constexpr int titleHeight = 16;
constexpr int rowGap = 4;
// A chip row is tall enough for the dot, the label and the grip at a glance.
constexpr int chipHeight = 44;

inline juce::Rectangle<int> contentArea (juce::Rectangle<int> listBounds)
{
    return listBounds.reduced (contentInset);
}

// What is left for the chips once the caption row and its gap are taken; a list
// shorter than its nominal height shortens its last rows first.
inline juce::Rectangle<int> chipArea (juce::Rectangle<int> listBounds)
{
    auto area = contentArea (listBounds);
    area.removeFromTop (titleHeight);
    area.removeFromTop (rowGap);
    return area;
}

inline void paintFrame (juce::Graphics& g, juce::Rectangle<int> listBounds, juce::StringRef title)
{
    drawPanel (g, listBounds);

    const auto content = contentArea (listBounds);
    drawCaption (g, content.withHeight (juce::jmin (content.getHeight(), titleHeight)), title, theme::text);
}
} // namespace vestrel::ui::widgets::sourcelist
