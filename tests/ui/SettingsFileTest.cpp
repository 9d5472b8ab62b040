#include <gtest/gtest.h>

#include "support/CapturedLog.h"
#include "support/OddFiles.h"
#include "support/SaveLockHolder.h"
#include "support/ScopedFileSizeLimit.h"
#include "processor/XmlNesting.h"
#include "ui/SettingsFile.h"

#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vestrel::ui;
using namespace vestrel::testing;

namespace
{
// What can be seen of a file from outside without opening it.
struct FileState
{
    bool exists;
    juce::int64 size;
    juce::Time modified;

    static FileState of (const juce::File& f) { return { f.existsAsFile(), f.getSize(), f.getLastModificationTime() }; }

    bool operator== (const FileState& other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified;
    }
};

// Every test works on a settings file in a folder of its own under the temporary
// directory, and checks on the way out that the real user's file was left alone.
struct SettingsStore : public ::testing::Test
{
    // Test programs run side by side, so each folder is named after its process.
    SettingsStore() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vestrel-settings-" + juce::String (getpid()) + "-"
                                                 + juce::String::toHexString (juce::Random().nextInt64()))),
                      file (folder.getChildFile ("Vestrel").getChildFile ("Vestrel.settings")),
                      realFileBefore (FileState::of (settingsFileOptions().getDefaultFile()))
    {
    }

    ~SettingsStore() override
    {
        folder.deleteRecursively();
        EXPECT_TRUE (FileState::of (settingsFileOptions().getDefaultFile()) == realFileBefore)
            << "the real settings file was touched";
    }

    // The value text the file on disk holds for a key, read without the store.
    std::optional<juce::String> valueOnDisk (const juce::String& key) const
    {
        if (auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->getStringAttribute ("name") == key)
                    return e->getStringAttribute ("val");

        return std::nullopt;
    }

    // A second, independent reader of the same file: what another process would see.
    std::unique_ptr<juce::PropertiesFile> independentReader() const
    {
        return std::make_unique<juce::PropertiesFile> (file, settingsFileOptions());
    }

    // How many "fav_" keys a store reading the file now marks as favourites.
    int favouritesOnDisk() const
    {
        SettingsFile reader (file);
        int count = 0;
        for (const auto& key : reader.getAllProperties().getAllKeys())
            if (key.startsWith ("fav_") && reader.getBoolValue (key))
                ++count;
        return count;
    }

    // Runs `work` in a process of its own, started by fork (a second host), and
    // returns its exit status; `work` returns true for success.
    static pid_t inAnotherProcess (std::function<bool()> work)
    {
        const auto child = fork();
        if (child == 0)
            _exit (work() ? 0 : 1);
        return child;
    }

    static bool endedWell (pid_t child)
    {
        int status = 0;
        return waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // Fills the settings file to just under the most a save writes with keys the
    // plug-in doesn't write itself, and `moreValues` (VALUE elements) after them.
    void fillNearTheBudget (const juce::String& moreValues = {}) const
    {
        folder.getChildFile ("Vestrel").createDirectory();
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n";
        for (int i = 0; text.getDataSize() < maximumSettingsFileBytes - 6 * 1024; ++i)
            text << "<VALUE name=\"w" << juce::String (i).paddedLeft ('0', 5) << "\" val=\"1\"/>\r\n";
        text << moreValues << "</PROPERTIES>\r\n";
        ASSERT_TRUE (file.replaceWithData (text.getData(), text.getDataSize()));
    }

    // A process of its own that takes the save lock and keeps it until it is killed;
    // returns once the lock is held.
    pid_t holdTheLock() const
    {
        return vestrel::testing::holdTheSaveLock (file);
    }

    // Far longer than any save takes, even on a loaded machine.
    static constexpr int writeWaitMs = 20000;

    juce::File folder, file;
    FileState realFileBefore;
    // Declared after the path it redirects to.
    ScopedSettingsFileOverride redirect { file };
};
} // namespace

