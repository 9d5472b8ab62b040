/*
 * Checks the preset Catalogue in five layers: the shipped catalogue against the factory bank
 * layout and the embedded files, then `Catalogue::fromManifestText` on hand-built manifests with
 * the exact log lines each problem yields, then how single entry attributes and children are read,
 * then catalogues built over a substitute resource lookup, and finally the factory preset lookup
 * functions. The string helpers assemble manifest markup piece by piece. Every test that checks
 * log output creates its `CapturedLog` before building the catalogue and compares the whole list
 * of lines, so both the order and the number of log lines count.
 */
#include <gtest/gtest.h>

#include "presets/Catalogue.h"
#include "presets/FactoryBankLayout.h"
#include "support/CapturedLog.h"

#include <BinaryData.h>

#include <climits>
#include <map>
#include <set>
#include <string>

using vestrel::presets::Catalogue;
using vestrel::testing::CapturedLog;

namespace
{
// Expected strings carry UTF-8 byte escapes such as the middle dot, and `fromUTF8` decodes them
// into single characters so they compare equal to the catalogue's decoded text.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Wraps the given category markup in an XML declaration and a `presetManifest` root with
// `version="1"`; `manifest ("")` yields a root that holds only newlines.
juce::String manifest (const juce::String& categories)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<presetManifest version=\"1\">\n" + categories
           + "\n</presetManifest>\n";
}

// Attributes go in verbatim, so callers must quote them themselves; with no children the result is
// `<preset ...></preset>`.
juce::String preset (const juce::String& attributes, const juce::String& children = {})
{
    return "<preset " + attributes + ">" + children + "</preset>";
}

juce::String category (const juce::String& attributes, const juce::String& presets)
{
    return "<category " + attributes + ">" + presets + "</category>";
}

// A stand-in for the embedded files, by identifier.
vestrel::presets::ResourceLookup filesLookup (std::map<std::string, std::string> files)
{
    // The map is moved into the lambda, so the returned pointers point into the lambda's own
    // strings and stay valid only as long as the lookup object lives.
    return [files = std::move (files)] (const char* identifier, int& size) -> const char*
    {
        // The null check comes before `find`, because building a `std::string` key from a null
        // pointer is undefined behaviour.
        if (identifier != nullptr)
            if (auto found = files.find (identifier); found != files.end())
            {
                // An entry mapped to `""` returns a non-null pointer with size 0, which lets tests
                // check that a zero-length file is handled like a missing one.
                size = static_cast<int> (found->second.size());
                return found->second.data();
            }

        // On a miss the size is zeroed and null is returned, the same as the embedded lookup does
        // on a miss.
        size = 0;
        return nullptr;
    };
}

// Uses `EXPECT` rather than `ASSERT` so the calling loop keeps running; when there are no entries
// it returns a static default entry, so callers never dereference a missing pointer.
const vestrel::presets::PresetEntry& onlyEntry (const Catalogue& catalogue)
{
    static const vestrel::presets::PresetEntry none;
    const auto entries = catalogue.allEntries();
    EXPECT_EQ (entries.size(), 1u);
    return entries.empty() ? none : *entries.front();
}
} // namespace

