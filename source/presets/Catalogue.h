#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vestrel::presets
{
// One line of a preset's descriptive table, such as "CUTOFF" / "700 hz".
struct SignaturePair
{
    juce::String label;
    juce::String value;
};

// A factory preset as the manifest describes it.
struct PresetEntry
{
    juce::String xmlFile;     // the preset's file name, e.g. "murk_line.xml"; its identity everywhere
    juce::String displayName;
    bool flagship = false;
    juce::String description;
    std::vector<SignaturePair> signature;
    juce::String previewSrc;  // name of an optional preview picture
    bool available = true;    // the preset file is embedded and not empty
};

struct Category
{
    juce::String id;          // e.g. "bass-reese"
    juce::String name;        // e.g. "BASS · REESE"
    int displayCount = 0;     // as declared by the manifest; the presets below are what counts
    std::vector<PresetEntry> presets;
};

// Finds an embedded file by its resource identifier, like BinaryData::getNamedResource:
// the bytes, with their count in sizeInBytes, or null and 0.
using ResourceLookup = std::function<const char* (const char* identifier, int& sizeInBytes)>;

// The files compiled into the plug-in, or those a test has put in their place.
ResourceLookup embeddedResources();

// Puts other files in place of the embedded ones for as long as it lives, so tests
// can give the editor a bank with damaged entries. Message thread only.
class ScopedEmbeddedResourcesOverride
{
public:
    explicit ScopedEmbeddedResourcesOverride (ResourceLookup lookup);
    ~ScopedEmbeddedResourcesOverride();

private:
    ResourceLookup previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEmbeddedResourcesOverride)
};

// "init_clean.xml" -> "init_clean_xml". Preset file names hold only lower-case
// letters, '_' and ".xml", so replacing the dots is all it takes.
juce::String resourceIdentifierFor (const juce::String& presetFileName);

// Whether the preset file is embedded and not empty; false for an empty name.
bool isResourceAvailable (const juce::String& presetFileName,
                          const ResourceLookup& resources = embeddedResources());

// The parsed XML of an embedded preset file, ready for the processor's loadStateXml;
// null when the file is missing, empty, nested implausibly deep or not XML.
std::unique_ptr<juce::XmlElement> loadFactoryPresetXml (const juce::String& presetFileName,
                                                        const ResourceLookup& resources = embeddedResources());

// The factory bank as the embedded manifest describes it, read once on
// construction and never changed afterwards, so other code may keep pointers to
// its entries for as long as it lives. A broken manifest never stops the editor:
// each problem is written to juce::Logger as one line starting "preset manifest: ",
// and the catalogue keeps whatever could be read.
class Catalogue
{
public:
    // Reads the embedded manifest.
    Catalogue();

    // Reads the manifest and checks the preset files through another lookup.
    explicit Catalogue (const ResourceLookup& resources);

    // Reads manifest text directly; preset files are still checked through the lookup.
    static Catalogue fromManifestText (const juce::String& manifestText,
                                       const ResourceLookup& resources = embeddedResources());

    // Every entry, category by category, in manifest order: the editor's preset
    // positions count along this order.
    std::vector<const PresetEntry*> allEntries() const;

    // Entries over all categories, unavailable ones included.
    int totalPresetCount() const;

    const std::vector<Category> categories;

private:
    explicit Catalogue (std::vector<Category> readCategories);
};
} // namespace vestrel::presets