//==============================================================================
TEST_F (SettingsStore, OpensThePerUserFileOnlyWhenNotRedirected)
{
    const auto options = settingsFileOptions();
    EXPECT_EQ (options.applicationName, "Vestrel");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_TRUE (options.folderName.isEmpty());
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    // On Linux the framework puts it in a hidden folder of the user's home.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (options.getDefaultFile().getFullPathName(), home.getChildFile (".Vestrel/Vestrel.settings").getFullPathName());

    EXPECT_EQ (sharedSettingsFile()->getFile(), file);
    {
        ScopedSettingsFileOverride nested (folder.getChildFile ("other.settings"));
        EXPECT_EQ (settingsFileLocation(), folder.getChildFile ("other.settings"));
    }
    EXPECT_EQ (settingsFileLocation(), file);
}

TEST_F (SettingsStore, EveryWriteIsOnDiskAtOnceAndReadsBackInAFreshStore)
{
    ASSERT_FALSE (file.getParentDirectory().exists());

    {
        auto store = sharedSettingsFile();
        EXPECT_EQ (readDisplayScale (*store), 1.0); // nothing stored yet
        EXPECT_FALSE (readFavourite (*store, "init_clean.xml"));
        EXPECT_FALSE (file.exists()); // reading alone creates nothing

        writeDisplayScale (*store, 1.25);
        ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
        EXPECT_TRUE (file.existsAsFile()); // the first save made the folder and the file
        EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.25"));

        writeFavourite (*store, "init_clean.xml", true);
        ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
        EXPECT_EQ (valueOnDisk ("fav_init_clean.xml"), juce::String ("1"));
        EXPECT_FALSE (store->needsToBeSaved()); // nothing left to write

        // Another reader sees both while the store is still open.
        auto other = independentReader();
        EXPECT_EQ (readDisplayScale (*other), 1.25);
        EXPECT_TRUE (readFavourite (*other, "init_clean.xml"));
    }

    // Closed and opened again, as when the editor is closed and reopened.
    auto reopened = sharedSettingsFile();
    EXPECT_EQ (readDisplayScale (*reopened), 1.25);
    EXPECT_TRUE (readFavourite (*reopened, "init_clean.xml"));
}

TEST_F (SettingsStore, DisplayScaleIsStoredAsItsShortText)
{
    struct Case
    {
        float scale; // the editor's scale steps are floats
        const char* text;
    };

    const Case cases[] = { { 0.75f, "0.75" }, { 1.0f, "1.0" }, { 1.25f, "1.25" }, { 1.5f, "1.5" } };

    auto store = sharedSettingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        writeDisplayScale (*store, static_cast<double> (c.scale));
        ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
        EXPECT_EQ (valueOnDisk ("displayScale"), juce::String (c.text));
        EXPECT_EQ (readDisplayScale (*independentReader()), static_cast<double> (c.scale));
    }
}

TEST_F (SettingsStore, FavouritesAreKeyedByExactFileNameAndUnmarkingKeepsTheKey)
{
    EXPECT_EQ (favouriteKey ("bass_round.xml"), "fav_bass_round.xml");

    auto store = sharedSettingsFile();
    writeFavourite (*store, "bass_round.xml", true);
    writeFavourite (*store, "pad_glass.xml", true);
    writeFavourite (*store, "pad_glass.xml", false);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));

    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
    EXPECT_EQ (valueOnDisk ("fav_pad_glass.xml"), juce::String ("0")); // still there, as "0"

    auto reader = independentReader();
    EXPECT_TRUE (readFavourite (*reader, "bass_round.xml"));
    EXPECT_FALSE (readFavourite (*reader, "pad_glass.xml"));
    EXPECT_FALSE (readFavourite (*reader, "Bass_Round.xml")); // keys are case-sensitive
    EXPECT_FALSE (readFavourite (*reader, "bass_round"));
}

TEST_F (SettingsStore, EditorsAndBrowsersShareOneStoreSoNoWriteIsLost)
{
    // Two editors, each with a browser, open in one host.
    auto firstEditor = sharedSettingsFile();
    auto firstBrowser = sharedSettingsFile();
    auto secondEditor = sharedSettingsFile();
    EXPECT_EQ (firstEditor.get(), secondEditor.get());
    EXPECT_EQ (firstBrowser.get(), secondEditor.get());

    writeDisplayScale (*firstEditor, 1.25);
    writeFavourite (*firstBrowser, "lead_acid.xml", true);
    writeDisplayScale (*secondEditor, 0.75);

    firstEditor.reset();
    firstBrowser.reset();
    secondEditor.reset();

    auto reader = independentReader();
    EXPECT_EQ (readDisplayScale (*reader), 0.75);
    EXPECT_TRUE (readFavourite (*reader, "lead_acid.xml"));
}

