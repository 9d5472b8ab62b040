#pragma once

#include <juce_core/juce_core.h>

// States and preset files grown to just under the readers' size limit with content the
// plug-in never writes, for the tests that what it saves after loading them loads again.
namespace vestrel::testing
{
// `text`, a state or preset whose root ends it, with `filler` put in before the root's
// end as many times as fit while the whole stays at most `totalBytes` of UTF-8.
inline juce::String filledUpTo (const juce::String& text, const juce::String& filler, size_t totalBytes)
{
    const auto head = text.upToLastOccurrenceOf ("</PARAMS>", false, false);
    const juce::String tail ("</PARAMS>");
    const auto room = totalBytes - head.getNumBytesAsUTF8() - tail.getNumBytesAsUTF8();
    return head + juce::String::repeatedString (filler, static_cast<int> (room / filler.getNumBytesAsUTF8())) + tail;
}

// `text` with one element the processor doesn't know put in before the root's end,
// padded so that the whole is exactly `totalBytes` of UTF-8. Its accented letters are
// written back by JUCE as character references, three times their size, so that the
// element grows whenever the text is written again.
inline juce::String withForeignElement (const juce::String& text, size_t totalBytes)
{
    const auto head = text.upToLastOccurrenceOf ("</PARAMS>", false, false) + "<EXTRA note=\""
                      + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 2000) + "\" pad=\"";
    const juce::String tail ("\"/></PARAMS>");
    const auto padding = totalBytes - head.getNumBytesAsUTF8() - tail.getNumBytesAsUTF8();
    return head + juce::String::repeatedString ("x", static_cast<int> (padding)) + tail;
}
} // namespace vestrel::testing
