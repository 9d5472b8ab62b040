#include <gtest/gtest.h>

#include "processor/VerifiedFileWrite.h"
#include "support/OddFiles.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <vector>

using namespace vestrel;

// The order in which this program renames files and syncs them, recorded while a test
// asks for it: what a power cut would find depends on it. The calls go on to the C
// library's own functions.
namespace
{
std::atomic<bool> recordingFileCalls { false };
std::mutex fileCallsLock;
std::vector<juce::String> fileCalls;

// Run, while a test sets it, whenever a file is synced: a write's bytes are then on
// their way to the disk, its rename not yet done.
std::function<void (const juce::String& path)> onSync;

juce::String pathOfDescriptor (int fd)
{
    char path[4096] {};
    const auto length = ::readlink (("/proc/self/fd/" + juce::String (fd)).toRawUTF8(), path, sizeof (path) - 1);
    return length > 0 ? juce::String::fromUTF8 (path, static_cast<int> (length)) : juce::String();
}

void record (const juce::String& call)
{
    if (! recordingFileCalls.load())
        return;

    const std::lock_guard<std::mutex> lock (fileCallsLock);
    fileCalls.push_back (call);
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" int fsync (int fd)
{
    record ("sync " + pathOfDescriptor (fd));

    if (onSync)
        onSync (pathOfDescriptor (fd));

    static const auto real = next<int (*) (int)> ("fsync");
    return real (fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    record ("rename " + juce::File (juce::String::fromUTF8 (from)).getFileName() + " to " + juce::String::fromUTF8 (to));
    static const auto real = next<int (*) (const char*, const char*)> ("rename");
    return real (from, to);
}

namespace
{
struct VerifiedFileWrite : public ::testing::Test
{
    VerifiedFileWrite() { folder.createDirectory(); }
    ~VerifiedFileWrite() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-verified-write-" + juce::Uuid().toString());
};

mode_t modeOf (const juce::File& file)
{
    struct stat status {};
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets a file's (or a link's own) modification time `seconds` into the past.
bool age (const juce::File& file, int seconds)
{
    const timespec then { ::time (nullptr) - seconds, 0 };
    const timespec times[] = { then, then };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
} // namespace

TEST_F (VerifiedFileWrite, TheReplacedFileKeepsItsPermissionBits)
{
    const auto file = folder.getChildFile ("settings.xml");

    for (const mode_t mode : { mode_t (0600), mode_t (0640), mode_t (0444), mode_t (0755), mode_t (0644) })
    {
        SCOPED_TRACE (juce::String::toHexString (static_cast<int> (mode)).toStdString());
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        EXPECT_EQ (replaceFileWithText (file, "new"), juce::String());
        EXPECT_EQ (file.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (file), mode);

        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    }
}

TEST_F (VerifiedFileWrite, TheFolderIsSyncedAfterTheRenameSoAPowerCutKeepsTheNewFile)
{
    const auto file = folder.getChildFile ("Pad.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    {
        const std::lock_guard<std::mutex> lock (fileCallsLock);
        fileCalls.clear();
    }

    recordingFileCalls = true;
    const auto problem = replaceFileWithText (file, "new");
    recordingFileCalls = false;
    ASSERT_EQ (problem, juce::String());

    const std::lock_guard<std::mutex> lock (fileCallsLock);
    const auto joined = juce::StringArray (fileCalls.data(), static_cast<int> (fileCalls.size())).joinIntoString ("\n");
    const auto renamed = std::find_if (fileCalls.begin(), fileCalls.end(),
                                       [&] (const juce::String& call)
                                       { return call.startsWith ("rename .Pad.vestrel-tmp-") && call.endsWith (" to " + file.getFullPathName()); });
    ASSERT_TRUE (renamed != fileCalls.end()) << joined;

    // The temporary file's bytes reach the disk before it takes the name, and the
    // folder, which holds the name, after.
    const auto fileSynced = std::find_if (fileCalls.begin(), renamed,
                                          [] (const juce::String& call) { return call.contains ("/.Pad.vestrel-tmp-"); });
    EXPECT_TRUE (fileSynced != renamed) << joined;
    EXPECT_TRUE (std::find (renamed, fileCalls.end(), "sync " + folder.getFullPathName()) != fileCalls.end()) << joined;
}

TEST_F (VerifiedFileWrite, LeftoversOfItsOwnKilledWritesGoOnTheNextWriteAndNothingElseDoes)
{
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    constexpr int anHour = 3600;

    // What a write killed half-way leaves: its hidden temporaries, of any file name.
    const char* leftovers[] = { ".Pad.vestrel-tmp-1a2b3c4d.xml", ".Other Pad.vestrel-tmp-ffffffff.xml", ".x.vestrel-tmp-00000000.xml",
                                ".Vestrel.vestrel-tmp-0badf00d.settings" };

    // Everything else stays: a temporary so fresh that a write elsewhere may still
    // own it, the framework's generic temporary names that any program (or person)
    // makes, names that only look alike, a folder, and a link.
    const char* kept[] = {
        ".Fresh.vestrel-tmp-12ab34cd.xml",    // written a moment ago
        ".notes_temp7.xml",                   // the generic name: anybody's
        ".thesis_tempbeef.xml",
        ".Pad_temp1a2b3c4d.xml",
        ".other_tempa.settings",
        ".notes.xml",                         // hidden, but not a temporary
        "Pad.vestrel-tmp-1a2b3c4d.xml",       // not hidden
        ".Pad.vestrel-tmp-1a2b3c4.xml",       // seven digits
        ".Pad.vestrel-tmp-1a2b3c4d5.xml",     // nine
        ".Pad.vestrel-tmp-1A2B3C4D.xml",      // not the lower-case hex the writer uses
        ".Pad.vestrel-tmp-1a2b3c4g.xml",      // not hex
        ".Pad.vestrel-tmp-1a2b3c4d.txt",      // another extension
        ".Pad.vestrel-tmp-1a2b3c4d.xml.bak",
        ".Pad-vestrel-tmp-1a2b3c4d.xml",      // not the marker
        "Other Pad.xml",
    };

    for (const auto* name : leftovers)
        ASSERT_TRUE (at (name).replaceWithText (juce::String::repeatedString ("<", 1000)) && age (at (name), anHour)) << name;

    for (const auto* name : kept)
        ASSERT_TRUE (at (name).replaceWithText ("keep") && age (at (name), juce::String (name).startsWith (".Fresh") ? 0 : anHour))
            << name;

    ASSERT_TRUE (at (".Folder.vestrel-tmp-1a2b3c4d.xml").createDirectory() && age (at (".Folder.vestrel-tmp-1a2b3c4d.xml"), anHour));
    ASSERT_TRUE (vestrel::testing::makeLink (at (".Link.vestrel-tmp-1a2b3c4d.xml"), at ("Other Pad.xml").getFullPathName())
                 && age (at (".Link.vestrel-tmp-1a2b3c4d.xml"), anHour));

    // A preset saved, and a settings file beside it.
    ASSERT_EQ (replaceFileWithText (at ("Pad.xml"), "<PARAMS/>"), juce::String());
    ASSERT_EQ (replaceFileWithText (at ("Vestrel.settings"), "<PROPERTIES/>"), juce::String());

    juce::StringArray expected (kept, static_cast<int> (std::size (kept)));
    expected.addArray ({ ".Folder.vestrel-tmp-1a2b3c4d.xml", ".Link.vestrel-tmp-1a2b3c4d.xml", "Pad.xml", "Vestrel.settings" });
    expected.sort (false);
    EXPECT_EQ (vestrel::testing::namesIn (folder).joinIntoString (" | "), expected.joinIntoString (" | "));

    for (const auto* name : kept)
        EXPECT_EQ (at (name).loadFileAsString(), "keep") << name;
}

TEST_F (VerifiedFileWrite, AFolderReachedThroughALinkIsNeverSwept)
{
    constexpr int anHour = 3600;

    // Somebody else's folder: the user's documents, say, with a draft's temporary
    // files of every kind, this writer's own-named ones too, all long untouched.
    const auto documents = folder.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    const char* theirs[] = { ".draft_temp1.xml", ".thesis_tempbeef.xml", ".draft.vestrel-tmp-1a2b3c4d.xml",
                             ".mix_temp1.wav", ".take.vestrel-tmp-1a2b3c4d.wav" };

    for (const auto* name : theirs)
        ASSERT_TRUE (documents.getChildFile (name).replaceWithText ("theirs") && age (documents.getChildFile (name), anHour)) << name;

    ASSERT_TRUE (documents.getChildFile ("draft.xml").replaceWithText ("<old/>"));
    const auto before = vestrel::testing::namesIn (documents);

    // A preset that is a link to a file in there, and the folder itself through a link.
    const auto presets = folder.getChildFile ("User");
    ASSERT_TRUE (presets.createDirectory());
    const auto linkedPreset = presets.getChildFile ("Good.xml");
    ASSERT_TRUE (vestrel::testing::makeLink (linkedPreset, documents.getChildFile ("draft.xml").getFullPathName()));
    const auto linkedFolder = folder.getChildFile ("Music");
    ASSERT_TRUE (vestrel::testing::makeLink (linkedFolder, documents.getFullPathName()));

    EXPECT_EQ (replaceFileWithText (linkedPreset, "<new/>"), juce::String());
    EXPECT_EQ (documents.getChildFile ("draft.xml").loadFileAsString(), "<new/>") << "written through the link";
    EXPECT_EQ (vestrel::testing::kindOf (linkedPreset), "link");

    EXPECT_EQ (replaceFileWithText (linkedFolder.getChildFile ("take.wav"), "RIFF"), juce::String());
    EXPECT_EQ (documents.getChildFile ("take.wav").loadFileAsString(), "RIFF");

    auto expected = before;
    expected.add ("take.wav");
    expected.sort (false);
    EXPECT_EQ (vestrel::testing::namesIn (documents).joinIntoString (" | "), expected.joinIntoString (" | "));

    for (const auto* name : theirs)
        EXPECT_EQ (documents.getChildFile (name).loadFileAsString(), "theirs") << name;
}

TEST_F (VerifiedFileWrite, WhatIsNoFileIsRefusedAndLeftAsItWas)
{
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    ASSERT_TRUE (at ("holds a file").createDirectory() && at ("holds a file").getChildFile ("inside.txt").replaceWithText ("x"));
    ASSERT_TRUE (at ("empty folder").createDirectory());
    ASSERT_TRUE (vestrel::testing::makeFifo (at ("fifo")));
    ASSERT_TRUE (vestrel::testing::makeSocket (at ("socket")));
    ASSERT_TRUE (vestrel::testing::makeLink (at ("link to a folder.wav"), at ("empty folder").getFullPathName()));
    ASSERT_TRUE (vestrel::testing::makeLink (at ("link to a fifo.xml"), at ("fifo").getFullPathName()));

    struct Case
    {
        const char* target;
        const char* kind;   // what is there, not following a link
        const char* leadsTo; // what a link leads to, if a link
    };
    std::vector<Case> cases = {
        { "empty folder", "folder", nullptr },  { "holds a file", "folder", nullptr },
        { "fifo", "fifo", nullptr },            { "socket", "socket", nullptr },
        { "link to a folder.wav", "link", "folder" }, { "link to a fifo.xml", "link", "fifo" },
    };

    // A device node, as the same device as /dev/null, only where the test may make one.
    if (vestrel::testing::runsAsRoot())
    {
        ASSERT_TRUE (vestrel::testing::makeNullDevice (at ("device")));
        ASSERT_TRUE (vestrel::testing::makeLink (at ("link to a device.xml"), at ("device").getFullPathName()));
        cases.push_back ({ "device", "device", nullptr });
        cases.push_back ({ "link to a device.xml", "link", "device" });
    }

    const auto namesBefore = vestrel::testing::namesIn (folder);
    const juce::MemoryBlock wav (1 << 20, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        const auto target = at (c.target);
        EXPECT_TRUE (whyNotReplaceable (target).contains ("not")) << whyNotReplaceable (target);

        const auto problem = replaceFileWithData (target, wav);
        EXPECT_TRUE (problem.contains (juce::String ("it is ") + (c.leadsTo != nullptr ? "a link to " : "")))
            << problem;
        EXPECT_TRUE (problem.contains ("regular file")) << problem;
        EXPECT_EQ (vestrel::testing::kindOf (target), c.kind);

        if (c.leadsTo != nullptr)
        {
            EXPECT_EQ (vestrel::testing::kindOf (fileReplacedBy (target)), c.leadsTo);
        }
    }

    EXPECT_EQ (vestrel::testing::namesIn (folder), namesBefore) << "nothing made, nothing left behind";
    EXPECT_EQ (vestrel::testing::namesIn (at ("empty folder")), juce::StringArray());
    EXPECT_EQ (at ("holds a file").getChildFile ("inside.txt").loadFileAsString(), "x");

    // What a write may replace: nothing yet, a file, a link to one, a dangling link.
    ASSERT_TRUE (at ("file.xml").replaceWithText ("old"));
    ASSERT_TRUE (vestrel::testing::makeLink (at ("link to a file.xml"), at ("file.xml").getFullPathName()));
    ASSERT_TRUE (vestrel::testing::makeLink (at ("dangling.xml"), at ("made by the write.xml").getFullPathName()));

    for (const auto* name : { "new.xml", "file.xml", "link to a file.xml", "dangling.xml" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (whyNotReplaceable (at (name)), juce::String());
        EXPECT_EQ (replaceFileWithText (at (name), name), juce::String());
        EXPECT_EQ (fileReplacedBy (at (name)).loadFileAsString(), name);
    }

    EXPECT_EQ (vestrel::testing::kindOf (at ("dangling.xml")), "link");
    EXPECT_EQ (at ("made by the write.xml").loadFileAsString(), "dangling.xml");
}

TEST_F (VerifiedFileWrite, WhatTakesTheFilesPlaceWhileItIsWrittenStays)
{
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("old take"));

    // Once the new bytes are on their way to the disk, the old file goes and a FIFO
    // takes its name: the rename would put the new file in its place.
    bool swapped = false;
    onSync = [&swapped, file] (const juce::String& path)
    {
        const juce::File synced (path);

        if (! swapped && synced.getParentDirectory() == file.getParentDirectory() && synced != file)
        {
            swapped = true;
            file.deleteFile();
            vestrel::testing::makeFifo (file);
        }
    };

    const auto problem = replaceFileWithText (file, "new take");
    onSync = nullptr;

    ASSERT_TRUE (swapped) << "the write's temporary file was synced";
    EXPECT_TRUE (problem.contains ("FIFO")) << problem;
    EXPECT_EQ (vestrel::testing::kindOf (file), "fifo");
    EXPECT_EQ (vestrel::testing::namesIn (folder), juce::StringArray ("take.wav")) << "no temporary file left behind";
}
