#include "processor/VerifiedFileWrite.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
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

// What sets this writer's temporary files apart from everyone else's: the generic
// ".<name>_temp<hex>" of the framework is made by every program built on it, and by
// people, so a file of that name may be anybody's.
const juce::String temporaryMarker { ".vestrel-tmp-" };

// The random part of a temporary file's name: a 32-bit number as eight lower-case
// hex digits.
constexpr int temporaryHexDigits = 8;

// Names tried for a temporary file before giving up, should one be taken.
constexpr int mostTemporaryNamesTried = 16;

// A temporary file of a write that ended before it could rename it is left alone for
// this long, in case the write is still under way in another process.
constexpr juce::int64 leftoverTemporaryAgeMilliseconds = 60 * 1000;

// The hidden temporary file a write to `destination` uses, with `random` in its name.
juce::File temporaryFileFor (const juce::File& destination, juce::uint32 random)
{
    return destination.getSiblingFile ("." + destination.getFileNameWithoutExtension() + temporaryMarker
                                       + juce::String::toHexString (random).paddedLeft ('0', temporaryHexDigits)
                                       + destination.getFileExtension());
}

// Whether a file name is one this writer gives a temporary file beside a file with
// `destination`'s extension: a dot, a name, the marker, eight lower-case hex digits
// and the extension.
bool isLeftoverTemporaryName (const juce::String& fileName, const juce::File& destination)
{
    const auto extension = destination.getFileExtension();

    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (extension))
        return false;

    const auto stem = fileName.dropLastCharacters (extension.length());
    const auto suffixLength = temporaryMarker.length() + temporaryHexDigits;

    if (stem.length() <= suffixLength)
        return false;

    const auto suffix = stem.getLastCharacters (suffixLength);
    return suffix.startsWith (temporaryMarker) && suffix.substring (temporaryMarker.length()).containsOnly ("0123456789abcdef");
}

// Whether `file` holds exactly `bytes`.
bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file.getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;

    juce::MemoryBlock onDisk;
    return file.loadFileAsData (onDisk) && onDisk == bytes;
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";

    if (S_ISFIFO (mode))
        return "a FIFO (a named pipe)";

    if (S_ISSOCK (mode))
        return "a socket";

    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";

    return "something other than a file";
}

// Whether a folder's path, as given, holds no symbolic link: the system's own
// resolution of it is the very same path.
bool isReachedWithoutLinks (const juce::File& folder)
{
    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return false;

    const auto same = juce::String::fromUTF8 (resolved) == folder.getFullPathName();
    ::free (resolved);
    return same;
}

// Leftovers of earlier writes into this folder: regular files (never a link) of this
// writer's temporary naming pattern, untouched for long enough that no write owns
// them now.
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
            ::unlink (file.getFullPathName().toRawUTF8());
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

// A new, empty temporary file beside `destination`, made by this call and by no one
// else: it is created exclusively, so a name already taken (or a link planted there)
// is never opened. One that will replace a file starts readable by its owner alone
// and takes that file's mode later, so a private file's text is never open to others.
juce::File createTemporaryFor (const juce::File& destination, bool replacesAFile)
{
    juce::Random random;

    for (int i = 0; i < mostTemporaryNamesTried; ++i)
    {
        const auto candidate = temporaryFileFor (destination, static_cast<juce::uint32> (random.nextInt()));
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               replacesAFile ? S_IRUSR | S_IWUSR : S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);

        if (fd >= 0)
        {
            ::close (fd);
            return candidate;
        }

        if (errno != EEXIST)
            break;
    }

    return {};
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

juce::File fileReplacedBy (const juce::File& target)
{
    auto file = target;

    for (int i = 0; i < mostLinksFollowed && file.isSymbolicLink(); ++i)
        file = file.getLinkedTarget();

    return file;
}

juce::String whyNotReplaceable (const juce::File& target)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    const auto path = target.getFullPathName().toRawUTF8();
    struct stat itself {};

    // Nothing there, or nothing this call may look at: the write finds out for itself.
    if (::lstat (path, &itself) != 0 || S_ISREG (itself.st_mode))
        return {};

    if (! S_ISLNK (itself.st_mode))
        return "it is " + describeKind (itself.st_mode) + ", not a regular file";

    // A dangling link is written through: the file it names is made.
    struct stat linked {};

    if (::stat (path, &linked) != 0 || S_ISREG (linked.st_mode))
        return {};

    return "it is a link to " + describeKind (linked.st_mode) + ", not to a regular file";
#else
    return fileReplacedBy (target).isDirectory() ? "it is a folder, not a regular file" : juce::String();
#endif
}

juce::String replaceFileWithData (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (const auto why = whyNotReplaceable (target); why.isNotEmpty())
        return why;

    const auto destination = fileReplacedBy (target);
    const auto folder = destination.getParentDirectory();

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (! target.isSymbolicLink() && isReachedWithoutLinks (folder))
        removeLeftoverTemporaries (destination);

    // A file the user made private, or read-only, stays so once replaced.
    mode_t keptMode {};
    const auto keepsMode = permissionsOf (destination, keptMode);
    const auto temporary = createTemporaryFor (destination, keepsMode);
#else
    auto temporary = temporaryFileFor (destination, static_cast<juce::uint32> (juce::Random().nextInt()));

    if (temporary.exists() || ! temporary.create())
        temporary = juce::File();
#endif

    if (temporary == juce::File())
        return "no file could be made in " + folder.getFullPathName();

    // Whatever happens from here, the temporary file goes unless it took the name.
    bool renamed = false;
    const juce::ScopeGuard removeTemporary { [&]
                                             {
                                                 if (! renamed)
                                                     temporary.deleteFile();
                                             } };

    {
        juce::FileOutputStream out (temporary, writeBufferBytes);

        if (! out.openedOk())
            return "no file could be made in " + folder.getFullPathName();

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        // The owner keeps reading and writing until it has been checked.
        if (keepsMode)
            ::chmod (temporary.getFullPathName().toRawUTF8(), keptMode | S_IRUSR | S_IWUSR);
#endif

        // The stream drops the result of its last buffered write, which for a small
        // file is all of it: the read-back below is what tells a full disk.
        const auto written = out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return "the disk refused it" + (out.getStatus().failed() ? " (" + out.getStatus().getErrorMessage() + ")" : juce::String());
    }

    if (! holdsExactly (temporary, bytes))
        return "the disk did not take all of it (it may be full)";

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (keepsMode)
        ::chmod (temporary.getFullPathName().toRawUTF8(), keptMode);

    // Looked at again just before the rename, which would put a file in place of
    // anything but a folder: what came there while the file was written stays too.
    struct stat there {};

    if (::lstat (destination.getFullPathName().toRawUTF8(), &there) == 0 && ! S_ISREG (there.st_mode))
        return "it became " + (S_ISLNK (there.st_mode) ? juce::String ("a link") : describeKind (there.st_mode))
               + " while the file was written, and was left as it is";

    if (::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return "the file already there could not be replaced (" + juce::String (std::strerror (errno)) + ")";

    renamed = true;
    syncFolder (folder);
#else
    if (! temporary.moveFileTo (destination))
        return "the file already there could not be replaced";

    renamed = true;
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
