#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace vestrel::ui::widgets
{
// The box shows a picture in at most 208 x 64 points: 624 x 192 pixels at the largest
// display scale on a double-density screen. Anything much larger costs memory and
// decoding time and shows nothing more.
constexpr juce::uint32 largestPreviewSide = 2048;
constexpr juce::uint64 largestPreviewPixels = 1024 * 1024; // 4 MB once decoded
constexpr juce::int64 largestPreviewFileBytes = 8 * 1024 * 1024;

// The picture in the bytes of a PNG file, or an invalid image. The bytes may be
// anything at all, so nothing in them may end the process or make the work outgrow
// the picture their header declares:
// - the header must declare at most `largestPreviewSide` pixels a side and
//   `largestPreviewPixels` in all, and the chunks must lie within the bytes;
// - the compressed pixel data must inflate to exactly the rows that size holds,
//   counted (and cut off) before anything is decoded, so a small picture can't hide
//   gigabytes behind its rows;
// - only the chunks that make the picture reach the decoder: text and colour
//   profiles, which inflate too, are left out;
// - the decoder is libpng's simplified reading interface, which catches every error
//   in a frame of its own and returns it as a value.
juce::Image decodePreviewPicture (const void* data, size_t size);
} // namespace vestrel::ui::widgets
