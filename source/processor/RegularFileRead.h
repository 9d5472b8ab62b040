#pragma once

#include "processor/XmlNesting.h"

#include <juce_core/juce_core.h>

namespace vestrel
{
// The most bytes read from a file that comes from outside (a user preset, the
// settings file). The checked parser refuses more than `maximumXmlTextBytes` of
// UTF-8 anyway; UTF-16 text of the same length may take a few times as many bytes.
constexpr juce::int64 maximumXmlFileBytes = 4 * static_cast<juce::int64> (maximumXmlTextBytes);

enum class FileReadOutcome
{
    read,           // the whole file was read
    missing,        // nothing at that path (a dangling link included)
    notRegularFile, // a folder, a FIFO, a device, a socket, or a link to one
    tooLarge,       // more bytes than allowed
    failed          // there, but not readable (permissions, an I/O error)
};

struct FileRead
{
    FileReadOutcome outcome = FileReadOutcome::failed;
    juce::MemoryBlock bytes; // the file's bytes; empty unless the file was read
};

struct TextFileRead
{
    FileReadOutcome outcome = FileReadOutcome::failed;
    // The file's text, decoded as juce::File::loadFileAsString does (UTF-8 with or
    // without a byte-order mark, UTF-16 with one); empty unless the file was read.
    juce::String text;
};

// Reads a whole file, but only a regular file (a link to one is followed) and only
// when it holds at most `maximumBytes`, with the same care as readRegularTextFile.
FileRead readRegularFile (const juce::File& file, juce::int64 maximumBytes);

// Reads a whole file as text, but only a regular file (a link to one is followed)
// and only when it holds at most `maximumBytes`. The size the file system reports is
// not trusted: the bytes are counted as they arrive, so a link to an endless device
// is refused without filling memory. Opening never waits: a FIFO is refused at once
// instead of blocking until someone writes to it.
TextFileRead readRegularTextFile (const juce::File& file, juce::int64 maximumBytes = maximumXmlFileBytes);

// A few words on why a read gave nothing, for a log line or an error message.
juce::String describeFileReadOutcome (FileReadOutcome outcome);
} // namespace vestrel
