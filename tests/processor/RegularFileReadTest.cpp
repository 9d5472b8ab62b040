/*
 * Tests `readRegularTextFile`, which returns an outcome and the file's text. The cases cover the
 * size limit, symlinks, special files, missing paths, and text encodings. Each test gets a fixture
 * folder in the temp directory that is deleted afterwards.
 */
#include <gtest/gtest.h>

#include "processor/RegularFileRead.h"
#include "support/OddFiles.h"

using namespace vestrel;
using namespace vestrel::testing;

namespace
{
// The random UUID in the folder name keeps concurrent test runs from sharing files. The destructor
// removes everything a test created there.
struct RegularFileRead : public ::testing::Test
{
    RegularFileRead() { folder.createDirectory(); }
    ~RegularFileRead() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-file-read-" + juce::Uuid().toString());
};
} // namespace

TEST_F (RegularFileRead, ReadsOnlyRegularFilesUpToTheLimit)
{
    const auto at = [&] (const char* name) { return folder.getChildFile (name); };

    ASSERT_TRUE (at ("ten.xml").replaceWithText ("0123456789"));
    ASSERT_TRUE (at ("eleven.xml").replaceWithText ("0123456789A"));
    // `link.xml` points at `ten.xml` by absolute path. `dangling.xml` points at `gone.xml`, which
    // is never created, so following that link finds nothing.
    ASSERT_TRUE (makeLink (at ("link.xml"), at ("ten.xml").getFullPathName()));
    ASSERT_TRUE (makeLink (at ("zero.xml"), "/dev/zero"));
    ASSERT_TRUE (makeLink (at ("dangling.xml"), at ("gone.xml").getFullPathName()));
    ASSERT_TRUE (makeFifo (at ("fifo.xml")));
    ASSERT_TRUE (at ("folder.xml").createDirectory());

    struct Case
    {
        juce::File file;
        FileReadOutcome outcome;
        const char* text;
    };

    // With a limit of 10, a 10-byte file is read whole and an 11-byte file is `tooLarge`. Every
    // outcome other than `read` is expected to carry empty text.
    const Case cases[] = {
        { at ("ten.xml"), FileReadOutcome::read, "0123456789" },       // exactly the limit
        { at ("eleven.xml"), FileReadOutcome::tooLarge, "" },          // one byte more
        { at ("link.xml"), FileReadOutcome::read, "0123456789" },      // a link to a regular file is followed
        { at ("zero.xml"), FileReadOutcome::notRegularFile, "" },      // endless, and reports a size of 0
        { at ("fifo.xml"), FileReadOutcome::notRegularFile, "" },      // refused without waiting for a writer
        { at ("folder.xml"), FileReadOutcome::notRegularFile, "" },
        { at ("gone.xml"), FileReadOutcome::missing, "" },
        { at ("dangling.xml"), FileReadOutcome::missing, "" },
        { juce::File(), FileReadOutcome::missing, "" },
        { juce::File ("/dev/zero"), FileReadOutcome::notRegularFile, "" },
    };

    for (const auto& c : cases)
    {
        // The trace names the path, so a failing expectation shows which case it came from.
        SCOPED_TRACE (c.file.getFullPathName().toStdString());
        // The FIFO and `/dev/zero` cases could block or read without end if they were not refused
        // early. The watchdog gives each case a ten-second window.
        const Watchdog watchdog ("reading a file", std::chrono::seconds (10));
        const auto read = readRegularTextFile (c.file, 10);
        EXPECT_EQ (read.outcome, c.outcome) << describeFileReadOutcome (read.outcome);
        EXPECT_EQ (read.text, c.text);
    }
}

// These cases rely on Linux procfs files, whose stat size does not match their readable content.
TEST_F (RegularFileRead, TheReportedSizeIsNotTrusted)
{
    // The kernel reports a size of 0 for this regular file, which holds text all the same.
    const auto status = readRegularTextFile (juce::File ("/proc/self/status"), 1 << 20);
    EXPECT_EQ (status.outcome, FileReadOutcome::read);
    EXPECT_TRUE (status.text.contains ("Name:"));

    // Larger than a small limit, whatever its reported size says.
    EXPECT_EQ (readRegularTextFile (juce::File ("/proc/self/status"), 16).outcome, FileReadOutcome::tooLarge);

    // A regular file whose first read fails (nothing is mapped at address 0) is a failure, not an empty text.
    EXPECT_EQ (readRegularTextFile (juce::File ("/proc/self/mem"), 16).outcome, FileReadOutcome::failed);
}

TEST_F (RegularFileRead, TextDecodesAsTheFrameworksFileReaderDoes)
{
    // The expected text holds multi-byte UTF-8 sequences, so a wrong decoding would change it.
    const auto text = juce::String (juce::CharPointer_UTF8 ("<PARAMS displayName=\"Caf\xc3\xa9 \xe2\x86\x92\"/>"));
    const auto utf8 = folder.getChildFile ("utf8.xml");
    const auto utf8WithMark = folder.getChildFile ("utf8-bom.xml");
    const auto utf16 = folder.getChildFile ("utf16.xml");

    // The flags are `asUnicode` and `writeUnicodeHeaderBytes`. They produce plain UTF-8, UTF-8
    // with a byte-order mark, and UTF-16 with a byte-order mark.
    ASSERT_TRUE (utf8.replaceWithText (text, false, false));
    ASSERT_TRUE (utf8WithMark.replaceWithText (text, false, true));
    ASSERT_TRUE (utf16.replaceWithText (text, true, true));

    for (const auto& file : { utf8, utf8WithMark, utf16 })
    {
        SCOPED_TRACE (file.getFileName());
        // No limit is passed here, so the function's default applies.
        const auto read = readRegularTextFile (file);
        EXPECT_EQ (read.outcome, FileReadOutcome::read);
        EXPECT_EQ (read.text, text);
        // Matching `loadFileAsString` ties the result to the framework's own decoding of each
        // encoding.
        EXPECT_EQ (read.text, file.loadFileAsString());
    }
}