//==============================================================================
TEST (ShippedCatalogue, ReadsTheWholeBankInOrderWithoutAProblem)
{
    // The shipped manifest must load without a single log line; the joined lines appear in the
    // failure message.
    CapturedLog log;
    const Catalogue catalogue;
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");

    const auto& expected = factorybank::layout();
    // `ASSERT` ensures the indexing by `c` below stays in range.
    ASSERT_EQ (catalogue.categories.size(), expected.size());

    int flagships = 0;
    for (size_t c = 0; c < expected.size(); ++c)
    {
        const auto& category = catalogue.categories[c];
        SCOPED_TRACE (expected[c].id);
        EXPECT_EQ (category.id, juce::String (expected[c].id));
        EXPECT_EQ (category.name, utf8 (expected[c].name.c_str()));
        // In the shipped bank the declared `displayCount` equals the real preset count, even
        // though the parser never uses it to trim or pad entries.
        EXPECT_EQ (category.displayCount, static_cast<int> (expected[c].presets.size()));
        ASSERT_EQ (category.presets.size(), expected[c].presets.size());

        for (size_t p = 0; p < expected[c].presets.size(); ++p)
        {
            const auto& entry = category.presets[p];
            const juce::String stem (expected[c].presets[p].stem);
            SCOPED_TRACE (stem);
            EXPECT_EQ (entry.xmlFile, stem + ".xml");
            // Display names come from stems with underscores turned into spaces, e.g. `murk_line`
            // gives `murk line`.
            EXPECT_EQ (entry.displayName, stem.replaceCharacter ('_', ' '));
            EXPECT_EQ (entry.flagship, expected[c].presets[p].flagship);
            // Flagships carry exactly six signature pairs and other presets none, matching the
            // "expected 0 or 6" rule that the parser logs.
            EXPECT_EQ (entry.signature.size(), entry.flagship ? 6u : 0u);
            EXPECT_EQ (entry.previewSrc, stem + "_preview.png");
            EXPECT_TRUE (entry.available);
            flagships += entry.flagship ? 1 : 0;
        }
    }

    // All three totals are cross-checked: the catalogue's count, the flattened entry list, and the
    // number of flagships seen in the loop.
    EXPECT_EQ (catalogue.totalPresetCount(), factorybank::presetCount);
    EXPECT_EQ (static_cast<int> (catalogue.allEntries().size()), factorybank::presetCount);
    EXPECT_EQ (flagships, factorybank::flagshipCount);
}

TEST (ShippedCatalogue, KeepsTheTwoGivenRowsWordForWord)
{
    const Catalogue catalogue;
    const auto entries = catalogue.allEntries();
    ASSERT_EQ (static_cast<int> (entries.size()), factorybank::presetCount);

    // `allEntries` lists categories in order and then presets within each category, so indices 0
    // and 4 follow the shipped layout order.
    const auto& initClean = *entries[0];
    EXPECT_EQ (initClean.xmlFile, "init_clean.xml");
    EXPECT_EQ (initClean.description, utf8 ("single saw, open filter, fast amp \xc2\xb7 neutral starting point"));
    EXPECT_TRUE (initClean.signature.empty());

    const auto& murkLine = *entries[4];
    EXPECT_EQ (murkLine.xmlFile, "murk_line.xml");
    EXPECT_TRUE (murkLine.flagship);
    EXPECT_EQ (murkLine.description,
               utf8 ("dark slow-beating Reese \xc2\xb7 warm drive, tucked PD sub, wheel opens the top"));

    // The six pairs must appear in manifest order; the `DETUNE` value holds a UTF-8 cent sign that
    // `utf8` decodes before the comparison.
    const std::pair<const char*, const char*> signature[] = {
        { "DETUNE", "+5\xc2\xa2" }, { "CUTOFF", "700 hz" }, { "DRIVE", "4 db" },
        { "SUB", "-6 db" },         { "FILTER", "ladder" }, { "MOD", "wheel top" },
    };
    ASSERT_EQ (murkLine.signature.size(), std::size (signature));
    for (size_t i = 0; i < std::size (signature); ++i)
    {
        EXPECT_EQ (murkLine.signature[i].label, signature[i].first);
        EXPECT_EQ (murkLine.signature[i].value, utf8 (signature[i].second));
    }
}

TEST (ShippedCatalogue, DescriptionsAndSignaturesFollowTheHouseForm)
{
    const juce::StringArray labels { "DETUNE", "CUTOFF", "DRIVE", "SUB",  "FILTER", "MODE", "MOD",      "SOURCE", "GLIDE",  "NOISE",
                                     "ROLE",   "OSC",    "VEL",   "LFO",  "DEST",   "RESO", "ENV",      "PRESSURE", "ATTACK", "RELEASE" };
    // After decoding, the join is three characters: a space, a middle dot and a space.
    const auto join = utf8 (" \xc2\xb7 ");
    const Catalogue catalogue;

    for (const auto* entry : catalogue.allEntries())
    {
        SCOPED_TRACE (entry->xmlFile);
        const auto& text = entry->description;
        // Bounds are counted in characters, not bytes, since the description is a decoded
        // `juce::String`.
        EXPECT_GE (text.length(), 48);
        EXPECT_LE (text.length(), 81);
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));

        const int at = text.indexOf (join);
        // `at > 0` requires a non-empty first clause before the join.
        ASSERT_GT (at, 0) << text;
        EXPECT_EQ (text.indexOf (at + 1, join), -1) << "exactly one clause join: " << text;
        // The dot sits at `at + 1` because the join opens with a space; finding it both first and
        // last rules out any stray middle dot elsewhere in the text.
        EXPECT_EQ (text.indexOfChar (static_cast<juce::juce_wchar> (0xb7)), at + 1) << text;
        EXPECT_EQ (text.lastIndexOfChar (static_cast<juce::juce_wchar> (0xb7)), at + 1) << text;
        // Example: for "ab · cd", at is 2 and the join length is 3, so 5 < 7 shows that a second
        // clause exists.
        EXPECT_LT (at + join.length(), text.length()) << "a second clause follows the join: " << text;

        for (const auto& pair : entry->signature)
        {
            EXPECT_TRUE (labels.contains (pair.label)) << pair.label;
            EXPECT_TRUE (pair.value.isNotEmpty()) << pair.label;
        }
    }
}

