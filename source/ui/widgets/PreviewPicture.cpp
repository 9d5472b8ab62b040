#include "ui/widgets/PreviewPicture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace vestrel::ui::widgets
{
namespace
{
constexpr juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// A chunk: its length, its four-letter type, its data and its CRC.
constexpr size_t chunkFrameBytes = 12;
constexpr size_t headerDataBytes = 13;

// The longest chunk the format allows.
constexpr juce::uint32 longestChunk = 0x7fffffff;

// Inflated pixel data is counted through a buffer of this many bytes at a time.
constexpr size_t inflateStepBytes = 16384;

// What the IHDR chunk declares.
struct PictureHeader
{
    juce::uint32 width = 0, height = 0;
    juce::uint8 bitDepth = 0, colourType = 0, interlace = 0;
};

// Samples a pixel has for a colour type, or 0 when the type and the depth don't go
// together.
int samplesPerPixel (juce::uint8 colourType, juce::uint8 bitDepth)
{
    const auto depthIsOneOf = [bitDepth] (std::initializer_list<int> depths)
    { return std::find (depths.begin(), depths.end(), bitDepth) != depths.end(); };

    switch (colourType)
    {
        case 0: return depthIsOneOf ({ 1, 2, 4, 8, 16 }) ? 1 : 0; // grey
        case 2: return depthIsOneOf ({ 8, 16 }) ? 3 : 0;          // red, green, blue
        case 3: return depthIsOneOf ({ 1, 2, 4, 8 }) ? 1 : 0;     // palette index
        case 4: return depthIsOneOf ({ 8, 16 }) ? 2 : 0;          // grey and alpha
        case 6: return depthIsOneOf ({ 8, 16 }) ? 4 : 0;          // red, green, blue and alpha
        default: return 0;
    }
}

bool declaresAPreviewSize (const PictureHeader& header)
{
    return header.width != 0 && header.height != 0 && header.width <= largestPreviewSide
           && header.height <= largestPreviewSide
           && static_cast<juce::uint64> (header.width) * header.height <= largestPreviewPixels;
}

// The bytes the pixel data inflates to for that header: each row a filter byte and
// its packed samples; an interlaced picture as its seven passes' smaller pictures,
// passes without a pixel left out.
juce::uint64 filteredBytes (const PictureHeader& header)
{
    const auto bitsPerPixel = static_cast<juce::uint64> (samplesPerPixel (header.colourType, header.bitDepth)) * header.bitDepth;
    const auto bytesOf = [bitsPerPixel] (juce::uint64 width, juce::uint64 height)
    { return width == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8); };

    if (header.interlace == 0)
        return bytesOf (header.width, header.height);

    struct Pass
    {
        juce::uint32 x, y, dx, dy; // first column and row, then the steps between them
    };

    static constexpr Pass passes[] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                       { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    const auto steps = [] (juce::uint32 size, juce::uint32 first, juce::uint32 step)
    { return size > first ? static_cast<juce::uint64> ((size - first + step - 1) / step) : juce::uint64 {}; };
    juce::uint64 total = 0;

    for (const auto& pass : passes)
        total += bytesOf (steps (header.width, pass.x, pass.dx), steps (header.height, pass.y, pass.dy));

    return total;
}

// The chunks the decoder needs; every other one is left out. An unknown chunk the
// format calls critical (a capital first letter) would stop the decoder anyway.
bool makesThePicture (const char* type)
{
    for (const auto* kept : { "IHDR", "PLTE", "tRNS", "IDAT", "IEND" })
        if (std::memcmp (type, kept, 4) == 0)
            return true;

    return false;
}

bool isChunkType (const juce::uint8* type)
{
    return std::all_of (type, type + 4, [] (juce::uint8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

using Bytes = std::pair<const juce::uint8*, size_t>;

struct PictureChunks
{
    PictureHeader header;
    std::vector<Bytes> kept;      // the whole chunks the decoder is given, in order
    std::vector<Bytes> pixelData; // the IDAT chunks' data, in order
};

// The chunks of a PNG from its signature to its IEND, when they lie within the bytes,
// the first is a header declaring a preview size and none is out of place.
std::optional<PictureChunks> readChunks (const juce::uint8* bytes, size_t size)
{
    if (size < sizeof (pngSignature) || std::memcmp (bytes, pngSignature, sizeof (pngSignature)) != 0)
        return {};

    PictureChunks chunks;

    for (size_t at = sizeof (pngSignature); size - at >= chunkFrameBytes;)
    {
        const auto* chunk = bytes + at;
        const auto length = juce::ByteOrder::bigEndianInt (chunk);
        const auto* type = chunk + 4;
        const auto* data = chunk + 8;

        if (length > longestChunk || length > size - at - chunkFrameBytes || ! isChunkType (type))
            return {};

        const auto typeName = reinterpret_cast<const char*> (type);
        const bool isHeader = std::memcmp (typeName, "IHDR", 4) == 0;

        // The header comes first and only once.
        if (isHeader != (at == sizeof (pngSignature)))
            return {};

        if (isHeader)
        {
            if (length != headerDataBytes)
                return {};

            auto& header = chunks.header;
            header = { juce::ByteOrder::bigEndianInt (data), juce::ByteOrder::bigEndianInt (data + 4), data[8], data[9], data[12] };

            // Compression and filter method 0 are the only ones there are.
            if (! declaresAPreviewSize (header) || samplesPerPixel (header.colourType, header.bitDepth) == 0
                || data[10] != 0 || data[11] != 0 || header.interlace > 1)
                return {};
        }

        if (makesThePicture (typeName))
        {
            chunks.kept.emplace_back (chunk, chunkFrameBytes + length);

            if (std::memcmp (typeName, "IDAT", 4) == 0)
                chunks.pixelData.emplace_back (data, length);
        }
        else if ((type[0] & 0x20) == 0)
        {
            return {};
        }

        if (std::memcmp (typeName, "IEND", 4) == 0)
            return chunks;

        at += chunkFrameBytes + length;
    }

    // Cut short before its end.
    return {};
}

// The signature and the chunks, one after the other.
juce::MemoryBlock pngFileOf (const std::vector<Bytes>& chunks)
{
    auto size = sizeof (pngSignature);

    for (const auto& chunk : chunks)
        size += chunk.second;

    juce::MemoryBlock file (size);
    auto* out = static_cast<juce::uint8*> (file.getData());
    std::memcpy (out, pngSignature, sizeof (pngSignature));
    out += sizeof (pngSignature);

    for (const auto& [chunk, length] : chunks)
    {
        std::memcpy (out, chunk, length);
        out += length;
    }

    return file;
}

// Whether the pixel data inflates to exactly `expected` bytes. Inflating stops at the
// first byte past them, so data that would go on for gigabytes costs no more than a
// picture of the declared size.
bool inflatesToExactly (const std::vector<Bytes>& pixelData, juce::uint64 expected)
{
    z_stream stream {};

    if (inflateInit (&stream) != Z_OK)
        return false;

    const juce::ScopeGuard endStream { [&stream] { inflateEnd (&stream); } };
    std::array<Bytef, inflateStepBytes> scratch;
    juce::uint64 produced = 0;

    for (const auto& [data, length] : pixelData)
    {
        stream.next_in = const_cast<Bytef*> (data);
        stream.avail_in = static_cast<uInt> (length);

        for (;;)
        {
            stream.next_out = scratch.data();
            stream.avail_out = static_cast<uInt> (scratch.size());
            const auto result = inflate (&stream, Z_NO_FLUSH);
            produced += scratch.size() - stream.avail_out;

            if (produced > expected)
                return false;

            if (result == Z_STREAM_END)
                return produced == expected;

            // Z_BUF_ERROR: nothing more to do until the next chunk's data.
            if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
                break;

            if (result != Z_OK)
                return false;
        }
    }

    // The data ended before the stream did.
    return false;
}
} // namespace

juce::Image decodePreviewPicture (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    const auto chunks = readChunks (static_cast<const juce::uint8*> (data), size);

    if (! chunks || ! inflatesToExactly (chunks->pixelData, filteredBytes (chunks->header)))
        return {};

    const auto file = pngFileOf (chunks->kept);
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    const juce::ScopeGuard freeImage { [&image] { png_image_free (&image); } };

    if (png_image_begin_read_from_memory (&image, file.getData(), file.getSize()) == 0
        || image.width != chunks->header.width || image.height != chunks->header.height)
        return {};

    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;

    // Straight into the picture's pixels, in the order they lie in memory. Sixteen-bit
    // samples are taken as sRGB like eight-bit ones: most pictures are, and the gamma
    // chunks that could say otherwise are left out.
#if JUCE_BIG_ENDIAN
    image.format = PNG_FORMAT_ARGB;
#else
    image.format = PNG_FORMAT_BGRA;
#endif
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    juce::Image picture (juce::Image::ARGB, static_cast<int> (image.width), static_cast<int> (image.height), false);
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

        if (pixels.pixelStride != static_cast<int> (sizeof (juce::PixelARGB))
            || png_image_finish_read (&image, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
            return {};

        // The image keeps its colours multiplied by their alpha; the file doesn't.
        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }

    return picture;
}
} // namespace vestrel::ui::widgets
