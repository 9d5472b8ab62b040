#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// PNG files as someone might leave them where the plug-in looks for preview
// pictures: well-formed, but declaring sizes no picture box should ever decode.
namespace vestrel::testing
{
namespace png
{
inline std::uint32_t crc32 (const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

inline void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    out.writeIntBigEndian (static_cast<int> (data.getSize()));
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    out.writeIntBigEndian (static_cast<int> (crc32 (static_cast<const std::uint8_t*> (typed.getData()), typed.getSize())));
}
} // namespace png

// A PNG of one-bit grey pixels, all black, that declares `width` x `height` and holds
// `rowsStored` rows of pixel data (all of them when negative). With every row stored
// it is a valid picture that compresses about a thousand to one: 20000 x 20000 takes
// under 50 KB on disk and over a gigabyte once decoded. With a few rows it is a
// small file whose header claims whatever it likes.
inline juce::MemoryBlock blackPngDeclaring (std::uint32_t width, std::uint32_t height, int rowsStored = -1)
{
    juce::MemoryOutputStream out;
    const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (static_cast<int> (width));
    header.writeIntBigEndian (static_cast<int> (height));
    const std::uint8_t depthColourCompressionFilterInterlace[] = { 1, 0, 0, 0, 0 };
    header.write (depthColourCompressionFilterInterlace, sizeof (depthColourCompressionFilterInterlace));
    png::writeChunk (out, "IHDR", header.getMemoryBlock());

    // Each row: a filter byte and the packed pixels, all zero.
    const auto rowBytes = static_cast<size_t> (1 + (width + 7) / 8);
    const auto rows = rowsStored < 0 ? static_cast<std::uint64_t> (height) : static_cast<std::uint64_t> (rowsStored);
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        juce::GZIPCompressorOutputStream zlib (sink, 9);
        juce::MemoryBlock row (rowBytes, true);

        for (std::uint64_t r = 0; r < rows; ++r)
            zlib.write (row.getData(), row.getSize());
    }
    png::writeChunk (out, "IDAT", compressed);
    png::writeChunk (out, "IEND", {});
    return out.getMemoryBlock();
}
} // namespace vestrel::testing
