#include <gtest/gtest.h>

#include "presets/Catalogue.h"
#include "processor/XmlNesting.h"
#include "ui/EditorTestSupport.h"
#include "ui/FolderReveal.h"

#include <functional>
#include <vector>

using namespace vestrel::ui;
using namespace vestrel::ui::testing;

namespace
{
using PresetActions = EditorFixture;

// Whether every parameter a preset file lists holds the file's value.
::testing::AssertionResult holdsValuesOf (VestrelAudioProcessor& processor, const juce::XmlElement& preset)
{
    int compared = 0;

    for (const auto* param : preset.getChildWithTagNameIterator ("PARAM"))
    {
        auto* parameter = processor.apvts.getParameter (param->getStringAttribute ("id"));

        if (parameter == nullptr)
            return ::testing::AssertionFailure() << "unknown parameter " << param->getStringAttribute ("id");

        // Values outside a parameter's range arrive clamped to it.
        const auto expected = static_cast<double> (
            parameter->convertFrom0to1 (parameter->convertTo0to1 (static_cast<float> (param->getDoubleAttribute ("value")))));
        const auto actual = static_cast<double> (parameter->convertFrom0to1 (parameter->getValue()));

        if (std::abs (expected - actual) > 1.0e-3 * juce::jmax (1.0, std::abs (expected)))
            return ::testing::AssertionFailure() << param->getStringAttribute ("id") << " is " << actual << ", the file says " << expected;

        ++compared;
    }

    if (compared == 0)
        return ::testing::AssertionFailure() << "the file lists no parameter";

    return ::testing::AssertionSuccess();
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}

// A preset file of the processor's current sound, as another machine might have written it.
juce::String presetText (VestrelAudioProcessor& processor, const juce::String* displayName)
{
    auto xml = processor.copyStateXml();

    if (displayName != nullptr)
        xml->setAttribute ("displayName", *displayName);

    return xml->toString();
}

juce::MemoryBlock utf16WithByteOrderMark (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    out.writeByte (static_cast<char> (bigEndian ? 0xfe : 0xff));
    out.writeByte (static_cast<char> (bigEndian ? 0xff : 0xfe));

    // The texts here stay within the basic plane: one unit per character.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto unit = static_cast<short> (p.getAndAdvance());
        bigEndian ? out.writeShortBigEndian (unit) : out.writeShort (unit);
    }

    return out.getMemoryBlock();
}

// The files in a folder, hidden ones too.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

// Answers the open "Save preset" dialog as a user would.
void answerSaveDialog (const juce::String& typed, int button)
{
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    auto* nameBox = dialog->getTextEditor ("name");
    ASSERT_NE (nameBox, nullptr);
    nameBox->setText (typed);
    const juce::Component::SafePointer<juce::AlertWindow> alive (dialog);
    dialog->exitModalState (button);
    ASSERT_TRUE (dispatchUntil ([&] { return alive == nullptr; })) << "the dialog goes once answered";
}
} // namespace

//==============================================================================
TEST (PresetFileNames, SanitisedForAnyFileSystem)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  My Bass/1 ", "My Bass_1" },
        { "Pad: A", "Pad_ A" },
        { "Pad? A", "Pad_ A" },
        { "", "preset" },
        { " \t\n", "preset" },
        { "a.b-c_d e", "a.b-c_d e" },
        { "x\\y*z<>|\"", "x_y_z____" },
        { "..", ".." },
        { "\xf0\x9f\x8e\xb9 Keys", "_ Keys" }, // one code point, one underscore
        { "tab\there", "tab_here" },
    };

    for (const auto& [name, file] : cases)
        EXPECT_EQ (sanitisePresetFileName (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (file)) << name;
}

TEST (PresetFolder, UnderTheUsersApplicationDataUnlessATestMovesIt)
{
    const auto moved = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere");
    {
        const ScopedUserPresetFolderOverride override (moved);
        EXPECT_EQ (getUserPresetFolder(), moved);
    }

    // This program runs with a folder of its own in place, so the real one is only
    // worked out here, never used.
    const ScopedUserPresetFolderOverride none { juce::File() };
    EXPECT_EQ (getUserPresetFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                          .getChildFile ("Vestrel")
                                          .getChildFile ("User"));
}

