#include "ui/SettingsFile.h"

namespace vestrel::ui
{
namespace
{
// The store's own save timer; every write here saves at once, so the timer only
// ever finds something to do if a caller sets a value without writeSetting.
constexpr int saveDelayMs = 3000;

// Where the store goes instead of the per-user file; empty for the real one.
juce::File& overrideLocation()
{
    static juce::File location;
    return location;
}

// The open store, if any handle to it is alive.
std::weak_ptr<juce::PropertiesFile>& openStore()
{
    static std::weak_ptr<juce::PropertiesFile> store;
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

std::shared_ptr<juce::PropertiesFile> sharedSettingsFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& weak = openStore();

    if (auto store = weak.lock())
        return store;

    // Reads whatever the file holds now; a missing or unreadable file gives an empty store.
    auto store = std::make_shared<juce::PropertiesFile> (settingsFileLocation(), settingsFileOptions());
    weak = store;
    return store;
}

void writeSetting (juce::PropertiesFile& store, juce::StringRef key, const juce::var& value)
{
    store.setValue (key, value);
    store.saveIfNeeded();
}

double readDisplayScale (const juce::PropertiesFile& store)
{
    return store.getDoubleValue (displayScaleKey, defaultDisplayScale);
}

void writeDisplayScale (juce::PropertiesFile& store, double scale)
{
    writeSetting (store, displayScaleKey, scale);
}

juce::String favouriteKey (const juce::String& presetFileName)
{
    return favouriteKeyPrefix + presetFileName;
}

bool readFavourite (const juce::PropertiesFile& store, const juce::String& presetFileName)
{
    return store.getBoolValue (favouriteKey (presetFileName), false);
}

void writeFavourite (juce::PropertiesFile& store, const juce::String& presetFileName, bool isFavourite)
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
