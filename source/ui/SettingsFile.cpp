#include "ui/SettingsFile.h"

#include "processor/RegularFileRead.h"
#include "processor/VerifiedFileWrite.h"
#include "processor/XmlNesting.h"

#include <algorithm>
#include <map>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
#endif

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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

// What a store could not write before it closed (another process held the lock at its
// last try, or the write failed), by path: the values it had read and those it held,
// so that the next store opened on the file in this process writes the difference.
struct UnwrittenChanges
{
    StoredValues read, inMemory;
};

std::map<juce::String, UnwrittenChanges>& unwrittenChanges()
{
    static std::map<juce::String, UnwrittenChanges> files;
    return files;
}

// Puts over `target` what `now` changed from `before`: keys added or given another
// value, and keys removed. A key `now` holds unchanged is left as `target` has it.
void applyChanges (StoredValues& target, const StoredValues& before, const StoredValues& now)
{
    for (const auto& [key, value] : now)
        if (const auto was = before.find (key); was == before.end() || was->second != value)
            target[key] = value;

    for (const auto& [key, value] : before)
        if (now.count (key) == 0)
            target.erase (key);
}

// The values of the framework's properties XML; false when the text isn't one. A key
// listed twice keeps its last value, as the framework's reader does.
bool readSettingsText (const juce::String& text, StoredValues& read)
{
    const auto xml = parseUntrustedXml (text);

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return false;

    for (const auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* inner = element->getFirstChildElement();
        read[name] = inner != nullptr ? inner->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : element->getStringAttribute (valueAttribute);
    }

    return true;
}

// What a file holds now: its values, or why there are none to be had.
struct FileContent
{
    enum class Kind
    {
        values, // read (an empty file is an empty set)
        nothing, // no file there
        unreadable
    };

    Kind kind = Kind::unreadable;
    StoredValues values;
    juce::String problem;
};

FileContent readSettingsFile (const juce::File& file)
{
    const auto read = readRegularTextFile (file);

    if (read.outcome == FileReadOutcome::missing)
        return { FileContent::Kind::nothing, {}, {} };

    if (read.outcome != FileReadOutcome::read)
        return { FileContent::Kind::unreadable, {}, describeFileReadOutcome (read.outcome) };

    FileContent content { FileContent::Kind::values, {}, {} };

    // Collected in a map: the property set's own insertion searches every key already
    // there, which for a file of tens of thousands of keys takes minutes.
    if (read.text.trim().isNotEmpty() && ! readSettingsText (read.text, content.values))
        return { FileContent::Kind::unreadable, {}, "not a settings file, too large, or nested too deep" };

    return content;
}

StoredValues valuesOf (const juce::StringPairArray& properties)
{
    StoredValues values;

    for (int i = 0; i < properties.size(); ++i)
        values[properties.getAllKeys()[i]] = properties.getAllValues()[i];

    return values;
}

//==============================================================================
// The bytes `text` takes on disk, where the verified write gives every line feed not
// already after a carriage return one of its own.
size_t bytesOnDisk (const juce::String& text)
{
    size_t bytes = text.getNumBytesAsUTF8();
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' && previous != '\r')
            ++bytes;
        previous = c;
    }

    return bytes;
}