TEST (ShippedCatalogue, ListsExactlyTheEmbeddedPresetFiles)
{
    const Catalogue catalogue;
    std::set<std::string> listed, embedded;

    // Maps each listed xml file name to its resource identifier, so the two sets can be compared
    // identifier by identifier.
    for (const auto* entry : catalogue.allEntries())
        listed.insert (vestrel::presets::resourceIdentifierFor (entry->xmlFile).toStdString());

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string identifier = BinaryData::namedResourceList[i];
        // The `size() > 4` test keeps the `compare` offset from wrapping around on short names;
        // the manifest itself is excluded because it is not a preset.
        if (identifier.size() > 4 && identifier.compare (identifier.size() - 4, 4, "_xml") == 0 && identifier != "manifest_xml")
            embedded.insert (identifier);
    }

    // Set equality rules out both embedded preset files that the manifest never lists and listed
    // entries that have no embedded file.
    EXPECT_EQ (listed, embedded);
}

//==============================================================================
namespace
{
// One parameterised manifest case: `name` becomes the test name suffix, `expectedLog` holds the
// exact lines in order, and the two counts are the expected sizes.
struct ManifestCase
{
    const char* name;
    juce::String text;
    std::vector<juce::String> expectedLog;
    int categories;
    int presets;
};

// Lets gtest print just the case name instead of dumping the struct's raw bytes.
void PrintTo (const ManifestCase& example, std::ostream* out) { *out << example.name; }

class CatalogueFromManifest : public ::testing::TestWithParam<ManifestCase>
{
};

// Points at a file that is actually embedded, so this entry is available and adds no log line of
// its own.
const juce::String initCleanEntry = preset ("xml=\"init_clean.xml\" displayName=\"init clean\" flagship=\"false\"");
} // namespace

TEST_P (CatalogueFromManifest, KeepsWhatItCanAndLogsEachProblemOnce)
{
    const auto& example = GetParam();
    CapturedLog log;
    const auto catalogue = Catalogue::fromManifestText (example.text);

    // Comparing the whole array enforces that each problem is logged once and in document order.
    EXPECT_EQ (log.lines, juce::StringArray (example.expectedLog.data(), static_cast<int> (example.expectedLog.size())));
    EXPECT_EQ (static_cast<int> (catalogue.categories.size()), example.categories);
    EXPECT_EQ (catalogue.totalPresetCount(), example.presets);
    // `totalPresetCount` and the flattened list must agree, including when entries are kept but
    // marked unavailable.
    EXPECT_EQ (static_cast<int> (catalogue.allEntries().size()), example.presets);
}

