#pragma once

#include <juce_core/juce_core.h>

namespace vestrel
{
// Replaces `target` with `bytes` through a hidden temporary file beside it
// (".<name>.vestrel-tmp-<8 hex digits><extension>", a name no other program makes),
// so a failed write never leaves half a file behind. What reached the disk is read
// back and compared before it replaces anything: a full disk or a size limit would
// otherwise go unseen.
//
// Only a file is ever replaced. A target that is there but is no regular file (a
// folder, a FIFO, a socket, a device, or a link to one) is refused and left as it
// is, before a byte is written and again just before the rename. A target that is
// a symbolic link stays one: the file it leads to is replaced.
//
// The replacement keeps the permission bits of the file it replaces, and once the
// file is renamed into place the folder is synced too, so that after a power cut the
// folder holds the new file rather than the old one or neither. This writer's own
// temporary files that an earlier write left behind (a process killed mid-write) are
// removed from the folder first, once they are old enough that no write still under
// way can own them; nothing else is touched, and a folder reached through a symbolic
// link (a linked target, or a link on the folder's path) is not swept at all, since
// it is somebody else's place.
//
// Empty when the bytes are on disk under the target's name; otherwise a few words on
// why they are not, and what was there is untouched.
juce::String replaceFileWithData (const juce::File& target, const juce::MemoryBlock& bytes);

// The same for `text`, written as UTF-8 with CR LF line ends.
juce::String replaceFileWithText (const juce::File& target, const juce::String& text);

// The file a write to `target` replaces: the file a link leads to, through any
// number of links; `target` itself when it is no link.
juce::File fileReplacedBy (const juce::File& target);

// Empty when a write may replace `target`: nothing is there (a dangling link
// included) or a regular file, or a link to one. Otherwise what is there instead,
// in a few words ("it is a folder, not a regular file"), so a caller can refuse
// before doing any work.
juce::String whyNotReplaceable (const juce::File& target);
} // namespace vestrel