juce::String valueElementText (const juce::String& key, const juce::String& value)
{
    juce::XmlElement element (valueTag);
    element.setAttribute (nameAttribute, key);

    // A value that was an element in the file goes back as one.
    if (value.trimStart().startsWithChar ('<'))
    {
        if (auto inner = parseUntrustedXml (value))
        {
            element.addChildElement (inner.release());
            return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }
    }

    element.setAttribute (valueAttribute, value);
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

int needOf (const juce::String& key, const juce::String& value)
{
    if (key == displayScaleKey)
        return 0;

    if (key.startsWith (favouriteKeyPrefix))
        return value.getIntValue() != 0 ? 1 : 2;

    return 3;
}

// The file's text, and the values it holds: the framework's properties XML, one VALUE
// element a line, without indentation. Only keys that fit in `maximumSettingsFileBytes`
// are written, in this order of need: the display scale, the favourites, the favourite
// keys of un-marked presets, then keys the plug-in doesn't write itself. Whatever the
// store read, what it writes then opens again, and quickly.
std::pair<juce::String, StoredValues> settingsText (const StoredValues& values)
{
    const auto head = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)") + "\r\n<" + rootTag + ">\r\n";
    const auto tail = "</" + rootTag + ">\r\n";

    std::vector<std::pair<int, StoredValues::const_iterator>> byNeed;
    byNeed.reserve (values.size());
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        byNeed.emplace_back (needOf (entry->first, entry->second), entry);
    std::stable_sort (byNeed.begin(), byNeed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    auto used = bytesOnDisk (head) + bytesOnDisk (tail);
    std::map<juce::String, juce::String> lines;
    StoredValues kept;

    for (const auto& [need, entry] : byNeed)
    {
        auto line = valueElementText (entry->first, entry->second) + "\r\n";
        const auto bytes = bytesOnDisk (line);

        if (used + bytes > maximumSettingsFileBytes)
            continue;

        used += bytes;
        kept.insert (*entry);
        lines.emplace (entry->first, std::move (line));
    }

    juce::MemoryOutputStream text;
    text << head;
    for (const auto& [key, line] : lines)
        text << line;
    text << tail;

    return { text.toString(), std::move (kept) };
}

// Makes the settings folder and those above it. Another process making the same
// folders at the same moment fails the framework's making of them part-way (a folder
// it was about to make is suddenly there); another try finds what the other made and
// makes the rest.
bool makeFolder (const juce::File& folder)
{
    constexpr int tries = 4;

    for (int i = 0; i < tries; ++i)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return false;
}

//==============================================================================
// How soon the writer tries again while another process holds the lock: soon at
// first, since a save holds it for a few milliseconds, then less often, so that a
// process stuck with the lock costs this one next to nothing. Saves asked for
// meanwhile all go out in the next write.
constexpr int shortestLockRetryMs = 2;
constexpr int longestLockRetryMs = 50;

// Held by a save from before it reads the file until it has replaced it, so that two
// processes (two hosts, or a host that runs each plug-in in a process of its own)
// take turns: each reads what the other wrote last and merges its own changes into
// it. An advisory lock on a file beside the settings, which the system drops when
// the process that holds it ends, however it ends: a killed process leaves nothing
// behind that blocks the next save. Taken without waiting: the writer tries again.
class InterProcessSaveLock
{
public:
    enum class State
    {
        held,
        busy, // another process holds it
        unavailable // the lock file can't be opened as a plain file
    };

    explicit InterProcessSaveLock (const juce::File& lockFile)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // A link in the lock file's place is refused rather than followed, so a save
        // never creates or opens a file anywhere but beside the settings.
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);

        if (descriptor < 0)
        {
            problem = std::strerror (errno);
            return;
        }

        struct stat status {};
        if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
        {
            problem = "not a plain file";
            return;
        }

        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                state = State::held;
                return;
            }

            if (errno != EINTR)
                break;
        }

        if (errno == EWOULDBLOCK)
            state = State::busy;
        else
            problem = std::strerror (errno);
       #else
        lock = std::make_unique<juce::InterProcessLock> ("Vestrel-" + juce::String::toHexString (lockFile.getFullPathName().hashCode64()));
        state = lock->enter (0) ? State::held : State::busy;
       #endif
    }

    ~InterProcessSaveLock()
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        if (descriptor >= 0)
            ::close (descriptor); // drops the lock
       #else
        if (state == State::held)
            lock->exit();
       #endif
    }

    State getState() const noexcept { return state; }
    // Why the lock is unavailable.
    const juce::String& getProblem() const noexcept { return problem; }

private:
    State state = State::unavailable;
    juce::String problem;
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    int descriptor = -1;
   #else
    std::unique_ptr<juce::InterProcessLock> lock;
   #endif

    JUCE_DECLARE_NON_COPYABLE (InterProcessSaveLock)
};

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

juce::File saveLockFile (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".lock");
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
    auto content = readSettingsFile (file);
    auto& unreadable = unreadableFiles();

    // A missing file is no problem: the first save creates it. Nor is an empty one.
    if (content.kind != FileContent::Kind::unreadable)
    {
        unreadable.erase (path);
        auto values = content.values;

        // What an earlier store on this file could not write goes over what is there now.
        if (const auto left = unwrittenChanges().find (path); left != unwrittenChanges().end())
        {
            applyChanges (values, left->second.read, left->second.inMemory);
            unwrittenChanges().erase (left);
        }

        getAllProperties().addMap (values);
        needsWriting = values != content.values;
        onDisk = std::move (content.values);
    }
    else
    {
        mayWriteFile = false;

        if (const auto kept = unreadable.find (path); kept != unreadable.end())
        {
            getAllProperties().addMap (kept->second);
        }
        else
        {
            unreadable[path] = {};
            juce::Logger::writeToLog ("settings file: could not read " + path + " (" + content.problem
                                      + "); it is left as it is, and changes are kept only until the host closes");
        }
    }

    writer = std::thread ([this] { writeInTheBackground(); });
    saveIfNeeded();
}

SettingsFile::~SettingsFile()
{
    {
        const std::lock_guard<std::mutex> orders (writerMutex);
        closing = true;
    }
    writerWakes.notify_all();
    writer.join();

    const juce::ScopedLock guard (getLock());
    const auto path = file.getFullPathName();

    if (mayWriteFile)
    {
        if (needsWriting)
            unwrittenChanges()[path] = { onDisk, valuesOf (getAllProperties()) };
        return;
    }

    auto& kept = unreadableFiles()[path];

    for (const auto& [key, value] : valuesOf (getAllProperties()))
        kept[key] = value;
}