//==============================================================================
TEST_F (PresetActions, SaveAsWritesTheTypedNameTrimmedAndCleansTheTitle)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    changeFromHost ("filterCutoff", 2500.0f);
    ASSERT_TRUE (processor.isPresetDirty());

    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    // The title shows the bank's first entry, but the processor holds no name yet.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "untitled") << "the current name is offered";
    EXPECT_EQ (dialog->getNumButtons(), 2);
    EXPECT_TRUE (userFolder().isDirectory()) << "the folder is made before asking";

    answerSaveDialog ("  My Bass/1 ", 1);

    const auto file = userFolder().getChildFile ("My Bass_1.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (namesIn (userFolder()), juce::StringArray ("My Bass_1.xml")) << "no temporary file left behind";

    const auto saved = readPresetFile (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "PARAMS");
    EXPECT_EQ (saved->getStringAttribute ("displayName"), "My Bass/1");
    EXPECT_EQ (saved->getAttributeName (saved->getNumAttributes() - 1), "displayName") << "after the tree's own attributes";
    EXPECT_TRUE (holdsValuesOf (processor, *saved));

    EXPECT_EQ (processor.getPresetName(), "My Bass/1");
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_EQ (title(), "My Bass/1");
    EXPECT_EQ (e.getCurrentPresetIndex(), 1) << "the bank position stays";
}

TEST_F (PresetActions, TheSaveDialogTakesTypingInItsNameBoxAtOnce)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    auto* nameBox = dialog->getTextEditor ("name");
    ASSERT_NE (nameBox, nullptr);

    // However the dialog's window comes to be focused (here by the framework; under a
    // window manager by the manager, after which the framework picks a default), the
    // keyboard lands in the name box with the offered name selected for replacing.
    auto& peer = *dialog->getPeer();
    peer.handleFocusLoss();
    peer.handleFocusGain();
    ASSERT_TRUE (dispatchUntil ([&] { return nameBox->hasKeyboardFocus (false); }));
    dispatchUntil ([] { return false; }, 20); // the dialog settles its text, as it does before a first key

    for (auto c : juce::String ("Pad"))
        peer.handleKeyPress (juce::KeyPress (c, 0, c));
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    EXPECT_EQ (namesIn (userFolder()), juce::StringArray ("Pad.xml"));
    EXPECT_EQ (processor.getPresetName(), "Pad");
}

