#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// JUCE 7 has no per-glyph font fallback: a character the face lacks is drawn with
// the face's "missing glyph" shape (a hollow box in both families), whatever another face
// might offer. So every character the editor draws must be in the face that draws it.
namespace
{
struct EmbeddedFace
{
    const char* name;
    const char* data;
    int size;
    bool monospaced;
};

const EmbeddedFace embeddedFaces[] = {
    { "InterRegular_otf", BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize, false },
    { "InterItalic_otf", BinaryData::InterItalic_otf, BinaryData::InterItalic_otfSize, false },
    { "InterSemiBold_otf", BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize, false },
    { "InterBold_otf", BinaryData::InterBold_otf, BinaryData::InterBold_otfSize, false },
    { "JetBrainsMonoRegular_ttf", BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize, true },
    { "JetBrainsMonoBold_ttf", BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize, true },
};

void PrintTo (const EmbeddedFace& face, std::ostream* out) { *out << face.name; }

// Symbols of the value texts, separators and buttons, drawn in every face:
// − ∞ ¢ ° — · ↗ → …
const std::vector<juce::juce_wchar> symbolsInEveryFace { 0x2212, 0x221E, 0x00A2, 0x00B0, 0x2014,
                                                         0x00B7, 0x2197, 0x2192, 0x2026 };

// The close cross ✕ and the disclosure triangle ▸: only the monospaced faces have them.
const std::vector<juce::juce_wchar> symbolsOnlyInMonospacedFaces { 0x2715, 0x25B8 };

// A private-use code point at the very end of Unicode, in no font's character map.
constexpr juce::juce_wchar unmappedCharacter = 0x10FFFD;

struct DrawnGlyph
{
    juce::String outline;
    float advance = 0.0f;

    bool operator== (const DrawnGlyph& other) const { return outline == other.outline && advance == other.advance; }
};

// What JUCE draws for one character: the outline and advance its typeface gives.
DrawnGlyph drawnGlyph (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    DrawnGlyph drawn;
    juce::Path outline;

    if (glyphs.size() == 1 && typeface.getOutlineForGlyph (glyphs[0], outline))
        drawn.outline = outline.toString();

    drawn.advance = offsets.size() > 1 ? offsets[1] : 0.0f;
    return drawn;
}

class TypefaceGlyphs : public ::testing::TestWithParam<EmbeddedFace>
{
protected:
    void SetUp() override
    {
        typeface = juce::Typeface::createSystemTypefaceFor (GetParam().data, static_cast<size_t> (GetParam().size));
        ASSERT_NE (typeface, nullptr);

        missingGlyph = drawnGlyph (*typeface, unmappedCharacter);
        // With an empty missing-glyph shape the comparison below couldn't tell a
        // blank character from a missing one.
        ASSERT_TRUE (missingGlyph.outline.isNotEmpty());
    }

    bool hasGlyphFor (juce::juce_wchar character) { return ! (drawnGlyph (*typeface, character) == missingGlyph); }

    juce::Typeface::Ptr typeface;
    DrawnGlyph missingGlyph;
};

juce::String describe (juce::juce_wchar character)
{
    return juce::String::charToString (character) + " U+" + juce::String::toHexString (static_cast<int> (character)).toUpperCase();
}
} // namespace

TEST_P (TypefaceGlyphs, PrintableAsciiIsPresent)
{
    for (juce::juce_wchar c = 0x20; c <= 0x7E; ++c)
        EXPECT_TRUE (hasGlyphFor (c)) << describe (c);
}

TEST_P (TypefaceGlyphs, ValueAndSeparatorSymbolsArePresent)
{
    for (auto c : symbolsInEveryFace)
        EXPECT_TRUE (hasGlyphFor (c)) << describe (c);
}

TEST_P (TypefaceGlyphs, CrossAndTriangleOnlyInTheMonospacedFaces)
{
    // The text faces lack them, so the editor must draw them in a monospaced face.
    for (auto c : symbolsOnlyInMonospacedFaces)
        EXPECT_EQ (hasGlyphFor (c), GetParam().monospaced) << describe (c);
}

INSTANTIATE_TEST_SUITE_P (EmbeddedFaces, TypefaceGlyphs, ::testing::ValuesIn (embeddedFaces),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
