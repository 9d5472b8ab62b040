#include "processor/VerifiedFileWrite.h"

namespace vestrel
{
namespace
{
// Files this small are written through one buffer, in one final write.
constexpr size_t writeBufferBytes = 16384;

// A link to a link is followed this far, as far as the system itself would.
constexpr int mostLinksFollowed = 40;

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
} // namespace

juce::String replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");

    const auto destination = followLinks (target);
    const juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), writeBufferBytes);

        if (! out.openedOk())
            return "no file could be made in " + destination.getParentDirectory().getFullPathName();

        const auto written = out.write (bytes.getData(), bytes.getDataSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return "the disk refused it" + (out.getStatus().failed() ? " (" + out.getStatus().getErrorMessage() + ")" : juce::String());
    }

    if (! holdsExactly (temporary.getFile(), bytes.getMemoryBlock()))
        return "the disk did not take all of it (it may be full)";

    if (! temporary.overwriteTargetFileWithTemporary())
        return "the file already there could not be replaced";

    return {};
}
} // namespace vestrel
