#include <gtest/gtest.h>

#include "presets/FactoryBankLayout.h"

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// The identifier rule the lookup is written against: blanks and dots become '_',
// anything else that isn't an ASCII letter, digit or '_' is dropped.
std::string identifierFor (const std::string& fileName)
{
    std::string identifier;

    for (char c : fileName)
    {
        if (c == ' ' || c == '.')
            identifier += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            identifier += c;
    }

    return identifier;
}

// Hash over the name's bytes, each taken as a signed 8-bit value, modulo 2^32.
uint32_t nameHash (const std::string& name, bool bytesAreSigned = true)
{
    uint32_t hash = 0;

    for (char c : name)
        hash = hash * 31u + (bytesAreSigned ? static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (c)))
                                            : static_cast<uint32_t> (static_cast<unsigned char> (c)));

    return hash;
}

// A name that is no identifier at all but hashes to the target: "é" followed by
// seven characters from '0'..'N', solved digit by digit in base 31.
std::string collidingName (uint32_t target, bool bytesAreSigned)
{
    const std::string prefix = "\xc3\xa9";
    constexpr int freeCharacters = 7;
    constexpr char lowest = '0';

    uint64_t power = 1;
    for (int i = 0; i < freeCharacters; ++i)
        power *= 31;

    // Hash of prefix + s = hash(prefix) * 31^7 + hash(s); every character of s is
    // lowest + e_i with e_i in 0..30, so hash(s) = lowest * (31^7 - 1) / 30 + sum e_i 31^(6-i).
    const uint32_t fixedPart = static_cast<uint32_t> (nameHash (prefix, bytesAreSigned) * power
                                                      + static_cast<uint64_t> (lowest) * (power - 1) / 30);
    uint64_t digits = static_cast<uint32_t> (target - fixedPart); // below 2^32 < 31^7

    std::string suffix (freeCharacters, lowest);
    for (int i = freeCharacters - 1; i >= 0; --i, digits /= 31)
        suffix[static_cast<size_t> (i)] = static_cast<char> (lowest + static_cast<char> (digits % 31));

    return prefix + suffix;
}

struct ShippedResource
{
    const char* identifier;
    const char* data;
    int size;
    const char* leadingBytes; // what the file format starts with
};

const ShippedResource shippedResources[] = {
    { "init_clean_xml", BinaryData::init_clean_xml, BinaryData::init_clean_xmlSize, "<?xml" },
    { "murk_line_xml", BinaryData::murk_line_xml, BinaryData::murk_line_xmlSize, "<?xml" },
    { "manifest_xml", BinaryData::manifest_xml, BinaryData::manifest_xmlSize, "<?xml" },
    { "InterRegular_otf", BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize, "OTTO" },
    { "InterItalic_otf", BinaryData::InterItalic_otf, BinaryData::InterItalic_otfSize, "OTTO" },
    { "InterSemiBold_otf", BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize, "OTTO" },
    { "InterBold_otf", BinaryData::InterBold_otf, BinaryData::InterBold_otfSize, "OTTO" },
    { "JetBrainsMonoRegular_ttf", BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize, "\x00\x01\x00\x00" },
    { "JetBrainsMonoBold_ttf", BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize, "\x00\x01\x00\x00" },
};
} // namespace

TEST (EmbeddedResources, EachIdentifierFindsItsFileAndSize)
{
    for (const auto& resource : shippedResources)
    {
        SCOPED_TRACE (resource.identifier);
        int size = -1;
        const auto* data = BinaryData::getNamedResource (resource.identifier, size);

        ASSERT_EQ (data, resource.data);
        EXPECT_EQ (size, resource.size);
        EXPECT_GT (size, 0);
        EXPECT_EQ (std::memcmp (data, resource.leadingBytes, 4), 0);
    }

    for (const auto& stem : factorybank::allStems())
    {
        SCOPED_TRACE (stem);
        int size = -1;
        const auto* data = BinaryData::getNamedResource ((stem + "_xml").c_str(), size);

        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 0);
        EXPECT_EQ (std::memcmp (data, "<?xml", 5), 0);
    }
}

TEST (EmbeddedResources, TheTableHoldsExactlyTheShippedFiles)
{
    std::set<std::string> listed, expected;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        listed.insert (BinaryData::namedResourceList[i]);

    for (const auto& resource : shippedResources)
        expected.insert (resource.identifier);
    for (const auto& stem : factorybank::allStems())
        expected.insert (stem + "_xml");

    EXPECT_EQ (expected.size(), factorybank::presetCount + 7u); // the presets, the manifest, six typefaces
    EXPECT_EQ (listed, expected);
}

TEST (EmbeddedResources, IdentifiersComeFromFileNamesByTheRule)
{
    // The generator also prefixes a leading digit with '_' and numbers duplicates,
    // which this rule doesn't: a file named that way would fail here.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        EXPECT_EQ (BinaryData::namedResourceList[i], identifierFor (BinaryData::originalFilenames[i]))
            << BinaryData::originalFilenames[i];

    EXPECT_EQ (identifierFor ("init_clean.xml"), "init_clean_xml");
    EXPECT_EQ (identifierFor ("Inter-SemiBold.otf"), "InterSemiBold_otf");
    EXPECT_EQ (identifierFor ("a b.c"), "a_b_c");
}

TEST (EmbeddedResources, NamesThatAreNoIdentifierFindNothingAndZeroTheSize)
{
    for (const char* name : { static_cast<const char*> (nullptr), "", "manifest.xml", "init_clean.xml",
                              "Manifest_xml", "manifest_xml " })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, LookupGoesByHashOfSignedBytesAndNeverComparesTheName)
{
    const auto target = nameHash ("init_clean_xml");

    const auto impostor = collidingName (target, true);
    ASSERT_EQ (nameHash (impostor), target);
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource (impostor.c_str(), size), BinaryData::init_clean_xml);
    EXPECT_EQ (size, BinaryData::init_clean_xmlSize);

    // The same trick with the bytes read as unsigned must miss: 'é' is two bytes
    // above 127, so the two readings give different hashes.
    const auto unsignedImpostor = collidingName (target, false);
    ASSERT_NE (nameHash (unsignedImpostor), target);
    EXPECT_EQ (BinaryData::getNamedResource (unsignedImpostor.c_str(), size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, TypefacesAreTheFamiliesTheirNamesSay)
{
    // Index order 0..5: upright, italic, semi-bold, bold text faces, then the
    // regular and bold value faces.
    struct Face
    {
        const char* data;
        int size;
        const char* family;
        const char* style;
    };

    const Face faces[] = {
        { BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize, "Inter", "Regular" },
        { BinaryData::InterItalic_otf, BinaryData::InterItalic_otfSize, "Inter", "Italic" },
        { BinaryData::InterSemiBold_otf, BinaryData::InterSemiBold_otfSize, "Inter", "Semi Bold" },
        { BinaryData::InterBold_otf, BinaryData::InterBold_otfSize, "Inter", "Bold" },
        { BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize, "JetBrains Mono", "Regular" },
        { BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize, "JetBrains Mono", "Bold" },
    };

    for (const auto& face : faces)
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (face.data, static_cast<size_t> (face.size));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), face.family);
        EXPECT_EQ (typeface->getStyle(), face.style);
    }
}
