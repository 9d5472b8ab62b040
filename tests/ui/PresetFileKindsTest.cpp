#include <gtest/gtest.h>

#include "support/OddFiles.h"
#include "ui/EditorTestSupport.h"

using namespace vestrel::ui;
using namespace vestrel::ui::testing;
using namespace vestrel::testing;

namespace
{
using PresetFileKinds = EditorFixture;
} // namespace

// Whatever a chosen path turns out to be, loading it neither waits nor reads more than
// a preset's worth: only a regular file is read, and the size the file system
// reports is not what stops the reading.
TEST_F (PresetFileKinds, OnlyRegularFilesLoadAndNothingElseBlocksOrFillsTheMemory)
{
    auto& e = openEditor();
    e.selectPresetIndex (7);
    changeFromHost ("filterCutoff", 4321.0f);
    const auto name = processor.getPresetName();
    const auto source = processor.getPresetSource();
    const auto sound = processor.copyStateXml()->toString();

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
    };

    const Case cases[] = {
        { "a link to an endless device", [] (const juce::File& f) { return makeLink (f, "/dev/zero"); } },
        { "a FIFO nobody writes to", [] (const juce::File& f) { return makeFifo (f); } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "a link to nothing", [&] (const juce::File& f) { return makeLink (f, temporary.folder.getChildFile ("gone").getFullPathName()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temporary.folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".xml");
        ASSERT_TRUE (c.make (file));

        {
            const Watchdog watchdog (c.name, std::chrono::seconds (10));
            e.loadUserPresetFile (file);
        }

        EXPECT_EQ (processor.getPresetName(), name);
        EXPECT_EQ (processor.getPresetSource(), source);
        EXPECT_TRUE (processor.isPresetDirty());
        EXPECT_EQ (processor.copyStateXml()->toString(), sound);
    }

    // A link to a regular preset file is followed and loads as the file would.
    const auto target = temporary.folder.getChildFile ("Warm Keys.xml");
    auto preset = processor.copyStateXml();
    preset->setAttribute ("displayName", "Warm Keys");
    ASSERT_TRUE (target.replaceWithText (preset->toString()));
    const auto link = temporary.folder.getChildFile ("favourite.xml");
    ASSERT_TRUE (makeLink (link, target.getFullPathName()));
    changeFromHost ("filterCutoff", 1234.0f);

    e.loadUserPresetFile (link);
    EXPECT_EQ (processor.getPresetName(), "Warm Keys");
    EXPECT_EQ (processor.getPresetSource(), "user:" + link.getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_NEAR (valueOf ("filterCutoff"), 4321.0f, 1.0f);
}
