/*
 * Reads the factory preset manifest, an XML text of categories each holding preset entries, into
 * Category and PresetEntry values, logging every missing attribute or odd count and keeping what
 * it can read. Each entry's preset file is checked through a ResourceLookup, which is the embedded
 * binary data unless a ScopedEmbeddedResourcesOverride has put another lookup in a function-local
 * static. Preset files are loaded through the same lookup and parsed with the same guarded parser
 * as the manifest. A Catalogue reads its categories once on construction, and its entry listing
 * hands out pointers into them.
 */
#include "presets/Catalogue.h"

#include "processor/XmlNesting.h"

#include <BinaryData.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace vestrel::presets
{
namespace
{
constexpr const char* manifestIdentifier = "manifest_xml";

// A flagship's signature is a table of six label/value lines; other presets have none.
constexpr int signaturePairsPerPreset = 6;

// Gives every problem the "preset manifest: " prefix the header promises.
void log (const juce::String& problem)
{
    juce::Logger::writeToLog ("preset manifest: " + problem);
}

bool hasTag (const juce::XmlElement& element, const char* tag)
{
    // Hand-edited manifests may capitalise differently; XmlElement::hasTagName
    // would accept that too but asserts on it in debug builds.
    return element.getTagName().equalsIgnoreCase (tag);
}

// Only the first matching child counts; later ones with the same tag are ignored.
const juce::XmlElement* firstChildWithTag (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (hasTag (*child, tag))
            return child;

    return nullptr;
}

// The decimal integer at the start of the text: leading white space and one sign
// allowed, reading stops at the first other character, no digits give 0. Values
// beyond the range of int stop at its ends.
int leadingInteger (const juce::String& text)
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *c == '-';

    if (*c == '-' || *c == '+')
        ++c;

    // One past int's maximum, so "-2147483648" reaches exactly int's minimum, while "99999999999"
    // stops growing at 2147483648 and is then clamped to 2147483647.
    constexpr long long limit = static_cast<long long> (std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;

    for (; *c >= '0' && *c <= '9'; ++c)
        magnitude = std::min (limit, magnitude * 10 + (*c - '0'));

    // "  -42abc" gives -42; a lone sign or no digits leaves 0.
    const auto value = negative ? -magnitude : magnitude;
    return static_cast<int> (juce::jlimit<long long> (std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max(), value));
}

// "true", "yes", "1", with or without leading blanks, and anything else starting
// with t, y or 1; absent or anything else is false.
bool readsAsTrue (const juce::XmlElement& element, const char* attribute)
{
    if (! element.hasAttribute (attribute))
        return false;

    // An empty attribute yields its terminating zero here, which is none of the accepted
    // characters, so it reads as false.
    const auto first = *element.getStringAttribute (attribute).getCharPointer().findEndOfWhitespace();
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

std::unique_ptr<juce::XmlElement> parseGuarded (const juce::String& text)
{
    return parseUntrustedXml (text);
}

// Missing attributes are logged yet the entry is kept with empty strings; an empty xml attribute
// also fails the availability check below and is logged a second time.
PresetEntry readEntry (const juce::XmlElement& element, const ResourceLookup& resources)
{
    PresetEntry entry;
    entry.xmlFile = element.getStringAttribute ("xml");
    entry.displayName = element.getStringAttribute ("displayName");
    entry.flagship = readsAsTrue (element, "flagship");

    if (entry.xmlFile.isEmpty())
        log ("entry '" + entry.displayName + "' missing xml attribute");

    if (entry.displayName.isEmpty())
        log ("entry with xml='" + entry.xmlFile + "' missing displayName attribute");

    if (auto* description = firstChildWithTag (element, "description"))
        entry.description = description->getAllSubText().trim();

    // Children other than pair are skipped; an empty signature gives 0 pairs and no log, and any
    // other wrong count is logged but the pairs are kept.
    if (auto* signature = firstChildWithTag (element, "signature"))
    {
        for (auto* pair : signature->getChildIterator())
            if (hasTag (*pair, "pair"))
                entry.signature.push_back ({ pair->getStringAttribute ("label"), pair->getStringAttribute ("value") });

        const auto count = static_cast<int> (entry.signature.size());

        if (count != 0 && count != signaturePairsPerPreset)
            log ("'" + entry.displayName + "' has " + juce::String (count) + " signature pairs (expected 0 or "
                 + juce::String (signaturePairsPerPreset) + ")");
    }

    if (auto* preview = firstChildWithTag (element, "preview"))
        entry.previewSrc = preview->getStringAttribute ("src");

    if (! isResourceAvailable (entry.xmlFile, resources))
    {
        entry.available = false;
        // The dash between the two clauses of the log line, built from its code point.
        const auto emDash = juce::String::charToString (static_cast<juce::juce_wchar> (0x2014));
        log ("referenced xml '" + entry.xmlFile + "' not available " + emDash + " entry '" + entry.displayName
             + "' marked unavailable");
    }

    return entry;
}

Category readCategory (const juce::XmlElement& element, const ResourceLookup& resources)
{
    Category category;
    category.id = element.getStringAttribute ("id");
    category.name = element.getStringAttribute ("name");
    // Kept as written; nothing compares it with the number of presets read.
    category.displayCount = leadingInteger (element.getStringAttribute ("displayCount"));

    if (category.id.isEmpty())
        log ("category missing id");

    if (category.name.isEmpty())
        log ("category '" + category.id + "' missing name");

    for (auto* child : element.getChildIterator())
        if (hasTag (*child, "preset"))
            category.presets.push_back (readEntry (*child, resources));

    return category;
}

std::vector<Category> readManifestText (const juce::String& text, const ResourceLookup& resources)
{
    const auto root = parseGuarded (text);

    // A manifest that fails to parse, or has the wrong root, gives an empty catalogue rather than
    // an error.
    if (root == nullptr)
    {
        log ("failed to parse embedded manifest_xml");
        return {};
    }

    if (! hasTag (*root, "presetManifest"))
    {
        log ("root element is '" + root->getTagName() + "', expected 'presetManifest'");
        return {};
    }

    std::vector<Category> categories;

    // Children of any other tag are skipped without a log line.
    for (auto* child : root->getChildIterator())
        if (hasTag (*child, "category"))
            categories.push_back (readCategory (*child, resources));

    return categories;
}

std::vector<Category> readManifest (const ResourceLookup& resources)
{
    int size = 0;
    const auto* data = resources (manifestIdentifier, size);

    if (data == nullptr || size <= 0)
    {
        log ("manifest_xml not embedded in BinaryData");
        return {};
    }

    // The byte count bounds the conversion, so the resource needs no terminating zero.
    return readManifestText (juce::String::fromUTF8 (data, size), resources);
}
} // namespace

namespace
{
ResourceLookup& resourcesOverride()
{
    // Starts as an empty function; only a live ScopedEmbeddedResourcesOverride fills it.
    static ResourceLookup lookup;
    return lookup;
}
} // namespace

ResourceLookup embeddedResources()
{
    // A non-empty override wins and is returned as a copy.
    if (const auto& lookup = resourcesOverride())
        return lookup;

    return [] (const char* identifier, int& sizeInBytes) { return BinaryData::getNamedResource (identifier, sizeInBytes); };
}

// std::exchange installs the new lookup and keeps the one it replaced, which the destructor puts
// back, so nested overrides unwind in reverse order.
ScopedEmbeddedResourcesOverride::ScopedEmbeddedResourcesOverride (ResourceLookup lookup)
    : previous (std::exchange (resourcesOverride(), std::move (lookup)))
{
}

ScopedEmbeddedResourcesOverride::~ScopedEmbeddedResourcesOverride() { resourcesOverride() = std::move (previous); }

juce::String resourceIdentifierFor (const juce::String& presetFileName)
{
    return presetFileName.replaceCharacter ('.', '_');
}

bool isResourceAvailable (const juce::String& presetFileName, const ResourceLookup& resources)
{
    if (presetFileName.isEmpty())
        return false;

    int size = 0;
    // The temporary identifier string lives to the end of this expression, so its raw pointer
    // holds for the call.
    return resources (resourceIdentifierFor (presetFileName).toRawUTF8(), size) != nullptr && size > 0;
}

std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& presetFileName,
                                                        const ResourceLookup& resources)
{
    int size = 0;
    const auto* data = resources (resourceIdentifierFor (presetFileName).toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return nullptr;

    // A present but unparsable file gives null just as a missing one does.
    return parseGuarded (juce::String::fromUTF8 (data, size));
}

Catalogue::Catalogue() : Catalogue (embeddedResources()) {}

Catalogue::Catalogue (const ResourceLookup& resources) : categories (readManifest (resources)) {}

Catalogue::Catalogue (std::vector<Category> readCategories) : categories (std::move (readCategories)) {}

Catalogue Catalogue::fromManifestText (const juce::String& manifestText, const ResourceLookup& resources)
{
    return Catalogue (readManifestText (manifestText, resources));
}

std::vector<const PresetEntry*> Catalogue::allEntries() const
{
    std::vector<const PresetEntry*> entries;
    // Reserving the whole count lets every entry be added without reallocating.
    entries.reserve (static_cast<size_t> (totalPresetCount()));

    for (const auto& category : categories)
        for (const auto& entry : category.presets)
            entries.push_back (&entry);

    return entries;
}

int Catalogue::totalPresetCount() const
{
    size_t total = 0;

    for (const auto& category : categories)
        total += category.presets.size();

    return static_cast<int> (total);
}
} // namespace vestrel::presets
