#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The user's choices kept outside the host's project: the editor's display scale and
// the favourite marks of factory presets, in one per-user settings file. Every editor
// and browser of the process shares one in-memory store, so a save by one of them
// never drops a key another wrote. Used from the message thread; the store writes the
// file on a thread of its own, so a change never waits for the disk or for another
// process. Only the store's closing (the last editor of the process closing) waits,
// for a write already under way and for one last try at what is still pending, which
// never waits for another process's lock.
namespace vestrel::ui
{
// Key of the editor's display scale (a double, one of the scale steps).
inline constexpr const char* displayScaleKey = "displayScale";
// Prefix of a preset's favourite key; the preset's file name follows it.
inline constexpr const char* favouriteKeyPrefix = "fav_";

// Scale shown until the user picks another.
constexpr double defaultDisplayScale = 1.0;

// The framework's options for the settings file: application "Vestrel", suffix
// "settings", XML, per user, case-sensitive keys, no inter-process lock. They name
// the per-user file; the store below reads and writes it itself, since the
// framework's properties file parses whatever it finds without any guard.
juce::PropertiesFile::Options settingsFileOptions();

// The file the store reads and writes: the framework's per-user default for the
// options (on Linux ~/.Vestrel/Vestrel.settings), unless a test has pointed it elsewhere.
juce::File settingsFileLocation();

// The most bytes a save writes. The plug-in's own keys (the scale and a favourite mark
// for each factory preset) take a few kilobytes; keys it doesn't write itself are kept
// as long as they fit. A quarter of what the reader accepts, so that whatever a save
// writes opens again, and a save (which reads the file first) stays quick.
constexpr size_t maximumSettingsFileBytes = 256 * 1024;

// The name of the thread that writes the settings file, as the system lists it (at
// most 15 characters). It runs while a store is open, and no longer.
inline constexpr const char* settingsWriterThreadName = "VestrelSettings";

// The hidden file beside the settings that saves lock, so that two processes take
// turns. It stays there between saves; the lock itself ends with the process.
juce::File saveLockFile (const juce::File& settingsFile);

// The settings in memory, kept in the framework's properties XML on disk (one VALUE
// element per key, with the key's name and its value as text).
//
// The file comes from outside and is read like a preset: only a regular file, no more
// than the preset size limit, through the parser that refuses nesting deep enough to
// overflow the stack, so a damaged or hostile file can neither crash the editor nor
// hold it up. A file that is there but can't be read that way (not XML, another root,
// too deep, too large, a FIFO, a device) is never written over: it may hold favourites
// that a later version, or the user, can still rescue. The store then keeps its
// changes in memory for the rest of the process's life and says so once in the log.
// A missing or empty file is an empty store that the first save creates.
//
// Other processes may have the same file open (two hosts, or a host that runs each
// plug-in in a process of its own). Each save therefore takes an inter-process lock,
// reads the file again and puts only what this process changed since its last read
// or save over what it finds, so that a change made in one process survives a save
// from another. What is written is kept within `maximumSettingsFileBytes`: the scale
// first, then the favourites, then keys the plug-in doesn't write, as long as they fit.
//
// A save changes nothing but memory on the caller's thread: the store's writer thread
// does the rest. It never writes without the lock: while another process holds it,
// the writer tries again a little later, and the saves asked for meanwhile go out
// together in one write. A lock file that isn't a plain file (a link in its place, a
// folder) is never followed or replaced; nothing is written then, the changes stay in
// memory, and the next save tries again.
class SettingsFile : public juce::PropertySet
{
public:
    explicit SettingsFile (const juce::File& file);
    // Ends the writer, which makes one last try at writing anything not yet saved
    // (without waiting for another process's lock). What it could not write is kept
    // in the process, and a store opened on the same file later writes it.
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // When a value changed since the last write, asks the writer to merge this
    // process's changes into the file as it is then and write it, and returns at
    // once; afterwards the store holds what was written, other processes' changes
    // included, with any change made meanwhile on top. Nothing is written when the
    // file could not be read when the store opened (it then never is) or when the
    // writer reads it again, when the lock file isn't a plain file, or when the write
    // fails; the values stay in memory for the next save.
    void saveIfNeeded();
    bool needsToBeSaved() const;

    // Waits at most `timeoutMs` for the writer to finish with every save asked for so
    // far; true when the values in memory are then on disk. For tests and benchmarks:
    // the editor never calls it.
    bool waitUntilWritten (int timeoutMs);

    // True when the file was there but could not be read: it is left as it is.
    bool keepsTheFileUntouched() const noexcept { return ! mayWriteFile; }

protected:
    void propertyChanged() override;

private:
    enum class WriteOutcome
    {
        written,
        lockBusy, // another process is saving: try again a little later
        failed // nothing written; the next save tries again
    };

    void writeInTheBackground();
    WriteOutcome writePendingChanges();

    const juce::File file;
    bool mayWriteFile = true;
    // Guarded by the property set's lock: whether memory holds changes not yet
    // written, and how many changes there have been, so the writer can tell whether
    // the values changed while it wrote.
    bool needsWriting = false;
    juce::uint64 changes = 0;

    // Only the writer touches these once it runs.
    bool toldOfUnreadableFile = false;
    bool toldOfLockProblem = false;
    // The values the file held when this store last read or wrote it: what differs
    // from them in memory is this process's own change.
    std::map<juce::String, juce::String> onDisk;

    // The writer's orders, guarded by `writerMutex`: saves asked for, saves it has
    // finished with (written or given up), and whether the store is closing.
    std::mutex writerMutex;
    std::condition_variable writerWakes, writerSettled;
    juce::uint64 savesAsked = 0, savesDone = 0;
    bool closing = false;
    // Started last, ended and joined first.
    std::thread writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

// The process's one store. The first call opens the file; the store stays open while
// any handle lives and, when the last one goes, is deleted, which ends its writer
// thread after a last try at writing anything not yet saved. No handle outlives the
// editors, so no thread of the store outlives them either. Never null.
std::shared_ptr<SettingsFile> sharedSettingsFile();

// Changes one value and asks for a save at once, so the change reaches the disk even
// if the host goes down before the store is closed; returns without waiting for the
// disk or another process. A failed save is not reported; the value stays in memory
// for the next save.
void writeSetting (SettingsFile& store, juce::StringRef key, const juce::var& value);

// The stored display scale as a number; 1.0 when absent, 0.0 for a text that isn't
// a number (the editor snaps either to a scale step).
double readDisplayScale (const juce::PropertySet& store);
void writeDisplayScale (SettingsFile& store, double scale);

// "fav_" followed by the preset's file name, exactly (keys are case-sensitive).
juce::String favouriteKey (const juce::String& presetFileName);

// A preset is a favourite only when its key says so; an unmarked preset is not.
// Un-marking keeps the key with the value "0".
bool readFavourite (const juce::PropertySet& store, const juce::String& presetFileName);
void writeFavourite (SettingsFile& store, const juce::String& presetFileName, bool isFavourite);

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