TEST_F (PresetActions, TheFileIsJuceXmlTextWithCrLfLineEnds)
{
    auto& e = openEditor();
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (e.writeUserPreset (userFolder(), "Line Ends"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (userFolder().getChildFile ("Line Ends.xml").loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS"));
    EXPECT_TRUE (text.endsWith ("</PARAMS>\r\n"));
    int lineFeeds = 0;

    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ++lineFeeds;
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    EXPECT_GT (lineFeeds, 80) << "one line per parameter";

    // Byte for byte the framework's default text of the tree with the name added.
    auto expected = processor.copyStateXml();
    expected->setAttribute ("displayName", "Line Ends");
    EXPECT_EQ (text, expected->toString());
}

TEST_F (PresetActions, CancelledOrBlankNamesSaveNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    processor.setPresetName ("Before");
    changeFromHost ("outputGain", -6.0f);

    const std::pair<const char*, int> answers[] = { { "Keep Me", 0 }, { "", 1 }, { "   \t", 1 } };

    for (const auto& [typed, button] : answers)
    {
        SCOPED_TRACE (typed);
        e.saveCurrentPreset (true);
        answerSaveDialog (typed, button);

        EXPECT_EQ (namesIn (userFolder()), juce::StringArray());
        EXPECT_EQ (processor.getPresetName(), "Before");
        EXPECT_TRUE (processor.isPresetDirty());
    }
}

TEST_F (PresetActions, SaveWithoutTheDialogUsesTheCurrentName)
{
    auto& e = openEditor();

    struct Case
    {
        const char* current;
        const char* file;
        const char* displayName;
    };
    const Case cases[] = {
        { "", "untitled.xml", "untitled" },
        { "   ", "preset.xml", "   " },
        { "  Dusk Lead ", "Dusk Lead.xml", "  Dusk Lead " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        processor.setPresetName (c.current);
        changeFromHost ("outputGain", -1.0f);
        e.getHeader().presetStrip.handleMenuResult (1);

        const auto file = userFolder().getChildFile (c.file);
        const auto saved = readPresetFile (file);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("displayName"), c.displayName);
        EXPECT_EQ (processor.getPresetName(), c.displayName);
        EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
        EXPECT_FALSE (processor.isPresetDirty());
    }
}

TEST_F (PresetActions, NamesThatSanitiseAlikeShareOneFile)
{
    auto& e = openEditor();
    userFolder().createDirectory();

    ASSERT_TRUE (e.writeUserPreset (userFolder(), "Pad: A"));
    changeFromHost ("filterReso", 0.7f);
    ASSERT_TRUE (e.writeUserPreset (userFolder(), "Pad? A"));

    EXPECT_EQ (namesIn (userFolder()), juce::StringArray ("Pad_ A.xml"));
    const auto saved = readPresetFile (userFolder().getChildFile ("Pad_ A.xml"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("displayName"), "Pad? A");
    EXPECT_TRUE (holdsValuesOf (processor, *saved)) << "the second save's sound";
}

TEST_F (PresetActions, AFailedWriteLeavesThePresetAsItWas)
{
    auto& e = openEditor();
    const auto blocked = temporary.folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder should be"));

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::File folder;
    };
    const Case cases[] = {
        { "the folder can't be made", [] {}, blocked },
        { "the file's name is taken by a folder",
          [this] { userFolder().getChildFile ("Stuck.xml").getChildFile ("inside").create(); }, userFolder() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        e.selectPresetIndex (2);
        e.timerCallback();
        processor.setPresetName ("Stuck");
        changeFromHost ("filterCutoff", 900.0f);
        const auto source = processor.getPresetSource();
        e.timerCallback();
        ASSERT_EQ (title(), "Stuck *");

        const ScopedUserPresetFolderOverride folder (c.folder);
        e.saveCurrentPreset (false);

        EXPECT_EQ (processor.getPresetName(), "Stuck");
        EXPECT_EQ (processor.getPresetSource(), source);
        EXPECT_TRUE (processor.isPresetDirty());
        e.timerCallback();
        EXPECT_EQ (title(), "Stuck *") << "the marker stays: nothing was saved";
        EXPECT_FALSE (e.writeUserPreset (c.folder, "Stuck"));
    }

    EXPECT_EQ (namesIn (userFolder()), juce::StringArray ("Stuck.xml")) << "only the folder in the way, no leftovers";
    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_FALSE (e.writeUserPreset (juce::File(), "Nowhere"));
}

//==============================================================================
TEST_F (PresetActions, SteppingStopsAtBothEndsOfTheBankAndReloads)
{
    auto& e = openEditor();
    const auto entries = e.getCatalogue().allEntries();
    ASSERT_EQ (entries.size(), 64u);

    struct Step
    {
        const char* what;
        std::function<void()> action;
        int position;
    };
    const Step steps[] = {
        { "previous at 1", [&] { e.getHeader().onPreviousPreset(); }, 1 },
        { "next", [&] { e.getHeader().onNextPreset(); }, 2 },
        { "jump far", [&] { e.selectPresetIndex (640); }, 64 },
        { "next at 64", [&] { e.getHeader().onNextPreset(); }, 64 },
        { "below the bank", [&] { e.selectPresetIndex (-5); }, 1 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        changeFromHost ("filterCutoff", 1234.0f);
        changeFromHost ("outputGain", -9.0f);
        step.action();

        const auto& entry = *entries[static_cast<size_t> (step.position - 1)];
        EXPECT_EQ (e.getCurrentPresetIndex(), step.position);
        EXPECT_EQ (processor.getPresetName(), entry.displayName);
        EXPECT_EQ (processor.getPresetSource(), "factory:" + entry.xmlFile);
        EXPECT_FALSE (processor.isPresetDirty());
        EXPECT_EQ (title(), entry.displayName);

        const auto factory = vestrel::presets::loadFactoryPresetXml (entry.xmlFile);
        ASSERT_NE (factory, nullptr);
        EXPECT_TRUE (holdsValuesOf (processor, *factory)) << "reloaded, even when it was already the current one";
    }

    EXPECT_EQ (entries.front()->displayName, "init clean");
}

TEST_F (PresetActions, TheEditorOpensAtTheRestoredFactoryPosition)
{
    const vestrel::presets::Catalogue catalogue;
    const auto entries = catalogue.allEntries();

    struct Case
    {
        juce::String name, source;
        int position;
        const char* title;
    };
    const Case cases[] = {
        { "Mine", "user:/somewhere/Mine.xml", 1, "Mine" },
        { entries[20]->displayName, "factory:" + entries[20]->xmlFile, 21, nullptr },
        { "", "Factory:" + entries[20]->xmlFile, 1, "init clean" }, // the prefix is case-sensitive
        { "Gone", "factory:no_such_preset.xml", 1, "Gone" },
        { "", "", 1, "init clean" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        processor.setPresetInfo (c.name, c.source);
        const auto before = processor.copyStateXml()->toString();

        auto& e = openEditor();
        EXPECT_EQ (e.getCurrentPresetIndex(), c.position);
        EXPECT_EQ (title(), c.title != nullptr ? juce::String (c.title) : c.name);
        EXPECT_EQ (processor.copyStateXml()->toString(), before) << "opening loads nothing";
        EXPECT_EQ (processor.getPresetSource(), c.source);
        editor.reset();
    }
}

//==============================================================================
TEST_F (PresetActions, LoadingAUserFileNamesThePresetAndKeepsThePosition)
{
    auto& e = openEditor();
    e.selectPresetIndex (5);
    const auto fifth = e.getCatalogue().allEntries()[4]->displayName;

    // A sound of its own, written as files, then the processor moved elsewhere.
    changeFromHost ("filterCutoff", 777.0f);
    changeFromHost ("osc1Wave", 3.0f);
    const juce::String named { "Warm Keys" };
    const juce::String empty;
    const auto withName = presetText (processor, &named);
    const auto withEmptyName = presetText (processor, &empty);
    const auto withoutName = presetText (processor, nullptr);
    const auto reference = processor.copyStateXml();

    struct Case
    {
        const char* fileName;
        juce::String text;
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        { "Warm Keys.take2.xml", withoutName, "Warm Keys.take2", "Warm Keys.take2" },
        { "whatever.xml", withName, "Warm Keys", "Warm Keys" },
        { "Blank.xml", withEmptyName, "", nullptr }, // the title falls back to the bank entry
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = temporary.folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText (c.text));
        e.selectPresetIndex (5);
        changeFromHost ("filterCutoff", 5000.0f);

        e.loadUserPresetFile (file);
        EXPECT_TRUE (holdsValuesOf (processor, *reference));
        EXPECT_EQ (processor.getPresetName(), c.name);
        EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
        EXPECT_FALSE (processor.isPresetDirty());
        EXPECT_EQ (e.getCurrentPresetIndex(), 5);
        EXPECT_EQ (title(), c.title != nullptr ? juce::String (c.title) : fifth);
    }
}

TEST_F (PresetActions, ALoadedUserPresetShowsTheMarkerOnceEdited)
{
    auto& e = openEditor();
    const juce::String name { "Glass Reed" };
    const auto file = temporary.folder.getChildFile ("reed.xml");
    ASSERT_TRUE (file.replaceWithText (presetText (processor, &name)));

    e.loadUserPresetFile (file);
    ASSERT_TRUE (dispatchUntil ([&] { return title() == name; }, 2000));

    changeFromHost ("lfo1Rate", 4.0f);
    EXPECT_TRUE (dispatchUntil ([&] { return title() == name + " *"; }, 2000));
}

TEST_F (PresetActions, UserFilesReadInAnyUnicodeEncoding)
{
    auto& e = openEditor();
    changeFromHost ("filterCutoff", 321.0f);
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 Noir \xe2\x88\x92 2");
    const auto text = presetText (processor, &name);
    const auto reference = processor.copyStateXml();

    juce::MemoryBlock utf8WithMark;
    utf8WithMark.append ("\xef\xbb\xbf", 3);
    utf8WithMark.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "utf8.xml", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "utf8-bom.xml", utf8WithMark },
        { "utf16le.xml", utf16WithByteOrderMark (text, false) },
        { "utf16be.xml", utf16WithByteOrderMark (text, true) },
    };

    for (const auto& [fileName, bytes] : files)
    {
        SCOPED_TRACE (fileName);
        const auto file = temporary.folder.getChildFile (fileName);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        processor.setPresetInfo ("other", "");
        changeFromHost ("filterCutoff", 9000.0f);

        e.loadUserPresetFile (file);
        EXPECT_EQ (processor.getPresetName(), name);
        EXPECT_TRUE (holdsValuesOf (processor, *reference));
    }
}

TEST_F (PresetActions, FilesThatArentPresetsChangeNothing)
{
    auto& e = openEditor();
    e.selectPresetIndex (7);
    changeFromHost ("filterCutoff", 4321.0f);
    const auto name = processor.getPresetName();
    const auto source = processor.getPresetSource();
    const auto sound = processor.copyStateXml()->toString();

    // A preset nested far deeper than any state, which would take the host's stack.
    constexpr int depth = 100000;
    juce::MemoryOutputStream deep;
    deep << "<PARAMS displayName=\"Deep\">";
    for (int i = 0; i < depth; ++i)
        deep << "<p>";
    for (int i = 0; i < depth; ++i)
        deep << "</p>";
    deep << "</PARAMS>";
    ASSERT_LT (deep.getDataSize(), static_cast<size_t> (vestrel::maximumXmlTextBytes)) << "refused for its depth, not its size";

    juce::MemoryOutputStream huge;
    huge << "<PARAMS displayName=\"Huge\">";
    while (huge.getDataSize() < 5u * 1024u * 1024u)
        huge << "<PARAM id=\"filterCutoff\" value=\"100\"/>";
    huge << "</PARAMS>";

    const std::pair<const char*, juce::String> files[] = {
        { "deep.xml", deep.toString() },
        { "huge.xml", huge.toString() },
        { "notes.xml", "just some notes, not XML" },
        { "empty.xml", "" },
        { "cut.xml", "<PARAMS displayName=\"Cut\"><PARAM id=\"filterCutoff\" value=\"100\"/>" },
    };

    for (const auto& [fileName, text] : files)
    {
        SCOPED_TRACE (fileName);
        const auto file = temporary.folder.getChildFile (fileName);
        ASSERT_TRUE (file.replaceWithText (text));

        e.loadUserPresetFile (file);
        EXPECT_EQ (processor.getPresetName(), name);
        EXPECT_EQ (processor.getPresetSource(), source);
        EXPECT_TRUE (processor.isPresetDirty());
        EXPECT_EQ (processor.copyStateXml()->toString(), sound);
    }

    // Nor does a cancelled chooser or a file that has gone.
    e.loadUserPresetFile (juce::File());
    e.loadUserPresetFile (temporary.folder.getChildFile ("gone.xml"));
    EXPECT_EQ (processor.getPresetSource(), source);
}

TEST_F (PresetActions, LoadFromFileAsksInTheUserFolderAndLoadsTheAnswer)
{
    auto& e = openEditor();
    const juce::String name { "Chosen" };
    const auto file = temporary.folder.getChildFile ("chosen.xml");
    changeFromHost ("driveGain", 12.0f);
    ASSERT_TRUE (file.replaceWithText (presetText (processor, &name)));
    changeFromHost ("driveGain", 0.0f);

    std::vector<PresetFileRequest> requests;
    std::vector<std::function<void (const juce::File&)>> answers;
    const ScopedPresetFileChooserOverride chooser ([&] (const PresetFileRequest& r, std::function<void (const juce::File&)> onChosen)
                                                   {
                                                       requests.push_back (r);
                                                       answers.push_back (std::move (onChosen));
                                                   });

    e.getHeader().presetStrip.handleMenuResult (3);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Vestrel preset");
    EXPECT_EQ (requests[0].startingFolder, userFolder());
    EXPECT_TRUE (userFolder().isDirectory()) << "made before the dialog opens in it";
    EXPECT_EQ (requests[0].pattern, "*.xml");
    EXPECT_EQ (requests[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (requests[0].flags, 5);

    // Cancelled: nothing. Chosen: loaded, later, whenever the answer comes.
    answers[0] (juce::File());
    EXPECT_NE (processor.getPresetName(), name);
    answers[0] (file);
    EXPECT_EQ (processor.getPresetName(), name);
    EXPECT_EQ (valueOf ("driveGain"), 12.0f);

    // An answer that comes after the editor has closed goes nowhere.
    e.loadPresetFromFile();
    ASSERT_EQ (answers.size(), 2u);
    editor.reset();
    processor.setPresetInfo ("Still", "");
    answers[1] (file);
    EXPECT_EQ (processor.getPresetName(), "Still");
}

TEST_F (PresetActions, RevealShowsTheUserFolderMadeIfMissing)
{
    auto& e = openEditor();
    std::vector<juce::File> shown;
    const ScopedFolderRevealOverride reveal ([&] (const juce::File& folder)
                                             {
                                                 EXPECT_TRUE (folder.isDirectory());
                                                 shown.push_back (folder);
                                             });

    ASSERT_FALSE (userFolder().exists());
    e.revealUserPresetFolder();
    e.getHeader().presetStrip.handleMenuResult (4);
    e.getSettingsPanel().getRevealButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return shown.size() == 3; }));

    for (const auto& folder : shown)
        EXPECT_EQ (folder, userFolder());
}

TEST_F (PresetActions, ClosingTheEditorTakesTheSaveDialogAlong)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");

    editor.reset();
    EXPECT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (namesIn (userFolder()), juce::StringArray());
}