TEST_F (SettingsStore, LastHandleWritesPendingChangesAndTheNextOpeningRereadsTheFile)
{
    {
        auto store = sharedSettingsFile();
        auto another = sharedSettingsFile();
        // A change made without the immediate save waits for the store's own timer...
        store->setValue ("displayScale", 1.5);
        store.reset();
        EXPECT_FALSE (file.exists()); // ...and one handle going leaves the store open
    }
    // ...until the last handle goes, which deletes the store and writes it.
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.5"));

    // Changed on disk by someone else meanwhile (another host): the next opening sees it.
    {
        auto elsewhere = independentReader();
        elsewhere->setValue ("displayScale", 0.75);
        ASSERT_TRUE (elsewhere->saveIfNeeded());
    }
    EXPECT_EQ (readDisplayScale (*sharedSettingsFile()), 0.75);
}

TEST_F (SettingsStore, KeysItDoesNotKnowAreWrittenBackUnchanged)
{
    folder.getChildFile ("Vestrel").createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<PROPERTIES>\n"
                                       "  <VALUE name=\"lastBrowserCategory\" val=\"Pads\"/>\n"
                                       "  <VALUE name=\"FAV_bass_round.xml\" val=\"1\"/>\n"
                                       "  <VALUE name=\"window\"><BOUNDS x=\"10\" y=\"20\"/></VALUE>\n"
                                       "  <VALUE name=\"fav_pad_glass.xml\" val=\"1\"/>\n"
                                       "  <VALUE name=\"fav_pad_glass.xml\" val=\"0\"/>\n"
                                       "</PROPERTIES>\n"));

    auto store = sharedSettingsFile();
    EXPECT_FALSE (readFavourite (*store, "bass_round.xml")); // another key than "fav_bass_round.xml"
    EXPECT_FALSE (readFavourite (*store, "pad_glass.xml"));  // a key listed twice keeps its last value
    writeDisplayScale (*store, 1.5);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));

    EXPECT_EQ (valueOnDisk ("lastBrowserCategory"), juce::String ("Pads"));
    EXPECT_EQ (valueOnDisk ("FAV_bass_round.xml"), juce::String ("1"));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.5"));

    // A value that is an element goes back as that element.
    const auto onDisk = juce::parseXML (file);
    ASSERT_NE (onDisk, nullptr);
    const auto* window = onDisk->getChildByAttribute ("name", "window");
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getChildByName ("BOUNDS"), nullptr);
    EXPECT_EQ (window->getChildByName ("BOUNDS")->getIntAttribute ("y"), 20);
    EXPECT_EQ (independentReader()->getValue ("window"), "<BOUNDS x=\"10\" y=\"20\"/>");
}

TEST_F (SettingsStore, AFileWithNothingToLoseGivesDefaultsAndIsWrittenOver)
{
    folder.getChildFile ("Vestrel").createDirectory();

    struct Case
    {
        const char* name;
        const char* content;
        double scale;
    };

    const Case cases[] = {
        { "empty", "", 1.0 },
        { "blank", " \r\n\t\n", 1.0 },
        { "scale not a number", "<PROPERTIES><VALUE name=\"displayScale\" val=\"wide\"/></PROPERTIES>", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.content));

        auto store = sharedSettingsFile();
        EXPECT_EQ (readDisplayScale (*store), c.scale);
        EXPECT_FALSE (readFavourite (*store, "init_clean.xml"));

        // The next write leaves a well-formed file behind.
        writeFavourite (*store, "init_clean.xml", true);
        ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
        EXPECT_EQ (valueOnDisk ("fav_init_clean.xml"), juce::String ("1"));
    }
}

