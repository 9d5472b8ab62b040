#include "ui/Grain.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace vestrel::ui::grain
{
namespace
{
constexpr juce::int64 seed = 12760416;
// Grey 0..6 and alpha 0..9 keep it barely visible.
constexpr int greyLevels = 7;
constexpr int alphaLevels = 10;
constexpr int bytesPerPixel = 4;
constexpr int rowBytes = tileSize * bytesPerPixel;

// The tile byte for byte as it lies over an ARGB row: what each byte of the pixel
// below takes on top (the speck's grey for the colours, its alpha for the alpha),
// and the speck's alpha, of which 256 - alpha 256ths of the byte below stay.
struct Tile
{
    Tile()
    {
        juce::Random random (seed);

        for (int y = 0; y < tileSize; ++y)
        {
            for (int x = 0; x < tileSize; ++x)
            {
                const auto grey = static_cast<std::uint8_t> (random.nextInt (greyLevels));
                const auto alpha = static_cast<std::uint8_t> (random.nextInt (alphaLevels));
                juce::PixelARGB speck;
                speck.setARGB (alpha, grey, grey, grey);
                pixels[(size_t) y][(size_t) x] = speck;

                const auto* bytes = reinterpret_cast<const std::uint8_t*> (&speck);

                for (int b = 0; b < bytesPerPixel; ++b)
                {
                    add[(size_t) y][(size_t) (x * bytesPerPixel + b)] = bytes[b];
                    covered[(size_t) y][(size_t) (x * bytesPerPixel + b)] = alpha;
                }
            }
        }
    }

    std::array<std::array<juce::PixelARGB, tileSize>, tileSize> pixels {};
    std::array<std::array<std::uint8_t, rowBytes>, tileSize> add {}, covered {};
};

const Tile& tile()
{
    static const Tile instance;
    return instance;
}

// The framework's blend of a premultiplied pixel over another, byte by byte: what
// stays of the byte below, rounded down, plus the byte on top, at most 255.
void blendRun (std::uint8_t* bytes, int count, const std::uint8_t* add, const std::uint8_t* covered) noexcept
{
    int i = 0;

#if defined(__SSE2__)
    // Sixteen bytes at a time in 16-bit lanes: the products fit (255 x 256), and the
    // saturating pack is the clamp at 255.
    const auto zero = _mm_setzero_si128();
    const auto whole = _mm_set1_epi16 (256);
    const auto load = [] (const std::uint8_t* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); };

    for (; i + 16 <= count; i += 16)
    {
        const auto below = load (bytes + i);
        const auto top = load (add + i);
        const auto alpha = load (covered + i);
        const auto blendHalf = [&] (__m128i b, __m128i t, __m128i a)
        { return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (b, _mm_sub_epi16 (whole, a)), 8), t); };
        const auto low = blendHalf (_mm_unpacklo_epi8 (below, zero), _mm_unpacklo_epi8 (top, zero), _mm_unpacklo_epi8 (alpha, zero));
        const auto high = blendHalf (_mm_unpackhi_epi8 (below, zero), _mm_unpackhi_epi8 (top, zero), _mm_unpackhi_epi8 (alpha, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes + i), _mm_packus_epi16 (low, high));
    }
#endif

    for (; i < count; ++i)
    {
        const auto v = static_cast<unsigned> (add[i]) + ((static_cast<unsigned> (bytes[i]) * (256u - covered[i])) >> 8);
        bytes[i] = static_cast<std::uint8_t> (v < 255u ? v : 255u);
    }
}
} // namespace

juce::Image makeTileImage()
{
    const auto& t = tile();
    juce::Image image (juce::Image::ARGB, tileSize, tileSize, true, juce::NativeImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < tileSize; ++y)
        for (int x = 0; x < tileSize; ++x)
            *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = t.pixels[(size_t) y][(size_t) x];

    return image;
}

void layOver (const juce::Image& argbImage, juce::Rectangle<int> area, juce::Point<int> tileOrigin)
{
    area = area.getIntersection (argbImage.getBounds());

    if (area.isEmpty())
        return;

    jassert (argbImage.getFormat() == juce::Image::ARGB);
    const auto& t = tile();
    auto image = argbImage; // the same pixels
    const juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readWrite);

    if (pixels.pixelStride != bytesPerPixel)
        return;

    for (int y = 0; y < pixels.height; ++y)
    {
        const auto tileRow = (size_t) juce::negativeAwareModulo (area.getY() + y - tileOrigin.y, tileSize);
        auto* line = pixels.getLinePointer (y);

        // Runs of whole tile rows, each starting where the tile's column falls.
        for (int x = 0; x < pixels.width;)
        {
            const int column = juce::negativeAwareModulo (area.getX() + x - tileOrigin.x, tileSize);
            const int run = juce::jmin (tileSize - column, pixels.width - x);
            blendRun (line + x * bytesPerPixel, run * bytesPerPixel, t.add[tileRow].data() + column * bytesPerPixel,
                      t.covered[tileRow].data() + column * bytesPerPixel);
            x += run;
        }
    }
}
} // namespace vestrel::ui::grain
