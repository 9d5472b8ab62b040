#pragma once

#include <juce_core/juce_core.h>

namespace vestrel
{
// Replaces `target` with `bytes` through a hidden temporary file beside it
// (".<name>_temp<hex><extension>"), so a failed write never leaves half a file behind.
// What reached the disk is read back and compared before it replaces anything:
// JUCE's output stream drops the result of its last buffered write, which for a
// small file is all of it, so a full disk or a size limit would otherwise go unseen.
// A target that is a symbolic link stays one: the file it leads to is replaced.
//
// The replacement keeps the permission bits of the file it replaces, and once the
// file is renamed into place the folder is synced too, so that after a power cut the
// folder holds the new file rather than the old one or neither. Temporary files of
// this same naming pattern and extension that an earlier write left behind (a process
// killed mid-write) are removed from the folder first, once they are old enough that
// no write still under way can own them; no other file is touched.
//
// Empty when the bytes are on disk under the target's name; otherwise a few words on
// why they are not, and the file that was there is untouched.
juce::String replaceFileWithData (const juce::File& target, const juce::MemoryBlock& bytes);

// The same for `text`, written as UTF-8 with CR LF line ends.
juce::String replaceFileWithText (const juce::File& target, const juce::String& text);
} // namespace vestrel
