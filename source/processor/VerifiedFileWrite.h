#pragma once

#include <juce_core/juce_core.h>

namespace vestrel
{
// Replaces `target` with `text` (UTF-8, CR LF line ends) through a hidden temporary
// file beside it, so a failed write never leaves half a file behind. What reached the
// disk is read back and compared before it replaces anything: JUCE's output stream
// drops the result of its last buffered write, which for a small file is all of it,
// so a full disk or a size limit would otherwise go unseen. A target that is a
// symbolic link stays one: the file it leads to is replaced.
//
// Empty when the text is on disk under the target's name; otherwise a few words on
// why it is not, and the file that was there is untouched.
juce::String replaceFileWithText (const juce::File& target, const juce::String& text);
} // namespace vestrel