// A file that is there but can't be read safely may hold every favourite the user
// has: it is never written over. The changes live in memory until the process ends.
TEST_F (SettingsStore, AnUnreadableFileIsLeftAsItIsAndChangesStayInMemory)
{
    const auto vestrelFolder = folder.getChildFile ("Vestrel");
    vestrelFolder.createDirectory();

    // 50 000 keys (about 1.7 MB) is more text than a settings file may have.
    juce::MemoryOutputStream manyKeys;
    manyKeys << "<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        manyKeys << "<VALUE name=\"fav_" << i << ".xml\" val=\"1\"/>";
    manyKeys << "</PROPERTIES>";

    struct Case
    {
        const char* name;
        std::function<bool()> make;
        const char* kind;
    };

    const Case cases[] = {
        { "not XML at all", [&] { return file.replaceWithText ("\x01\x02 garbage {"); }, "file" },
        { "another root",
          [&] { return file.replaceWithText ("<SETTINGS><VALUE name=\"fav_init_clean.xml\" val=\"1\"/></SETTINGS>"); },
          "file" },
        { "nested 30 000 levels deep", [&] { return file.replaceWithText (deeplyNested ("PROPERTIES", 30000)); }, "file" },
        { "50 000 keys", [&] { return file.replaceWithText (manyKeys.toString()); }, "file" },
        { "a FIFO", [&] { return makeFifo (file); }, "fifo" },
        { "a link to an endless device", [&] { return makeLink (file, "/dev/zero"); }, "link" },
        { "a folder", [&] { return file.createDirectory().wasOk(); }, "folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (vestrelFolder.deleteRecursively() && vestrelFolder.createDirectory());
        // An opening without a file ends what the process remembered of the last case.
        sharedSettingsFile();
        ASSERT_TRUE (c.make());
        ASSERT_EQ (kindOf (file), c.kind);
        const bool regular = juce::String (c.kind) == "file";
        const auto bytesBefore = regular ? file.loadFileAsString() : juce::String();

        CapturedLog log;
        {
            const Watchdog watchdog (c.name, std::chrono::seconds (10));
            auto store = sharedSettingsFile();
            EXPECT_EQ (readDisplayScale (*store), 1.0);
            EXPECT_FALSE (readFavourite (*store, "init_clean.xml"));

            writeFavourite (*store, "init_clean.xml", true);
            writeDisplayScale (*store, 1.25);
            EXPECT_TRUE (readFavourite (*store, "init_clean.xml")); // kept in memory
        }

        // Closed and opened again in the same process: the changes are still there,
        // and the file is what it was.
        {
            const Watchdog watchdog (c.name, std::chrono::seconds (10));
            auto reopened = sharedSettingsFile();
            EXPECT_TRUE (readFavourite (*reopened, "init_clean.xml"));
            EXPECT_EQ (readDisplayScale (*reopened), 1.25);
        }

        EXPECT_EQ (kindOf (file), c.kind);
        if (regular)
        {
            EXPECT_TRUE (file.loadFileAsString() == bytesBefore) << "the file was written over";
        }
        EXPECT_EQ (vestrelFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
            << "nothing left beside it";

        // One line in the log, however often the store opens.
        ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].startsWith ("settings file: ")) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains (file.getFullPathName())) << log.lines[0];
    }
}

TEST_F (SettingsStore, ARepairedFileIsReadAgainAndWrittenAsUsual)
{
    folder.getChildFile ("Vestrel").createDirectory();
    ASSERT_TRUE (file.replaceWithText ("not settings"));
    {
        CapturedLog log;
        writeFavourite (*sharedSettingsFile(), "pad_glass.xml", true);
    }

    // The user puts a good file back: it is what counts now, and it is written to.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"fav_bass_round.xml\" val=\"1\"/></PROPERTIES>"));
    auto store = sharedSettingsFile();
    EXPECT_TRUE (readFavourite (*store, "bass_round.xml"));
    writeDisplayScale (*store, 0.75);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("0.75"));
    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
}

TEST_F (SettingsStore, AFailedSaveKeepsTheValueForTheNextSave)
{
    // A plain file where the store's folder should be: nothing can be saved.
    folder.createDirectory();
    const auto blocker = folder.getChildFile ("Vestrel");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    auto store = sharedSettingsFile();
    writeFavourite (*store, "keys_tine.xml", true);
    EXPECT_TRUE (readFavourite (*store, "keys_tine.xml"));
    EXPECT_FALSE (store->waitUntilWritten (writeWaitMs));
    EXPECT_TRUE (store->needsToBeSaved());
    EXPECT_FALSE (file.exists());

    // Once the way is clear, the next write saves everything still pending.
    ASSERT_TRUE (blocker.deleteFile());
    writeDisplayScale (*store, 1.25);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
    EXPECT_EQ (valueOnDisk ("fav_keys_tine.xml"), juce::String ("1"));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.25"));
}

