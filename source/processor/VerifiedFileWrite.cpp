#include "processor/VerifiedFileWrite.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vestrel
{
namespace
{
// Files this small are written through one buffer, in one final write.
constexpr size_t writeBufferBytes = 16384;

// A link to a link is followed this far, as far as the system itself would.
constexpr int mostLinksFollowed = 40;

// The random part of a temporary file's name: a 32-bit number in hex.
constexpr int mostHexDigits = 8;

// The file a link leads to, through any number of links; the file itself when it
// is not a link.
juce::File followLinks (juce::File file)
{
    for (int i = 0; i < mostLinksFollowed && file.isSymbolicLink(); ++i)
        file = file.getLinkedTarget();

    return file;
}

// Whether `file` holds exactly `bytes`.
bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file.getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;

    juce::MemoryBlock onDisk;
    return file.loadFileAsData (onDisk) && onDisk == bytes;
}

// A temporary file of a write that ended before it could rename it is left alone for
// this long, in case the write is still under way in another process.
constexpr juce::int64 leftoverTemporaryAgeMilliseconds = 60 * 1000;

// Whether a file name is one that a write to `target` in the same folder would give
// its temporary file: a dot, a file name without extension, "_temp", one to eight
// lower-case hex digits, and the target's extension.
bool isLeftoverTemporaryName (const juce::String& fileName, const juce::File& target)
{
    const auto extension = target.getFileExtension();

    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (extension))
        return false;

    const auto stem = fileName.dropLastCharacters (extension.length());
    const juce::String temporaryMarker { "_temp" };
    const auto marker = stem.lastIndexOf (temporaryMarker);

    if (marker < 1)
        return false;

    const auto digits = stem.substring (marker + temporaryMarker.length());
    return digits.isNotEmpty() && digits.length() <= mostHexDigits && digits.containsOnly ("0123456789abcdef");
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
// Leftovers of earlier writes into this folder: regular files (never a link) of the
// temporary naming pattern, untouched for long enough that no write owns them now.
void removeLeftoverTemporaries (const juce::File& destination)
{
    const auto folder = destination.getParentDirectory();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! isLeftoverTemporaryName (file.getFileName(), destination))
            continue;

        struct stat status {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
            continue;

        if (now - static_cast<juce::int64> (status.st_mtime) * 1000 > leftoverTemporaryAgeMilliseconds)
            file.deleteFile();
    }
}

// The mode bits of a file there now, to give its replacement.
bool permissionsOf (const juce::File& file, mode_t& mode)
{
    struct stat status {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return false;

    mode = status.st_mode & 07777;
    return true;
}

// A rename is only durable once the folder holding it is: until then a power cut may
// bring back the old file. Some file systems can't sync a folder; the file itself is
// on the disk already, so that is no reason to call the write failed.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    ::fsync (fd);
    ::close (fd);
}
#endif
} // namespace

juce::String replaceFileWithData (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto destination = followLinks (target);

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    removeLeftoverTemporaries (destination);

    // A file the user made private, or read-only, stays so once replaced.
    mode_t keptMode {};
    const auto keepsMode = permissionsOf (destination, keptMode);
#endif

    const juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);

        if (! out.openedOk())
            return "no file could be made in " + destination.getParentDirectory().getFullPathName();

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // Set before a byte is written, so a private file's text is never open to
        // others; the owner keeps reading and writing until it has been checked.
        if (keepsMode)
            ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), keptMode | S_IRUSR | S_IWUSR);
#endif

        const auto written = out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return "the disk refused it" + (out.getStatus().failed() ? " (" + out.getStatus().getErrorMessage() + ")" : juce::String());
    }

    if (! holdsExactly (temporary.getFile(), bytes))
        return "the disk did not take all of it (it may be full)";

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (keepsMode)
        ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), keptMode);
#endif

    if (! temporary.overwriteTargetFileWithTemporary())
        return "the file already there could not be replaced";

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    syncFolder (destination.getParentDirectory());
#endif

    return {};
}

juce::String replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");
    return replaceFileWithData (target, bytes.getMemoryBlock());
}
} // namespace vestrel
