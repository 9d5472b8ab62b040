#include "ui/SettingsFile.h"

#include "processor/RegularFileRead.h"
#include "processor/VerifiedFileWrite.h"
#include "processor/XmlNesting.h"

#include <map>

namespace vestrel::ui
{
namespace
{
// The framework's save delay, part of the options the file is described by. The store
// needs no timer: every write saves at once and closing the store saves the rest.
constexpr int saveDelayMs = 3000;

// The framework's properties XML.
const juce::String rootTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

using StoredValues = std::map<juce::String, juce::String>;

// What the process keeps of each settings file it could not read, by path: the
// store's values when it closed, so that changes made while the file was unreadable
// survive the editor closing and opening again, and the file's problem is logged
// once rather than at every opening. Plain standard containers, so nothing here
// depends on the framework's own statics when the module unloads.
std::map<juce::String, StoredValues>& unreadableFiles()
{
    static std::map<juce::String, StoredValues> files;
    return files;
}

// The values of the framework's properties XML; false when the text isn't one. A key
// listed twice keeps its last value, as the framework's reader does.
bool readSettingsText (const juce::String& text, juce::StringPairArray& values)
{
    const auto xml = parseUntrustedXml (text);

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return false;

    // Collected in a map and added at once: the array's own insertion searches every
    // key already there, which for a file of tens of thousands of keys takes minutes.
    StoredValues read;

    for (const auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* inner = element->getFirstChildElement();
        read[name] = inner != nullptr ? inner->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : element->getStringAttribute (valueAttribute);
    }

    values.addMap (read);
    return true;
}

// Where the store goes instead of the per-user file; empty for the real one.
juce::File& overrideLocation()
{
    static juce::File location;
    return location;
}

// The open store, if any handle to it is alive.
std::weak_ptr<SettingsFile>& openStore()
{
    static std::weak_ptr<SettingsFile> store;
    return store;
}
} // namespace

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vestrel";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFileLocation()
{
    const auto& location = overrideLocation();
    return location != juce::File() ? location : settingsFileOptions().getDefaultFile();
}

std::shared_ptr<SettingsFile> sharedSettingsFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& weak = openStore();

    if (auto store = weak.lock())
        return store;

    // Reads whatever the file holds now.
    auto store = std::make_shared<SettingsFile> (settingsFileLocation());
    weak = store;
    return store;
}

//==============================================================================
SettingsFile::SettingsFile (const juce::File& fileToUse) : juce::PropertySet (false), file (fileToUse)
{
    const auto path = file.getFullPathName();
    const auto read = readRegularTextFile (file);

    // A missing file is no problem: the first save creates it. Nor is an empty one.
    juce::String problem;

    if (read.outcome != FileReadOutcome::read && read.outcome != FileReadOutcome::missing)
        problem = describeFileReadOutcome (read.outcome);
    else if (read.text.trim().isNotEmpty() && ! readSettingsText (read.text, getAllProperties()))
        problem = "not a settings file, too large, or nested too deep";

    auto& unreadable = unreadableFiles();

    if (problem.isEmpty())
    {
        unreadable.erase (path);
        return;
    }

    mayWriteFile = false;

    if (const auto kept = unreadable.find (path); kept != unreadable.end())
    {
        getAllProperties().addMap (kept->second);
        return;
    }

    unreadable[path] = {};
    juce::Logger::writeToLog ("settings file: could not read " + path + " (" + problem
                              + "); it is left as it is, and changes are kept only until the host closes");
}

SettingsFile::~SettingsFile()
{
    if (mayWriteFile)
    {
        saveIfNeeded();
        return;
    }

    const juce::ScopedLock guard (getLock());
    const auto& values = getAllProperties();
    auto& kept = unreadableFiles()[file.getFullPathName()];

    for (int i = 0; i < values.size(); ++i)
        kept[values.getAllKeys()[i]] = values.getAllValues()[i];
}

bool SettingsFile::save()
{
    const juce::ScopedLock guard (getLock());

    if (! mayWriteFile || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (rootTag);
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // A value that was an element in the file goes back as one.
        const auto& value = values.getAllValues()[i];

        if (value.trimStart().startsWithChar ('<'))
        {
            if (auto inner = parseUntrustedXml (value))
            {
                element->addChildElement (inner.release());
                continue;
            }
        }

        element->setAttribute (valueAttribute, value);
    }

    // Written to a temporary file beside it and read back before it moves over the
    // old one, so a full disk never leaves the favourites half written.
    if (replaceFileWithText (file, document.toString()).isNotEmpty())
        return false;

    needsWriting = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock guard (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock guard (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
}

//==============================================================================
void writeSetting (SettingsFile& store, juce::StringRef key, const juce::var& value)
{
    store.setValue (key, value);
    store.saveIfNeeded();
}

double readDisplayScale (const juce::PropertySet& store)
{
    return store.getDoubleValue (displayScaleKey, defaultDisplayScale);
}

void writeDisplayScale (SettingsFile& store, double scale)
{
    writeSetting (store, displayScaleKey, scale);
}

juce::String favouriteKey (const juce::String& presetFileName)
{
    return favouriteKeyPrefix + presetFileName;
}

bool readFavourite (const juce::PropertySet& store, const juce::String& presetFileName)
{
    return store.getBoolValue (favouriteKey (presetFileName), false);
}

void writeFavourite (SettingsFile& store, const juce::String& presetFileName, bool isFavourite)
{
    writeSetting (store, favouriteKey (presetFileName), isFavourite);
}

//==============================================================================
ScopedSettingsFileOverride::ScopedSettingsFileOverride (const juce::File& file) : previous (overrideLocation())
{
    // A store already open keeps its file; the override would silently not apply.
    jassert (openStore().expired());
    overrideLocation() = file;
}

ScopedSettingsFileOverride::~ScopedSettingsFileOverride()
{
    overrideLocation() = previous;
}
} // namespace vestrel::ui