TEST_F (SettingsStore, AWriteThatFailsPartWayKeepsTheFileThatWasThere)
{
    auto store = sharedSettingsFile();

    for (const auto* name : { "bass_round.xml", "keys_tine.xml", "pad_glass.xml", "lead_acid.xml" })
        writeFavourite (*store, name, true);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));

    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    // A disk that fills up part-way through the next save.
    {
        const vestrel::testing::ScopedFileSizeLimit full (before.getSize() / 2);
        writeDisplayScale (*store, 1.5);
        EXPECT_FALSE (store->waitUntilWritten (writeWaitMs));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the settings file holds " << after.getSize() << " bytes instead of its "
                                  << before.getSize();
    EXPECT_TRUE (store->needsToBeSaved());

    // With room again, the next write saves what the failed one could not.
    writeFavourite (*store, "keys_tine.xml", false);
    ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.5"));
    EXPECT_EQ (valueOnDisk ("fav_keys_tine.xml"), juce::String ("0"));
    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
}

// A settings file that grew to tens of thousands of keys (34 000 here, just under the
// size limit) is read; the first save used to write it back pretty-printed, past the
// limit, taking seconds, and the next opening refused it: scale and favourites were
// lost from then on. A save now writes at most a quarter of the limit, the plug-in's
// own keys first.
TEST_F (SettingsStore, AFileOfTensOfThousandsOfKeysStaysReadableAfterASave)
{
    folder.getChildFile ("Vestrel").createDirectory();
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < 34000; ++i)
        text << "<VALUE name=\"w" << i << "\" val=\"1\"/>";
    text << "<VALUE name=\"displayScale\" val=\"1.25\"/>\n<VALUE name=\"fav_pad_glass.xml\" val=\"1\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithData (text.getData(), text.getDataSize()));
    ASSERT_GT (file.getSize(), 1000000);
    ASSERT_LT (file.getSize(), vestrel::maximumXmlTextBytes);

    auto store = sharedSettingsFile();
    ASSERT_FALSE (store->keepsTheFileUntouched()) << "the file is read";
    ASSERT_EQ (readDisplayScale (*store), 1.25);

    for (const bool mark : { true, false, true })
    {
        writeFavourite (*store, "bass_round.xml", mark);
        ASSERT_TRUE (store->waitUntilWritten (writeWaitMs));
        EXPECT_LE (file.getSize(), static_cast<juce::int64> (maximumSettingsFileBytes));
    }

    SettingsFile reopened (file);
    EXPECT_FALSE (reopened.keepsTheFileUntouched()) << "the saved file is refused";
    EXPECT_EQ (readDisplayScale (reopened), 1.25);
    EXPECT_TRUE (readFavourite (reopened, "pad_glass.xml"));
    EXPECT_TRUE (readFavourite (reopened, "bass_round.xml"));
    EXPECT_GT (reopened.getAllProperties().size(), 5000) << "keys the plug-in doesn't write are kept as far as they fit";
    EXPECT_EQ (independentReader()->getValue ("displayScale"), "1.25") << "still the framework's format";
}

// Two processes with the settings open (two hosts, or a host running each plug-in in a
// process of its own), each with a store of its own: a change one of them saves is
// not undone by a later save of the other, which used to write its whole copy.
TEST_F (SettingsStore, AChangeSavedByOneProcessSurvivesASaveByAnother)
{
    SettingsFile first (file), second (file); // opened alike, sharing nothing
    // Each save is on disk before the next one starts, so the order is known.
    const auto saved = [] (SettingsFile& store) { return store.waitUntilWritten (writeWaitMs); };

    writeFavourite (first, "bass_round.xml", true);
    ASSERT_TRUE (saved (first));
    writeFavourite (second, "pad_glass.xml", true);
    writeDisplayScale (second, 1.5);
    ASSERT_TRUE (saved (second));
    writeFavourite (first, "lead_acid.xml", true);
    ASSERT_TRUE (saved (first));
    writeFavourite (second, "bass_round.xml", false); // the latest change of a key wins
    ASSERT_TRUE (saved (second));

    const SettingsFile reader (file);
    EXPECT_FALSE (readFavourite (reader, "bass_round.xml"));
    EXPECT_TRUE (readFavourite (reader, "pad_glass.xml"));
    EXPECT_TRUE (readFavourite (reader, "lead_acid.xml"));
    EXPECT_EQ (readDisplayScale (reader), 1.5);

    // Each store now also sees what the other saved.
    EXPECT_TRUE (readFavourite (first, "pad_glass.xml"));
    EXPECT_EQ (readDisplayScale (first), 1.5);
}

