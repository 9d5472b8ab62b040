#include <gtest/gtest.h>

#include "processor/VerifiedFileWrite.h"
#include "support/OddFiles.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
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
                                       { return call.startsWith ("rename .Pad_temp") && call.endsWith (" to " + file.getFullPathName()); });
    ASSERT_TRUE (renamed != fileCalls.end()) << joined;

    // The temporary file's bytes reach the disk before it takes the name, and the
    // folder, which holds the name, after.
    const auto fileSynced = std::find_if (fileCalls.begin(), renamed,
                                          [] (const juce::String& call) { return call.contains ("/.Pad_temp"); });
    EXPECT_TRUE (fileSynced != renamed) << joined;
    EXPECT_TRUE (std::find (renamed, fileCalls.end(), "sync " + folder.getFullPathName()) != fileCalls.end()) << joined;
}

TEST_F (VerifiedFileWrite, LeftoversOfKilledWritesGoOnTheNextWriteAndNothingElseDoes)
{
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    constexpr int anHour = 3600;

    // What a process killed mid-write leaves: hidden temporaries of any preset name.
    const char* leftovers[] = { ".Pad_temp1a2b3c4d.xml", ".Other Pad_tempffffffff.xml", ".x_temp0.xml" };

    // Everything else stays: a temporary so fresh that a write elsewhere may still
    // own it, names that only look alike, a folder, and a link.
    const char* kept[] = {
        ".Fresh_temp12ab.xml",       // written a moment ago
        ".notes.xml",                // hidden, but not a temporary
        "Pad_temp1a.xml",            // not hidden
        ".Pad_tempxyz.xml",          // not hex
        ".Pad_temp1A.xml",           // not the lower-case hex the writer uses
        ".Pad_temp123456789.xml",    // more than 32 bits
        ".Pad_temp.xml",             // no digits
        ".Pad_temp1a.txt",           // another extension
        ".Pad_temp1a.xml.bak",
        "Other Pad.xml",
    };

    for (const auto* name : leftovers)
        ASSERT_TRUE (at (name).replaceWithText (juce::String::repeatedString ("<", 1000)) && age (at (name), anHour)) << name;

    for (const auto* name : kept)
        ASSERT_TRUE (at (name).replaceWithText ("keep") && age (at (name), juce::String (name).startsWith (".Fresh") ? 0 : anHour))
            << name;

    ASSERT_TRUE (at (".Folder_temp1a.xml").createDirectory() && age (at (".Folder_temp1a.xml"), anHour));
    ASSERT_TRUE (vestrel::testing::makeLink (at (".Link_temp1a.xml"), at ("Other Pad.xml").getFullPathName())
                 && age (at (".Link_temp1a.xml"), anHour));

    ASSERT_EQ (replaceFileWithText (at ("Pad.xml"), "<PARAMS/>"), juce::String());

    juce::StringArray expected (kept, static_cast<int> (std::size (kept)));
    expected.addArray ({ ".Folder_temp1a.xml", ".Link_temp1a.xml", "Pad.xml" });
    expected.sort (false);
    EXPECT_EQ (vestrel::testing::namesIn (folder).joinIntoString (" | "), expected.joinIntoString (" | "));

    for (const auto* name : kept)
        EXPECT_EQ (at (name).loadFileAsString(), "keep") << name;
}
