#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Files that are not what a reader expects, for the tests of the paths that read
// presets and the settings file, and a guard for the calls that used to hang on them.
namespace vestrel::testing
{
// Ends the test program with a message when a step takes far longer than it ever
// should. A read that blocks for ever (a FIFO opened for reading waits for a writer)
// or runs without end (a link to an endless device fills the memory) then fails its
// test, as a crash under the test runner does, instead of hanging the whole run.
class Watchdog
{
public:
    Watchdog (const char* what, std::chrono::seconds allowed)
        : guard ([this, what, allowed]
                 {
                     std::unique_lock<std::mutex> lock (mutex);

                     if (! finished.wait_for (lock, allowed, [this] { return done; }))
                     {
                         std::fprintf (stderr, "still not done after %d s: %s\n", static_cast<int> (allowed.count()), what);
                         std::abort();
                     }
                 })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_all();
        guard.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread guard;
};

// A FIFO at `path`; true when made.
inline bool makeFifo (const juce::File& path)
{
    return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
}

// A Unix-domain socket's node at `path`, as a program listening there leaves it;
// true when made. The path must fit a socket address (about a hundred bytes).
inline bool makeSocket (const juce::File& path)
{
    const auto name = path.getFullPathName().toStdString();
    sockaddr_un address {};

    if (name.size() >= sizeof (address.sun_path))
        return false;

    address.sun_family = AF_UNIX;
    name.copy (address.sun_path, name.size());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

    if (fd < 0)
        return false;

    const auto bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}

// Only root may make a device node.
inline bool runsAsRoot() { return ::geteuid() == 0; }

// A character device at `path`, the same device as /dev/null (writes go nowhere);
// true when made, which takes root.
inline bool makeNullDevice (const juce::File& path)
{
    return ::mknod (path.getFullPathName().toRawUTF8(), S_IFCHR | 0666, ::makedev (1, 3)) == 0;
}

// A symbolic link at `path` pointing at `target`; true when made.
inline bool makeLink (const juce::File& path, const juce::String& target)
{
    return ::symlink (target.toRawUTF8(), path.getFullPathName().toRawUTF8()) == 0;
}

// What is at a path now, without following a link: to tell that a FIFO or a link is
// still what it was after someone might have written over it.
inline juce::String kindOf (const juce::File& path)
{
    struct stat status {};

    if (::lstat (path.getFullPathName().toRawUTF8(), &status) != 0)
        return "nothing";

    if (S_ISLNK (status.st_mode))
        return "link";

    if (S_ISFIFO (status.st_mode))
        return "fifo";

    if (S_ISDIR (status.st_mode))
        return "folder";

    if (S_ISSOCK (status.st_mode))
        return "socket";

    if (S_ISCHR (status.st_mode) || S_ISBLK (status.st_mode))
        return "device";

    return S_ISREG (status.st_mode) ? "file" : "other";
}

// The text of an element nested `depth` levels deep inside `root`.
inline juce::String deeplyNested (const juce::String& root, int depth)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (depth) * 8 + 64);
    text << "<" << root << ">";

    for (int i = 0; i < depth; ++i)
        text << "<a>";

    for (int i = 0; i < depth; ++i)
        text << "</a>";

    text << "</" << root << ">";
    return text;
}
// The names of the files and folders in a folder, hidden ones too, sorted.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}
} // namespace vestrel::testing