// The same with two real processes starring presets at the same moment: the saves
// take turns under a lock between processes, so none of the 200 stars is lost.
TEST_F (SettingsStore, TwoProcessesStarringAtOnceLoseNoStar)
{
    constexpr int starsEach = 100;
    int go[2];
    ASSERT_EQ (pipe (go), 0);

    const auto starAll = [this, &go] (const char* prefix)
    {
        char signal = 0;
        if (read (go[0], &signal, 1) != 1)
            return false;
        SettingsFile store (file);
        for (int i = 0; i < starsEach; ++i)
            writeFavourite (store, prefix + juce::String (i) + ".xml", true);
        return store.waitUntilWritten (writeWaitMs);
    };

    const auto child = inAnotherProcess ([&] { return starAll ("child_"); });
    ASSERT_GT (child, 0);
    const auto parent = inAnotherProcess ([&] { return starAll ("parent_"); });
    ASSERT_GT (parent, 0);
    ASSERT_EQ (write (go[1], "gg", 2), 2); // both start together

    EXPECT_TRUE (endedWell (child));
    EXPECT_TRUE (endedWell (parent));
    close (go[0]);
    close (go[1]);
    EXPECT_EQ (favouritesOnDisk(), 2 * starsEach);
}

// A save never waits for another process on the editor's thread, and never writes
// without the lock between processes: while a stuck process holds it, the change is
// in memory at once and the file stays as it was; once the holder is gone (killed:
// the lock ends with it) the change is written without being asked again. The file
// is as large as a save writes, so the save's read, merge and write are at their
// slowest.
TEST_F (SettingsStore, ALockHeldByAnotherProcessHoldsTheWriteBackButNeverTheCaller)
{
    fillNearTheBudget ("<VALUE name=\"fav_pad_glass.xml\" val=\"1\"/>");
    const auto before = file.loadFileAsString();
    const auto holder = holdTheLock();
    ASSERT_GT (holder, 0);

    SettingsFile store (file);
    {
        const Watchdog watchdog ("saves while another process holds the lock", std::chrono::seconds (10));
        writeFavourite (store, "bass_round.xml", true);
        writeDisplayScale (store, 1.25);
        writeFavourite (store, "pad_glass.xml", false);
    }

    // Shown at once...
    EXPECT_TRUE (readFavourite (store, "bass_round.xml"));
    EXPECT_FALSE (readFavourite (store, "pad_glass.xml"));
    EXPECT_EQ (readDisplayScale (store), 1.25);
    // ...but not written while the other process holds the lock.
    EXPECT_FALSE (store.waitUntilWritten (300));
    EXPECT_TRUE (store.needsToBeSaved());
    EXPECT_TRUE (file.loadFileAsString() == before) << "written while another process held the lock";

    kill (holder, SIGKILL);
    EXPECT_FALSE (endedWell (holder));

    ASSERT_TRUE (store.waitUntilWritten (writeWaitMs));
    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
    EXPECT_EQ (valueOnDisk ("fav_pad_glass.xml"), juce::String ("0"));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.25"));
    EXPECT_LE (file.getSize(), static_cast<juce::int64> (maximumSettingsFileBytes));

    // Nothing holds the lock now.
    const int descriptor = ::open (saveLockFile (file).getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (descriptor, 0);
    EXPECT_EQ (flock (descriptor, LOCK_EX | LOCK_NB), 0);
    close (descriptor);
}

// Closing the store doesn't wait for another process's lock either: what it could not
// write stays in the process, and the next store opened on the file writes it.
TEST_F (SettingsStore, WhatAClosingStoreCouldNotWriteTheNextOneWrites)
{
    fillNearTheBudget();
    const auto before = file.loadFileAsString();
    const auto holder = holdTheLock();
    ASSERT_GT (holder, 0);

    {
        const Watchdog watchdog ("closing while another process holds the lock", std::chrono::seconds (10));
        SettingsFile store (file);
        writeFavourite (store, "bass_round.xml", true);
        writeDisplayScale (store, 0.75);
    }
    EXPECT_TRUE (file.loadFileAsString() == before) << "written while another process held the lock";

    kill (holder, SIGKILL);
    EXPECT_FALSE (endedWell (holder));

    SettingsFile reopened (file);
    EXPECT_TRUE (readFavourite (reopened, "bass_round.xml"));
    EXPECT_EQ (readDisplayScale (reopened), 0.75);
    ASSERT_TRUE (reopened.waitUntilWritten (writeWaitMs));
    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("0.75"));
}