void SettingsFile::writeInTheBackground()
{
   #if JUCE_LINUX || JUCE_BSD
    // Named so a host's thread list shows whose thread it is; it names this thread only.
    pthread_setname_np (pthread_self(), settingsWriterThreadName);
   #endif

    auto retryMs = shortestLockRetryMs;
    std::unique_lock<std::mutex> orders (writerMutex);

    for (;;)
    {
        writerWakes.wait (orders, [this] { return closing || savesAsked != savesDone; });

        if (closing)
            break;

        const auto asked = savesAsked;
        orders.unlock();
        const auto outcome = writePendingChanges();
        orders.lock();

        if (outcome == WriteOutcome::lockBusy)
        {
            writerWakes.wait_for (orders, std::chrono::milliseconds (retryMs), [this] { return closing; });
            retryMs = std::min (2 * retryMs, longestLockRetryMs);
            continue;
        }

        retryMs = shortestLockRetryMs;
        savesDone = asked;
        writerSettled.notify_all();
    }

    // The store is closing: one last try, which doesn't wait for another process.
    orders.unlock();
    writePendingChanges();
    orders.lock();
    savesDone = savesAsked;
    writerSettled.notify_all();
}

SettingsFile::WriteOutcome SettingsFile::writePendingChanges()
{
    if (! needsToBeSaved())
        return WriteOutcome::written;

    if (! mayWriteFile || file == juce::File() || file.isDirectory() || ! makeFolder (file.getParentDirectory()))
        return WriteOutcome::failed;

    // Another process (a second host, or a host that runs each plug-in in a process of
    // its own) may have written the file since this one read it: what it wrote stays,
    // and only what this process changed since is put over it.
    const auto lockFile = saveLockFile (file);
    const InterProcessSaveLock interProcess (lockFile);

    if (interProcess.getState() == InterProcessSaveLock::State::busy)
        return WriteOutcome::lockBusy;

    if (interProcess.getState() == InterProcessSaveLock::State::unavailable)
    {
        if (! toldOfLockProblem)
            juce::Logger::writeToLog ("settings file: could not lock " + lockFile.getFullPathName() + " ("
                                      + interProcess.getProblem() + "); changes are kept in memory and not written");
        toldOfLockProblem = true;
        return WriteOutcome::failed;
    }

    const auto current = readSettingsFile (file);

    // A file that can't be read now is not written over either; the changes wait.
    if (current.kind == FileContent::Kind::unreadable)
    {
        if (! toldOfUnreadableFile)
            juce::Logger::writeToLog ("settings file: could not read " + file.getFullPathName() + " (" + current.problem
                                      + ") before saving; it is left as it is");
        toldOfUnreadableFile = true;
        return WriteOutcome::failed;
    }

    // Copied under the set's lock, which the editor's thread takes for every read and
    // change; turned into a map without it.
    juce::StringPairArray held;
    juce::uint64 changesHeld = 0;
    {
        const juce::ScopedLock guard (getLock());
        held = getAllProperties();
        changesHeld = changes;
    }
    const auto inMemory = valuesOf (held);
    auto merged = current.values;

    if (current.kind == FileContent::Kind::nothing || current.values.empty())
    {
        // Nothing there to keep (a first save, or a file someone emptied or removed):
        // everything this process knows goes in.
        merged = inMemory;
    }
    else
    {
        applyChanges (merged, onDisk, inMemory);
    }

    auto [text, written] = settingsText (merged);

    // Written to a temporary file beside it and read back before it moves over the
    // old one, so a full disk never leaves the favourites half written.
    if (replaceFileWithText (file, text).isNotEmpty())
        return WriteOutcome::failed;

    // From here on this process sees what the others wrote, too, under any change
    // made here while the file was written (which the next pass writes).
    juce::StringPairArray fresh (false);
    fresh.addMap (written);
    {
        const juce::ScopedLock guard (getLock());
        auto& values = getAllProperties();

        if (changes == changesHeld)
        {
            values = fresh;
            needsWriting = false;
        }
        else
        {
            auto kept = written;
            applyChanges (kept, inMemory, valuesOf (values));
            values.clear();
            values.addMap (kept);
        }
    }

    onDisk = std::move (written);
    return WriteOutcome::written;
}

void SettingsFile::saveIfNeeded()
{
    if (! needsToBeSaved())
        return;

    {
        const std::lock_guard<std::mutex> orders (writerMutex);
        ++savesAsked;
    }
    writerWakes.notify_one();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock guard (getLock());
    return needsWriting;
}

bool SettingsFile::waitUntilWritten (int timeoutMs)
{
    {
        std::unique_lock<std::mutex> orders (writerMutex);
        if (! writerSettled.wait_for (orders, std::chrono::milliseconds (timeoutMs), [this] { return savesDone == savesAsked; }))
            return false;
    }

    return ! needsToBeSaved();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    ++changes;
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
