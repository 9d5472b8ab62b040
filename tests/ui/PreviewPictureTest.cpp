/*
 * Tests that decodePreviewPicture turns PNG files, assembled chunk by chunk with the png helpers,
 * into pictures of the declared size and colours, and refuses malformed ones. The first test
 * encodes each case's samples through filteredRows, compresses them into one IDAT chunk between
 * the header and end chunks, and compares every pixel with what the case expects. The second test
 * checks only validity, for files whose pixel data has the wrong length, is split, is missing or
 * is truncated, plus the shared malformed pictures from the support header.
 */
#include <gtest/gtest.h>

#include "support/HostilePictures.h"
#include "ui/widgets/PreviewPicture.h"

#include <functional>
#include <vector>

using vestrel::ui::widgets::decodePreviewPicture;
namespace png = vestrel::testing::png;

namespace
{
struct Format
{
    // The fields follow the order in which png::header takes them after width and height: bit
    // depth, colour type, then interlace.
    std::uint8_t colourType, bitDepth, interlace;
};

using Samples = std::function<std::vector<int> (int x, int y)>;

// The rows of a picture as the file holds them before compression: per pass of an
// interlaced picture (one pass otherwise), each row a filter byte of 0 and the
// pixels' samples packed at the format's depth, the first sample in the high bits.
juce::MemoryBlock filteredRows (int width, int height, Format format, const Samples& samples)
{
    struct Pass
    {
        // x and y are the pass's first column and row, and dx and dy are its steps.
        int x, y, dx, dy;
    };

    // A non-zero interlace uses the seven Adam7 passes. For example, on a picture 13 wide, the
    // pass starting at column 4 with step 8 covers columns 4 and 12.
    const std::vector<Pass> passes = format.interlace == 0
                                         ? std::vector<Pass> { { 0, 0, 1, 1 } }
                                         : std::vector<Pass> { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                                               { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    juce::MemoryOutputStream out;

    for (const auto& pass : passes)
    {
        // A pass whose first column lies past the width has no pixels and writes no rows. A pass
        // whose first row lies past the height skips itself in the loop below.
        if (pass.x >= width)
            continue;

        for (int y = pass.y; y < height; y += pass.dy)
        {
            out.writeByte (0);
            int bits = 0, filled = 0;

            for (int x = pass.x; x < width; x += pass.dx)
            {
                for (const auto sample : samples (x, y))
                {
                    if (format.bitDepth == 16)
                    {
                        out.writeShortBigEndian (static_cast<short> (sample));
                        continue;
                    }

                    // Samples narrower than a byte collect in bits until exactly 8 have gathered.
                    // This assumes the depth divides 8, as 1, 2, 4 and 8 do.
                    bits = (bits << format.bitDepth) | sample;
                    filled += format.bitDepth;

                    if (filled == 8)
                    {
                        out.writeByte (static_cast<char> (bits));
                        bits = filled = 0;
                    }
                }
            }

            // A partial last byte is shifted into the high bits. With 13 one-bit pixels, 5 bits
            // remain and are shifted left by 3.
            if (filled > 0)
                out.writeByte (static_cast<char> (bits << (8 - filled)));
        }
    }

    return out.getMemoryBlock();
}

// Only the low byte of each value is kept, so values must lie in 0 to 255.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock bytes;

    for (const auto v : values)
    {
        const auto byte = static_cast<char> (v);
        bytes.append (&byte, 1);
    }

    return bytes;
}

// The string includes the alpha, so failure messages show transparency as well as colour.
juce::String hex (juce::Colour c) { return c.toDisplayString (true); }
} // namespace

// Every kind of PNG a preview may be, with colours that differ from pixel to pixel,
// arrives with the colours the file holds (16-bit samples taken as sRGB, like 8-bit
// ones), and with transparency where the file has it.
TEST (PreviewPicture, EveryColourTypeDepthAndInterlacingShowsItsColours)
{
    const auto grey = [] (int v) { return juce::Colour ((juce::uint8) v, (juce::uint8) v, (juce::uint8) v); };

    struct Case
    {
        const char* description;
        int width, height;
        Format format;
        Samples samples;
        std::function<juce::Colour (int x, int y)> expected;
        // These chunks go between the header and the pixel data. Empty means none.
        std::vector<std::pair<const char*, juce::MemoryBlock>> chunksBeforeThePixels = {};
    };

    // These must match the PLTE and tRNS bytes of the palette case entry for entry, because
    // expected colours are read from here rather than from the file.
    const juce::Colour palette[] = { juce::Colour (0xFFE0203C), juce::Colour (0xFF2060E0), juce::Colour (0xFF20C040) };
    const int paletteAlpha[] = { 255, 160, 0 };

    const Case cases[] = {
        { "one-bit grey", 13, 7, { 0, 1, 0 }, [] (int x, int y) { return std::vector<int> { (x + y) % 2 }; },
          [&] (int x, int y) { return grey ((x + y) % 2 * 255); } },
        { "two-bit grey, interlaced", 13, 7, { 0, 2, 1 }, [] (int x, int y) { return std::vector<int> { (x + 2 * y) % 4 }; },
          [&] (int x, int y) { return grey ((x + 2 * y) % 4 * 85); } },
        { "eight-bit grey", 5, 3, { 0, 8, 0 }, [] (int x, int y) { return std::vector<int> { x * 50 + y }; },
          [&] (int x, int y) { return grey (x * 50 + y); } },
        { "sixteen-bit grey", 5, 3, { 0, 16, 0 }, [] (int x, int y) { return std::vector<int> { (x * 50 + y) * 257 }; },
          [&] (int x, int y) { return grey (x * 50 + y); } },
        { "eight-bit colour, interlaced", 13, 9, { 2, 8, 1 },
          [] (int x, int y) { return std::vector<int> { x * 19, y * 28, 200 }; },
          [] (int x, int y) { return juce::Colour ((juce::uint8) (x * 19), (juce::uint8) (y * 28), (juce::uint8) 200); } },
        { "sixteen-bit colour", 6, 4, { 2, 16, 0 },
          [] (int x, int y) { return std::vector<int> { x * 40 * 257, y * 60 * 257, 90 * 257 }; },
          [] (int x, int y) { return juce::Colour ((juce::uint8) (x * 40), (juce::uint8) (y * 60), (juce::uint8) 90); } },
        { "four-bit palette with transparency", 9, 2, { 3, 4, 0 }, [] (int x, int) { return std::vector<int> { x % 3 }; },
          [&] (int x, int) { return palette[x % 3].withAlpha ((juce::uint8) paletteAlpha[x % 3]); },
          { { "PLTE", bytesOf ({ 0xE0, 0x20, 0x3C, 0x20, 0x60, 0xE0, 0x20, 0xC0, 0x40 }) },
            { "tRNS", bytesOf ({ 255, 160, 0 }) } } },
        { "eight-bit grey with a transparent grey", 5, 2, { 0, 8, 0 }, [] (int x, int) { return std::vector<int> { x * 50 }; },
          [&] (int x, int) { return x == 1 ? juce::Colour() : grey (x * 50); }, { { "tRNS", bytesOf ({ 0, 50 }) } } },
        { "grey and alpha", 4, 2, { 4, 8, 0 }, [] (int x, int) { return std::vector<int> { 200, 255 - x * 40 }; },
          [&] (int x, int) { return grey (200).withAlpha ((juce::uint8) (255 - x * 40)); } },
        { "colour and alpha, interlaced", 11, 5, { 6, 8, 1 },
          [] (int x, int y) { return std::vector<int> { x * 20, y * 50, 128, 255 - x * 10 }; },
          [] (int x, int y)
          { return juce::Colour ((juce::uint8) (x * 20), (juce::uint8) (y * 50), (juce::uint8) 128, (juce::uint8) (255 - x * 10)); } },
        { "sixteen-bit colour and alpha", 3, 3, { 6, 16, 0 },
          [] (int x, int y) { return std::vector<int> { x * 100 * 257, y * 100 * 257, 30 * 257, 255 * 257 }; },
          [] (int x, int y) { return juce::Colour ((juce::uint8) (x * 100), (juce::uint8) (y * 100), (juce::uint8) 30); } },
        { "text, a colour profile, gamma and a chunk of an unknown kind, left out", 5, 3, { 0, 8, 0 },
          [] (int x, int y) { return std::vector<int> { x * 50 + y }; }, [&] (int x, int y) { return grey (x * 50 + y); },
          { { "gAMA", bytesOf ({ 0, 0, 0x27, 0x10 }) }, // 0.1: the decoder would brighten every pixel
            { "tEXt", juce::MemoryBlock ("Comment\0hello", 13) },
            { "zTXt", juce::MemoryBlock ("Comment\0\0x", 10) },
            { "iCCP", juce::MemoryBlock ("profile\0\0x", 10) },
            { "vsTl", juce::MemoryBlock (4, true) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto chunks = c.chunksBeforeThePixels;
        // The header goes first, ahead of any extra chunks, with its arguments in width, height,
        // depth, colour type, interlace order.
        chunks.insert (chunks.begin(), { "IHDR", png::header (static_cast<std::uint32_t> (c.width), static_cast<std::uint32_t> (c.height),
                                                              c.format.bitDepth, c.format.colourType, c.format.interlace) });
        chunks.push_back ({ "IDAT", png::zlibCompressed (filteredRows (c.width, c.height, c.format, c.samples)) });
        chunks.push_back ({ "IEND", {} });
        const auto file = png::file (chunks);

        const auto picture = decodePreviewPicture (file.getData(), file.getSize());
        ASSERT_TRUE (picture.isValid());
        ASSERT_EQ (picture.getWidth(), c.width);
        ASSERT_EQ (picture.getHeight(), c.height);
        int wrong = 0;

        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const auto got = picture.getPixelAt (x, y);
                const auto expected = c.expected (x, y);
                // Kept with its colour multiplied by its alpha, so a pixel that is not
                // opaque comes back within a step or two.
                const auto tolerance = expected.getAlpha() == 255 ? 0 : 2;
                const auto off = [tolerance] (int a, int b) { return std::abs (a - b) > tolerance; };

                // When the expected alpha is 0, only alpha is compared, so a fully transparent
                // pixel passes whatever colour it carries.
                if (off (got.getAlpha(), expected.getAlpha())
                    || (expected.getAlpha() > 0
                        && (off (got.getRed(), expected.getRed()) || off (got.getGreen(), expected.getGreen())
                            || off (got.getBlue(), expected.getBlue()))))
                {
                    // Every wrong pixel is counted, but only the first three are reported, to keep
                    // output short.
                    if (++wrong <= 3)
                        ADD_FAILURE() << "at " << x << ", " << y << ": " << hex (got) << " instead of " << hex (expected);
                }
            }
        }

        EXPECT_EQ (wrong, 0);
    }
}

// The pixel data must inflate to exactly the rows the header declares: a byte more
// (which a decoder would inflate and throw away, however many there are) or a byte
// less is refused, and so is whatever the decoder would give up on partway.
TEST (PreviewPicture, OnlyAWholePictureOfTheDeclaredSizeIsDecoded)
{
    constexpr std::uint32_t width = 20, height = 6;
    const auto rows = [] (int extraBytes)
    {
        // Each row holds a filter byte plus the width packed at one bit per pixel. With a width of
        // 20 that is 1 + 3 = 4 bytes, and 24 bytes for 6 rows. A positive extraBytes lengthens the
        // buffer here.
        juce::MemoryBlock filtered ((1 + (width + 7) / 8) * height + static_cast<size_t> (juce::jmax (0, extraBytes)), true);
        // A negative extraBytes shrinks the buffer, so -1 leaves 23 bytes. A positive one adds
        // nothing here.
        filtered.setSize (static_cast<size_t> (static_cast<int> (filtered.getSize()) + juce::jmin (0, extraBytes)));
        return png::zlibCompressed (filtered);
    };
    const auto pictureOf = [] (std::vector<std::pair<const char*, juce::MemoryBlock>> chunks) { return png::file (chunks); };

    const auto whole = pictureOf ({ { "IHDR", png::header (width, height) }, { "IDAT", rows (0) }, { "IEND", {} } });
    // The compressed stream is cut in half and spread over two IDAT chunks with an empty one
    // between them. The picture still decodes only if the chunks are joined before inflating.
    auto splitPixelData = rows (0);
    const auto half = splitPixelData.getSize() / 2;

    struct Case
    {
        juce::String description;
        juce::MemoryBlock bytes;
        bool shows;
    };

    std::vector<Case> cases = {
        { "the rows exactly", whole, true },
        { "the rows in three chunks of pixel data",
          pictureOf ({ { "IHDR", png::header (width, height) },
                       { "IDAT", juce::MemoryBlock (splitPixelData.getData(), half) },
                       { "IDAT", {} },
                       { "IDAT", juce::MemoryBlock (static_cast<const char*> (splitPixelData.getData()) + half,
                                                    splitPixelData.getSize() - half) },
                       { "IEND", {} } }),
          true },
        { "a byte more than the rows", pictureOf ({ { "IHDR", png::header (width, height) }, { "IDAT", rows (1) }, { "IEND", {} } }), false },
        { "a byte less than the rows", pictureOf ({ { "IHDR", png::header (width, height) }, { "IDAT", rows (-1) }, { "IEND", {} } }), false },
        { "no pixel data", pictureOf ({ { "IHDR", png::header (width, height) }, { "IEND", {} } }), false },
        { "pixel data that isn't compressed data",
          pictureOf ({ { "IHDR", png::header (width, height) }, { "IDAT", juce::MemoryBlock (40, true) }, { "IEND", {} } }), false },
        { "no end", juce::MemoryBlock (whole.getData(), whole.getSize() - 12), false },
        { "a chunk of an unknown kind the decoder can't do without",
          pictureOf ({ { "IHDR", png::header (width, height) }, { "VSTL", {} }, { "IDAT", rows (0) }, { "IEND", {} } }), false },
        { "a depth its colour type doesn't have",
          pictureOf ({ { "IHDR", png::header (width, height, 4, 2) }, { "IDAT", rows (0) }, { "IEND", {} } }), false },
        { "nothing", {}, false },
        { "the signature alone", juce::MemoryBlock (whole.getData(), 8), false },
    };

    // Each shared malformed picture is expected to be refused.
    for (auto& malformed : vestrel::testing::malformedPictures())
        cases.push_back ({ malformed.description, malformed.bytes, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (decodePreviewPicture (c.bytes.getData(), c.bytes.getSize()).isValid(), c.shows);
    }

    // A null pointer with size zero must yield an invalid picture rather than be read.
    EXPECT_FALSE (decodePreviewPicture (nullptr, 0).isValid());
}