// Two processes star 150 presets each into a file as large as a save writes, while a
// third holds the lock through a slow save of its own: it read the file when it took
// the lock and writes it back, with a star of its own, once it is told to (or as soon
// as anyone else wrote the file meanwhile, which only a save without the lock does,
// and which its write then undoes). Every one of the 301 stars is kept.
TEST_F (SettingsStore, StarsFromTwoProcessesIntoAFullFileSurviveASlowSaveByAThird)
{
    constexpr int starsEach = 150;
    fillNearTheBudget();

    int ready[2], release[2], go[2], issued[2];
    ASSERT_EQ (pipe (ready), 0);
    ASSERT_EQ (pipe (release), 0);
    ASSERT_EQ (pipe (go), 0);
    ASSERT_EQ (pipe (issued), 0);

    const auto slowSaver = inAnotherProcess ([&]
    {
        const int descriptor = ::open (saveLockFile (file).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0 || flock (descriptor, LOCK_EX) != 0)
            return false;

        const auto read = file.loadFileAsString();
        const int watch = inotify_init1 (IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch (watch, folder.getChildFile ("Vestrel").getFullPathName().toRawUTF8(),
                                            IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            return false;
        if (write (ready[1], "x", 1) != 1)
            return false;

        pollfd events[] = { { release[0], POLLIN, 0 }, { watch, POLLIN, 0 } };
        if (poll (events, 2, -1) <= 0)
            return false;

        const auto withOwnStar = read.replace ("</PROPERTIES>", "<VALUE name=\"fav_slow_saver.xml\" val=\"1\"/>\r\n</PROPERTIES>");
        return file.replaceWithText (withOwnStar); // the lock ends with the process
    });
    ASSERT_GT (slowSaver, 0);
    char signal = 0;
    ASSERT_EQ (read (ready[0], &signal, 1), 1);

    const auto starAll = [&] (const char* prefix)
    {
        if (read (go[0], &signal, 1) != 1)
            return false;
        SettingsFile store (file);
        for (int i = 0; i < starsEach; ++i)
            writeFavourite (store, prefix + juce::String (i) + ".xml", true);
        return write (issued[1], "x", 1) == 1 && store.waitUntilWritten (writeWaitMs);
    };

    const auto first = inAnotherProcess ([&] { return starAll ("first_"); });
    ASSERT_GT (first, 0);
    const auto second = inAnotherProcess ([&] { return starAll ("second_"); });
    ASSERT_GT (second, 0);
    ASSERT_EQ (write (go[1], "gg", 2), 2); // both start together

    {
        const Watchdog watchdog ("300 stars while the lock is held", std::chrono::seconds (60));
        ASSERT_EQ (read (issued[0], &signal, 1), 1);
        ASSERT_EQ (read (issued[0], &signal, 1), 1);
    }
    ASSERT_EQ (write (release[1], "x", 1), 1);

    EXPECT_TRUE (endedWell (slowSaver));
    EXPECT_TRUE (endedWell (first));
    EXPECT_TRUE (endedWell (second));
    for (auto* pair : { ready, release, go, issued })
    {
        close (pair[0]);
        close (pair[1]);
    }

    EXPECT_EQ (favouritesOnDisk(), 2 * starsEach + 1);
    EXPECT_EQ (valueOnDisk ("fav_slow_saver.xml"), juce::String ("1"));
    EXPECT_LE (file.getSize(), static_cast<juce::int64> (maximumSettingsFileBytes));
}

// A save puts over the file only what its process changed: a key it merely holds,
// unchanged since it read it, is not written back over another process's change.
TEST_F (SettingsStore, AnUnstarredPresetStaysUnstarredWhenAnotherProcessSavesSomethingElse)
{
    folder.getChildFile ("Vestrel").createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"fav_bass_round.xml\" val=\"1\"/>"
                                       "<VALUE name=\"displayScale\" val=\"1.0\"/></PROPERTIES>"));
    int opened[2], go[2];
    ASSERT_EQ (pipe (opened), 0);
    ASSERT_EQ (pipe (go), 0);

    // The other process opened its store while the preset was a favourite.
    const auto other = inAnotherProcess ([&]
    {
        SettingsFile store (file);
        char signal = 0;
        if (! readFavourite (store, "bass_round.xml") || write (opened[1], "x", 1) != 1 || read (go[0], &signal, 1) != 1)
            return false;
        writeDisplayScale (store, 1.5);
        return store.waitUntilWritten (writeWaitMs);
    });
    ASSERT_GT (other, 0);
    char signal = 0;
    ASSERT_EQ (read (opened[0], &signal, 1), 1);

    {
        SettingsFile store (file);
        writeFavourite (store, "bass_round.xml", false);
        ASSERT_TRUE (store.waitUntilWritten (writeWaitMs));
    }
    ASSERT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("0"));

    ASSERT_EQ (write (go[1], "x", 1), 1);
    EXPECT_TRUE (endedWell (other));
    for (auto* pair : { opened, go })
    {
        close (pair[0]);
        close (pair[1]);
    }

    EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("0")) << "the star came back";
    EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.5"));
}