// Shows that tag names match regardless of case; that a wrong root or a parse failure leaves
// nothing; and that categories or entries missing attributes are still kept, only logged. An entry
// with no `xml` logs twice: once for the attribute, then as unavailable. The declared
// `displayCount` of 99 still yields three entries. Only direct children count, so presets and
// categories wrapped in `group` are dropped, giving one category and one preset.
INSTANTIATE_TEST_SUITE_P (
    Problems, CatalogueFromManifest,
    ::testing::Values (
        ManifestCase { "RootInAnotherCase",
                       "<?xml version='1.0'?><PRESETMANIFEST>" + category ("id=\"init\" name=\"INIT\"", initCleanEntry)
                           + "</PRESETMANIFEST>",
                       {}, 1, 1 },
        ManifestCase { "TagsInAnotherCase",
                       manifest ("<Category id=\"init\" name=\"INIT\"><PRESET xml=\"init_clean.xml\" displayName=\"a\"/></Category>"),
                       {}, 1, 1 },
        ManifestCase { "WrongRoot", "<bank>" + category ("id=\"init\" name=\"INIT\"", initCleanEntry) + "</bank>",
                       { "preset manifest: root element is 'bank', expected 'presetManifest'" }, 0, 0 },
        ManifestCase { "Unparsable", "<presetManifest><category id=\"x\"", { "preset manifest: failed to parse embedded manifest_xml" }, 0, 0 },
        ManifestCase { "NotXmlAtAll", "just words", { "preset manifest: failed to parse embedded manifest_xml" }, 0, 0 },
        ManifestCase { "Empty", "", { "preset manifest: failed to parse embedded manifest_xml" }, 0, 0 },
        ManifestCase { "CategoryWithoutId", manifest (category ("name=\"INIT\"", initCleanEntry)),
                       { "preset manifest: category missing id" }, 1, 1 },
        ManifestCase { "CategoryWithoutName", manifest (category ("id=\"bass\"", initCleanEntry)),
                       { "preset manifest: category 'bass' missing name" }, 1, 1 },
        ManifestCase { "CategoryWithNeither", manifest (category ("", "")),
                       { "preset manifest: category missing id", "preset manifest: category '' missing name" }, 1, 0 },
        ManifestCase { "EntryWithoutXml", manifest (category ("id=\"i\" name=\"I\"", preset ("displayName=\"ghost\""))),
                       { "preset manifest: entry 'ghost' missing xml attribute",
                         utf8 ("preset manifest: referenced xml '' not available \xe2\x80\x94 entry 'ghost' marked unavailable") },
                       1, 1 },
        ManifestCase { "EntryWithoutDisplayName", manifest (category ("id=\"i\" name=\"I\"", preset ("xml=\"init_clean.xml\""))),
                       { "preset manifest: entry with xml='init_clean.xml' missing displayName attribute" }, 1, 1 },
        ManifestCase { "EntryNotEmbedded",
                       manifest (category ("id=\"i\" name=\"I\"", initCleanEntry + preset ("xml=\"gone.xml\" displayName=\"gone\""))),
                       { utf8 ("preset manifest: referenced xml 'gone.xml' not available \xe2\x80\x94 entry 'gone' marked unavailable") },
                       1, 2 },
        ManifestCase { "DisplayCountHasNoEffect",
                       manifest (category ("id=\"i\" name=\"I\" displayCount=\"99\"", initCleanEntry + initCleanEntry + initCleanEntry)),
                       {}, 1, 3 },
        ManifestCase { "UnknownElementsSkipped",
                       manifest ("<notes>x</notes>"
                                 + category ("id=\"i\" name=\"I\"", "<sort by=\"name\"/>" + initCleanEntry + "<group>" + initCleanEntry + "</group>")
                                 + "<group>" + category ("id=\"j\" name=\"J\"", "") + "</group>"),
                       {}, 1, 1 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (CatalogueEntries, FlagshipReadsTheFirstCharacterAfterBlanks)
{
    // Only the first non-blank character decides: t, y or 1 in either case means true. So `on` is
    // false, and an empty or missing attribute is false too.
    const std::pair<const char*, bool> cases[] = {
        { "flagship=\"true\"", true },   { "flagship=\"yes\"", true },  { "flagship=\"1\"", true },
        { "flagship=\" true\"", true },  { "flagship=\"Yes\"", true },  { "flagship=\"TRUE\"", true },
        { "flagship=\"false\"", false }, { "flagship=\"no\"", false },  { "flagship=\"0\"", false },
        { "flagship=\"\"", false },      { "", false },                 { "flagship=\"on\"", false },
    };

    for (const auto& [attribute, expected] : cases)
    {
        // Each case builds a fresh one-entry catalogue, so the cases do not affect one another.
        const auto catalogue = Catalogue::fromManifestText (
            manifest (category ("id=\"i\" name=\"I\"", preset ("xml=\"init_clean.xml\" displayName=\"a\" " + juce::String (attribute)))));
        EXPECT_EQ (onlyEntry (catalogue).flagship, expected) << attribute;
    }
}

TEST (CatalogueEntries, SignatureOfThreePairsIsKeptAndLogged)
{
    CapturedLog log;
    // A pair with a missing attribute is kept with an empty string, the unrelated `note` child is
    // skipped, and three pairs trigger the count warning but are still stored.
    const auto catalogue = Catalogue::fromManifestText (manifest (category (
        "id=\"i\" name=\"I\"",
        preset ("xml=\"init_clean.xml\" displayName=\"murk line\"",
                "<signature><pair label=\"DETUNE\" value=\"+5\"/><note/><pair label=\"CUTOFF\"/><pair value=\"x\"/></signature>"))));

    const auto& entry = onlyEntry (catalogue);
    ASSERT_EQ (entry.signature.size(), 3u);
    EXPECT_EQ (entry.signature[0].label, "DETUNE");
    EXPECT_EQ (entry.signature[0].value, "+5");
    EXPECT_EQ (entry.signature[1].label, "CUTOFF");
    EXPECT_EQ (entry.signature[1].value, "");
    EXPECT_EQ (entry.signature[2].label, "");
    EXPECT_EQ (entry.signature[2].value, "x");
    // The warning names the entry by its display name, not by its xml file.
    EXPECT_EQ (log.lines, juce::StringArray ("preset manifest: 'murk line' has 3 signature pairs (expected 0 or 6)"));
}

TEST (CatalogueEntries, DescriptionJoinsNestedTextInOrderAndTrims)
{
    // Text from nested child elements is joined in document order with entities decoded, and the
    // result is trimmed; only the first description element is read.
    const auto catalogue = Catalogue::fromManifestText (manifest (category (
        "id=\"i\" name=\"I\"",
        preset ("xml=\"init_clean.xml\" displayName=\"a\"",
                "<description>\n   dark <b>slow</b>-<i>beat<u>ing</u></i> &amp; warm\n  </description>"
                "<description>second one is ignored</description><preview src=\"a.png\"/><preview src=\"b.png\"/>"))));

    const auto& entry = onlyEntry (catalogue);
    // (JUCE's parser drops text that is only blanks between two elements.)
    EXPECT_EQ (entry.description, "dark slow-beating & warm");
    // Of the two preview elements, the first one wins.
    EXPECT_EQ (entry.previewSrc, "a.png");
}

TEST (CatalogueEntries, DisplayCountReadsTheLeadingInteger)
{
    // Leading blanks are skipped and a sign right before the digits is accepted. Reading stops at
    // the first non-digit, and no digit at all gives 0, which is why "- 4" reads as 0. Values past
    // the int range clamp to `INT_MAX` or `INT_MIN`.
    const std::pair<const char*, int> cases[] = {
        { "displayCount=\"10\"", 10 },    { "displayCount=\"  -3 presets\"", -3 }, { "displayCount=\"+12\"", 12 },
        { "displayCount=\"7.9\"", 7 },    { "displayCount=\"x1\"", 0 },            { "displayCount=\"- 4\"", 0 },
        { "", 0 },                        { "displayCount=\"99999999999\"", INT_MAX },
        { "displayCount=\"-99999999999\"", INT_MIN },
    };

    for (const auto& [attribute, expected] : cases)
    {
        // The category is empty so that only `displayCount` is under test.
        const auto catalogue = Catalogue::fromManifestText (manifest (category ("id=\"i\" name=\"I\" " + juce::String (attribute), "")));
        // `ASSERT` guards the `[0]` access on the next line.
        ASSERT_EQ (catalogue.categories.size(), 1u);
        EXPECT_EQ (catalogue.categories[0].displayCount, expected) << attribute;
    }
}

//==============================================================================
TEST (CatalogueManifestSource, MissingOrEmptyManifestIsLoggedAndLeavesNoCategories)
{
    // Both a missing manifest and a zero-length one give the "not embedded" line rather than a
    // parse failure, unlike `fromManifestText ("")`, which logs a parse failure.
    for (const auto& files : { std::map<std::string, std::string> {},
                               std::map<std::string, std::string> { { "manifest_xml", "" } } })
    {
        CapturedLog log;
        const Catalogue catalogue (filesLookup (files));
        EXPECT_TRUE (catalogue.categories.empty());
        EXPECT_EQ (log.lines, juce::StringArray ("preset manifest: manifest_xml not embedded in BinaryData"));
    }
}

TEST (CatalogueManifestSource, AvailabilityComesFromTheSameLookup)
{
    const auto text = manifest (category ("id=\"i\" name=\"I\"",
                                          preset ("xml=\"a.xml\" displayName=\"a\"") + preset ("xml=\"b.xml\" displayName=\"b\"")));
    CapturedLog log;
    // `b_xml` exists but is empty, so the entry that references it is marked unavailable;
    // availability is checked through this same lookup and not through the real embedded files.
    const Catalogue catalogue (filesLookup ({ { "manifest_xml", text.toStdString() }, { "a_xml", "<PARAMS/>" }, { "b_xml", "" } }));

    const auto entries = catalogue.allEntries();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_TRUE (entries[0]->available);
    EXPECT_FALSE (entries[1]->available);
    EXPECT_EQ (log.lines, juce::StringArray (utf8 ("preset manifest: referenced xml 'b.xml' not available \xe2\x80\x94 entry 'b' marked unavailable")));
}

TEST (CatalogueManifestSource, AbsurdlyDeepManifestIsRefusedWithoutCrashing)
{
    // 60000 unclosed opens must produce the ordinary parse-failure log and no categories, not a
    // crash.
    constexpr int levels = 60000;
    juce::String text;
    text.preallocateBytes (levels * 8);
    text << "<presetManifest>";
    for (int i = 0; i < levels; ++i)
        text << "<a>";

    CapturedLog log;
    const Catalogue catalogue (filesLookup ({ { "manifest_xml", text.toStdString() } }));
    EXPECT_TRUE (catalogue.categories.empty());
    EXPECT_EQ (log.lines, juce::StringArray ("preset manifest: failed to parse embedded manifest_xml"));
}

//==============================================================================
TEST (FactoryPresetLookup, AvailabilityAndLoadingFollowTheEmbeddedFiles)
{
    using vestrel::presets::isResourceAvailable;
    using vestrel::presets::loadFactoryPresetXml;

    // Every stem in the layout must resolve once `.xml` is appended.
    for (const auto& stem : factorybank::allStems())
        EXPECT_TRUE (isResourceAvailable (stem + ".xml")) << stem;
    EXPECT_FALSE (isResourceAvailable (""));
    EXPECT_FALSE (isResourceAvailable ("gone.xml"));
    // Differs from a real file only by a hyphen, which must not match.
    EXPECT_FALSE (isResourceAvailable ("init-clean.xml"));

    // A name that is empty or absent loads as null instead of failing.
    EXPECT_EQ (loadFactoryPresetXml (""), nullptr);
    EXPECT_EQ (loadFactoryPresetXml ("gone.xml"), nullptr);
}

TEST (FactoryPresetLookup, EmptyBrokenOrDeeplyNestedFilesLoadAsNothing)
{
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<PARAMS>";

    // Empty, truncated, deeply nested and well-formed files are all served through one substitute
    // lookup.
    const auto files = filesLookup ({ { "empty_xml", "" },
                                      { "broken_xml", "<PARAMS><PARAM id=\"drive\"" },
                                      { "deep_xml", deep },
                                      { "fine_xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS/>\n" } });

    // The empty, truncated and 60000-level files all load as null; only the well-formed file
    // yields an element.
    EXPECT_EQ (vestrel::presets::loadFactoryPresetXml ("empty.xml", files), nullptr);
    EXPECT_EQ (vestrel::presets::loadFactoryPresetXml ("broken.xml", files), nullptr);
    EXPECT_EQ (vestrel::presets::loadFactoryPresetXml ("deep.xml", files), nullptr);
    EXPECT_NE (vestrel::presets::loadFactoryPresetXml ("fine.xml", files), nullptr);
    // Availability looks only at whether a file is present with a non-zero size: the deep file
    // counts as available even though it does not load.
    EXPECT_FALSE (vestrel::presets::isResourceAvailable ("empty.xml", files));
    EXPECT_TRUE (vestrel::presets::isResourceAvailable ("deep.xml", files));
}
