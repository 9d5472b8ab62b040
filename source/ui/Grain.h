#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vestrel::ui::grain
{
// The fine grain laid over the whole editor: a 96-pixel tile of faint grey specks,
// repeated from the editor's top-left corner in the window's own pixels. Its fixed
// seed gives every editor the same texture, every time it is built.
constexpr int tileSize = 96;

// The tile as an ARGB image: each speck's grey (stored as it is, so a speck with no
// alpha still lightens) and its alpha, as a Graphics blends them.
juce::Image makeTileImage();

// Lays the grain over `area` of an ARGB image, the tiles starting at `tileOrigin`
// (both in the image's pixels): every pixel comes out exactly as drawing the tile
// image there would leave it, at a fraction of the framework's cost.
void layOver (const juce::Image& argbImage, juce::Rectangle<int> area, juce::Point<int> tileOrigin);
} // namespace vestrel::ui::grain