// The lock file is opened without following a link: a link in its place (dangling, or
// to a file of someone else's) is neither followed nor created at its target. With no
// lock to be had, nothing is written; the change waits in memory, and the next save
// after the link is gone writes it.
TEST_F (SettingsStore, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    const auto vestrelFolder = folder.getChildFile ("Vestrel");
    const auto elsewhere = folder.getChildFile ("elsewhere");
    const auto lock = saveLockFile (file);

    struct Case
    {
        const char* name;
        bool targetExists;
    };
    const Case cases[] = { { "dangling", false }, { "to a file", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (folder.deleteRecursively() && vestrelFolder.createDirectory() && elsewhere.createDirectory());
        const auto target = elsewhere.getChildFile ("target");
        if (c.targetExists)
        {
            ASSERT_TRUE (target.replaceWithText ("someone else's"));
        }
        ASSERT_TRUE (makeLink (lock, target.getFullPathName()));

        CapturedLog log;
        {
            SettingsFile store (file);
            writeFavourite (store, "bass_round.xml", true);
            EXPECT_TRUE (readFavourite (store, "bass_round.xml"));
            EXPECT_FALSE (store.waitUntilWritten (writeWaitMs));
            writeDisplayScale (store, 1.25);
            EXPECT_FALSE (store.waitUntilWritten (writeWaitMs));

            EXPECT_EQ (kindOf (lock), "link");
            EXPECT_EQ (target.existsAsFile(), c.targetExists) << "created at the link's target";
            if (c.targetExists)
            {
                EXPECT_EQ (target.loadFileAsString(), "someone else's");
            }
            EXPECT_FALSE (file.exists()) << "written without the lock";
            ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
            EXPECT_TRUE (log.lines[0].startsWith ("settings file: ")) << log.lines[0];

            ASSERT_TRUE (lock.deleteFile());
            writeFavourite (store, "pad_glass.xml", true);
            ASSERT_TRUE (store.waitUntilWritten (writeWaitMs));
        }

        EXPECT_EQ (valueOnDisk ("fav_bass_round.xml"), juce::String ("1"));
        EXPECT_EQ (valueOnDisk ("fav_pad_glass.xml"), juce::String ("1"));
        EXPECT_EQ (valueOnDisk ("displayScale"), juce::String ("1.25"));
        EXPECT_EQ (kindOf (lock), "file");
    }
}
