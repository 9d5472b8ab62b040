/*
 * Reads a whole file into memory, but only a regular file within a byte limit, and otherwise
 * reports which of the outcomes stopped it. On Linux, BSD and macOS it opens a non-blocking
 * descriptor, checks the opened file's type with fstat, then reads in chunks while counting bytes.
 * Other platforms check the path and read through a stream. readRegularTextFile decodes what
 * readRegularFile returns, and describeFileReadOutcome turns any outcome into words.
 */
#include "processor/RegularFileRead.h"

#include <limits>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vestrel
{
namespace
{
// Bytes asked of the file system at a time.
constexpr juce::int64 readChunkBytes = 65536;

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
FileRead readThroughDescriptor (const juce::File& file, juce::int64 maximumBytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly forever.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    // open follows links, so a dangling link gives ENOENT and counts as missing, while any other
    // error, such as EACCES, counts as failed.
    if (fd < 0)
        return { errno == ENOENT || errno == ENOTDIR ? FileReadOutcome::missing : FileReadOutcome::failed, {} };

    // Closes the descriptor on every return below, including the early ones.
    const juce::ScopeGuard closeFile { [fd] { ::close (fd); } };

    // Asked of what is open, so the answer is about the very file that will be read.
    struct stat status {};
    if (::fstat (fd, &status) != 0)
        return { FileReadOutcome::failed, {} };

    if (! S_ISREG (status.st_mode))
        return { FileReadOutcome::notRegularFile, {} };

    // A regular file: reads may wait for the disk as usual.
    if (const auto flags = ::fcntl (fd, F_GETFL); flags != -1)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    juce::MemoryBlock bytes;
    juce::int64 total = 0;

    for (;;)
    {
        // One byte past the limit tells a file that is too large from one that fits exactly.
        const auto wanted = juce::jmin (readChunkBytes, maximumBytes + 1 - total);
        // With a limit of 100000 and 65536 bytes already read, wanted is 34465 and the buffer
        // grows to 100001 bytes.
        bytes.ensureSize (static_cast<size_t> (total + wanted));
        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, static_cast<size_t> (wanted));

        if (got < 0)
        {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR)
                continue;

            return { FileReadOutcome::failed, {} };
        }

        // End of file: every byte the file holds has been read.
        if (got == 0)
            break;

        total += got;

        if (total > maximumBytes)
            return { FileReadOutcome::tooLarge, {} };
    }

    // Drops the unused room that ensureSize left past the bytes actually read.
    bytes.setSize (static_cast<size_t> (total));
    return { FileReadOutcome::read, std::move (bytes) };
}
#else
FileRead readThroughStream (const juce::File& file, juce::int64 maximumBytes)
{
    if (! file.exists())
        return { FileReadOutcome::missing, {} };

    if (! file.existsAsFile())
        return { FileReadOutcome::notRegularFile, {} };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return { FileReadOutcome::failed, {} };

    juce::MemoryBlock bytes;

    // Asking for one byte past the limit lets an over-long file show itself as more than
    // maximumBytes.
    if (in.readIntoMemoryBlock (bytes, maximumBytes + 1) > static_cast<size_t> (maximumBytes))
        return { FileReadOutcome::tooLarge, {} };

    return { FileReadOutcome::read, std::move (bytes) };
}
#endif
} // namespace

FileRead readRegularFile (const juce::File& file, juce::int64 maximumBytes)
{
    // An empty path is treated as missing instead of being opened.
    if (file.getFullPathName().isEmpty())
        return { FileReadOutcome::missing, {} };

    // Clamped so that maximumBytes + 1 still fits an int. A negative limit becomes 0, and then any
    // file holding a byte is tooLarge.
    maximumBytes = juce::jlimit (static_cast<juce::int64> (0), static_cast<juce::int64> (std::numeric_limits<int>::max() - 1),
                                 maximumBytes);

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    return readThroughDescriptor (file, maximumBytes);
#else
    return readThroughStream (file, maximumBytes);
#endif
}

TextFileRead readRegularTextFile (const juce::File& file, juce::int64 maximumBytes)
{
    const auto read = readRegularFile (file, maximumBytes);

    if (read.outcome != FileReadOutcome::read)
        return { read.outcome, {} };

    return { FileReadOutcome::read,
             juce::String::createStringFromData (read.bytes.getData(), static_cast<int> (read.bytes.getSize())) };
}

juce::String describeFileReadOutcome (FileReadOutcome outcome)
{
    switch (outcome)
    {
        case FileReadOutcome::read:           return "read";
        case FileReadOutcome::missing:        return "no such file";
        case FileReadOutcome::notRegularFile: return "not a regular file";
        case FileReadOutcome::tooLarge:       return "too large";
        case FileReadOutcome::failed:         return "could not be read";
    }

    // Reached only for a value outside the enum, which no case above matches.
    return "could not be read";
}
} // namespace vestrel
