#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user's choices kept outside the host's project: the editor's display scale and
// the favourite marks of factory presets, in one per-user settings file. Every editor
// and browser of the process shares one in-memory store, so a save by one of them
// never drops a key another wrote. Message thread only.
namespace vestrel::ui
{
// Key of the editor's display scale (a double, one of the scale steps).
inline constexpr const char* displayScaleKey = "displayScale";
// Prefix of a preset's favourite key; the preset's file name follows it.
inline constexpr const char* favouriteKeyPrefix = "fav_";

// Scale shown until the user picks another.
constexpr double defaultDisplayScale = 1.0;

// The options the store is opened with: application "Vestrel", suffix "settings",
// XML, per user, case-sensitive keys, no inter-process lock.
juce::PropertiesFile::Options settingsFileOptions();

// The file the store reads and writes: the framework's per-user default for the
// options (on Linux ~/.Vestrel/Vestrel.settings), unless a test has pointed it elsewhere.
juce::File settingsFileLocation();

// The process's one store. The first call opens the file; the store stays open while
// any handle lives and, when the last one goes, is deleted, which writes anything not
// yet saved. Never null.
std::shared_ptr<juce::PropertiesFile> sharedSettingsFile();

// Writes one value and saves at once, so the change is on disk even if the host
// goes down before the store's own save timer would have run. A failed save is not
// reported; the value stays in memory for the next save.
void writeSetting (juce::PropertiesFile& store, juce::StringRef key, const juce::var& value);

// The stored display scale as a number; 1.0 when absent, 0.0 for a text that isn't
// a number (the editor snaps either to a scale step).
double readDisplayScale (const juce::PropertiesFile& store);
void writeDisplayScale (juce::PropertiesFile& store, double scale);

// "fav_" followed by the preset's file name, exactly (keys are case-sensitive).
juce::String favouriteKey (const juce::String& presetFileName);

// A preset is a favourite only when its key says so; an unmarked preset is not.
// Un-marking keeps the key with the value "0".
bool readFavourite (const juce::PropertiesFile& store, const juce::String& presetFileName);
void writeFavourite (juce::PropertiesFile& store, const juce::String& presetFileName, bool isFavourite);

//==============================================================================
// Points the store at another file for as long as it lives, so tests never read or
// write a real user's settings. It applies to stores opened while it lives: create it
// before the first handle and keep it until the last handle is gone.
class ScopedSettingsFileOverride
{
public:
    explicit ScopedSettingsFileOverride (const juce::File& file);
    ~ScopedSettingsFileOverride();

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsFileOverride)
};
} // namespace vestrel::ui
