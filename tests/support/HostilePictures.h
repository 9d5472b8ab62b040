#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <zlib.h>

// PNG files as someone might leave them where the plug-in looks for preview
// pictures: well-formed but declaring sizes no picture box should ever decode,
// broken in the ways that make the decoder give up halfway, or holding far more
// pixel data than their size needs.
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

inline void writeSignature (juce::MemoryOutputStream& out)
{
    const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));
}

// The IHDR chunk's data; one-bit grey pixels, not interlaced, unless told otherwise.
inline juce::MemoryBlock header (std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 1,
                                 std::uint8_t colourType = 0, std::uint8_t interlace = 0)
{
    juce::MemoryOutputStream header;
    header.writeIntBigEndian (static_cast<int> (width));
    header.writeIntBigEndian (static_cast<int> (height));
    const std::uint8_t depthColourCompressionFilterInterlace[] = { bitDepth, colourType, 0, 0, interlace };
    header.write (depthColourCompressionFilterInterlace, sizeof (depthColourCompressionFilterInterlace));
    return header.getMemoryBlock();
}

inline juce::MemoryBlock zlibCompressed (const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        juce::GZIPCompressorOutputStream zlib (sink, 9);
        zlib.write (bytes.getData(), bytes.getSize());
    }
    return compressed;
}

// `rows` rows of one-bit black pixels `width` wide, each led by `filter`, compressed.
inline juce::MemoryBlock blackRows (std::uint32_t width, std::uint64_t rows, std::uint8_t filter = 0)
{
    const auto rowBytes = static_cast<size_t> (1 + (width + 7) / 8);
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        juce::GZIPCompressorOutputStream zlib (sink, 9);
        juce::MemoryBlock row (rowBytes, true);
        row[0] = static_cast<char> (filter);

        for (std::uint64_t r = 0; r < rows; ++r)
            zlib.write (row.getData(), row.getSize());
    }
    return compressed;
}

// A file of the signature and these chunks.
inline juce::MemoryBlock file (const std::vector<std::pair<const char*, juce::MemoryBlock>>& chunks)
{
    juce::MemoryOutputStream out;
    writeSignature (out);

    for (const auto& [type, data] : chunks)
        writeChunk (out, type, data);

    return out.getMemoryBlock();
}
} // namespace png

// A PNG of one-bit grey pixels, all black, that declares `width` x `height` and holds
// `rowsStored` rows of pixel data (all of them when negative). With every row stored
// it is a valid picture that compresses about a thousand to one: 20000 x 20000 takes
// under 50 KB on disk and over a gigabyte once decoded. With a few rows it is a
// small file whose header claims whatever it likes.
inline juce::MemoryBlock blackPngDeclaring (std::uint32_t width, std::uint32_t height, int rowsStored = -1)
{
    const auto rows = rowsStored < 0 ? static_cast<std::uint64_t> (height) : static_cast<std::uint64_t> (rowsStored);
    return png::file ({ { "IHDR", png::header (width, height) }, { "IDAT", png::blackRows (width, rows) }, { "IEND", {} } });
}

struct HostilePicture
{
    const char* description;
    juce::MemoryBlock bytes;
};

// Small 16 x 16 PNGs (55 to 94 bytes) with a valid signature and header, each broken
// further on in a way that makes a PNG decoder report an error halfway through.
inline std::vector<HostilePicture> malformedPictures()
{
    const auto whole = blackPngDeclaring (16, 16);
    constexpr size_t endChunkBytes = 12; // IEND: length, type and CRC, no data

    // Cut two bytes into the pixel data's CRC: what is read as the CRC is not.
    juce::MemoryBlock truncated (whole.getData(), whole.getSize() - endChunkBytes - 2);

    // The pixel data's CRC, the last byte before IEND, off by one bit.
    auto badCrc = whole;
    badCrc[whole.getSize() - endChunkBytes - 1] ^= 1;

    std::vector<HostilePicture> pictures;
    pictures.push_back ({ "pixel data for 3 of its 16 rows", blackPngDeclaring (16, 16, 3) });
    pictures.push_back ({ "a file cut short inside a CRC", truncated });
    pictures.push_back ({ "a wrong CRC on the pixel data", badCrc });
    pictures.push_back ({ "a second header",
                          png::file ({ { "IHDR", png::header (16, 16) },
                                       { "IHDR", png::header (16, 16) },
                                       { "IDAT", png::blackRows (16, 16) },
                                       { "IEND", {} } }) });
    pictures.push_back ({ "a row filter byte that names no filter",
                          png::file ({ { "IHDR", png::header (16, 16) },
                                       { "IDAT", png::blackRows (16, 16, 5) },
                                       { "IEND", {} } }) });
    pictures.push_back ({ "a chunk whose type isn't letters",
                          png::file ({ { "IHDR", png::header (16, 16) },
                                       { "b1t3", juce::MemoryBlock (4, true) },
                                       { "IDAT", png::blackRows (16, 16) },
                                       { "IEND", {} } }) });
    return pictures;
}

// A valid 16 x 16 black picture whose compressed pixel data goes on after its rows:
// zeros, about a thousand times as many as the `bytesOnDisk` it takes, so a decoder
// that inflates all of its pixel data works through gigabytes. Made from one block
// of a mebibyte of zeros, compressed on its own and repeated (blocks that end in a
// full flush refer to nothing before them), so making it costs next to nothing.
inline juce::MemoryBlock decompressionBomb (size_t bytesOnDisk)
{
    constexpr size_t zerosPerBlock = 1 << 20;
    const std::vector<Bytef> zeros (zerosPerBlock, 0);
    z_stream stream {};
    deflateInit (&stream, 9);

    const auto compress = [&stream] (const Bytef* input, size_t size, int flush)
    {
        juce::MemoryOutputStream out;
        std::vector<Bytef> buffer (1 << 16);
        stream.next_in = const_cast<Bytef*> (input);
        stream.avail_in = static_cast<uInt> (size);

        do
        {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt> (buffer.size());
            deflate (&stream, flush);
            out.write (buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);

        return out.getMemoryBlock();
    };

    // The first block carries the stream's header; the next ones are all alike.
    juce::MemoryOutputStream data;
    data << compress (zeros.data(), zeros.size(), Z_FULL_FLUSH);
    const auto block = compress (zeros.data(), zeros.size(), Z_FULL_FLUSH);
    auto end = compress (nullptr, 0, Z_FINISH); // the last block, then the checksum
    deflateEnd (&stream);

    std::uint64_t totalZeros = zerosPerBlock;
    while (data.getDataSize() + block.getSize() + end.getSize() + 100 <= bytesOnDisk)
    {
        data << block;
        totalZeros += zerosPerBlock;
    }

    // The Adler-32 of that many zeros: its low sum stays 1, its high sum counts them.
    const auto adler = static_cast<std::uint32_t> (((totalZeros % 65521) << 16) | 1);
    auto* checksum = static_cast<std::uint8_t*> (end.getData()) + end.getSize() - 4;

    for (int i = 0; i < 4; ++i)
        checksum[i] = static_cast<std::uint8_t> (adler >> (24 - 8 * i));
    data << end;

    return png::file ({ { "IHDR", png::header (16, 16) }, { "IDAT", data.getMemoryBlock() }, { "IEND", {} } });
}
} // namespace vestrel::testing
