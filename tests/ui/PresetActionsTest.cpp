/*
 * Drives the editor's preset actions from start to finish against a real processor: file-name
 * sanitising, the Save and Replace dialogs, quick saves, writes that fail, loading user and
 * factory presets, auditions, renaming, the file chooser and revealing the user folder. Tests in
 * the PresetActions group share the fixture's processor, editor, user folder and helpers such as
 * changeFromHost and title(). A loop inside one test keeps that same processor, so each case first
 * resets what it relies on. Dialogs are modal alert windows found with openAlertWindow(). The
 * helpers answer a dialog, then pump the message loop until the window is deleted, and only after
 * that wait does a test read the result. State is checked in two ways: holdsValuesOf compares each
 * PARAM a file lists with the processor, and hostStateOf compares the whole saved state byte for
 * byte.
 */
#include <gtest/gtest.h>

#include "presets/Catalogue.h"
#include "processor/XmlNesting.h"
#include "support/OddFiles.h"
#include "support/OversizedXml.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedPath.h"
#include "ui/BrowserPanesSupport.h"
#include "ui/EditorTestSupport.h"
#include "ui/platform/FolderReveal.h"
#include "ui/views/BrowseView.h"
#include "ui/widgets/PresetList.h"

#include <clocale>
#include <cstdlib>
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
    // Counts the parameters actually compared, so that a file with no PARAM children fails below
    // instead of passing with nothing checked.
    int compared = 0;

    // Only PARAM children are visited. MIDILEARN, UISTATE or foreign elements in the same file are
    // ignored, so a state tree with extra records still compares cleanly.
    for (const auto* param : preset.getChildWithTagNameIterator ("PARAM"))
    {
        // The id is looked up in the processor's tree. A PARAM naming a parameter the processor
        // lacks fails at once and names that id, rather than being skipped.
        auto* parameter = processor.apvts.getParameter (param->getStringAttribute ("id"));

        if (parameter == nullptr)
            return ::testing::AssertionFailure() << "unknown parameter " << param->getStringAttribute ("id");

        // Values outside a parameter's range arrive clamped to it.
        const auto expected = static_cast<double> (
            parameter->convertFrom0to1 (parameter->convertTo0to1 (static_cast<float> (param->getDoubleAttribute ("value")))));
        // The current value goes through convertFrom0to1 just like the expected one. Both sides
        // are therefore in the parameter's own units and have the same snapping applied, so a
        // stepped choice compares as equal steps.
        const auto actual = static_cast<double> (parameter->convertFrom0to1 (parameter->getValue()));

        // The tolerance is relative above 1 and absolute below it. For example, an expected value
        // of 2500 allows a difference up to 2.5, while an expected value of 0.2 allows only 0.001.
        if (std::abs (expected - actual) > 1.0e-3 * juce::jmax (1.0, std::abs (expected)))
            return ::testing::AssertionFailure() << param->getStringAttribute ("id") << " is " << actual << ", the file says " << expected;

        ++compared;
    }

    // A preset made only of unknown tags, or of none at all, reaches here with compared still zero
    // and is reported as a failure.
    if (compared == 0)
        return ::testing::AssertionFailure() << "the file lists no parameter";

    return ::testing::AssertionSuccess();
}

// Gives null when the file is missing or its text is not XML, because loadFileAsString then yields
// empty or malformed text that parseXML refuses. Callers assert on null before dereferencing.
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}

// A preset file of the processor's current sound, as another machine might have written it.
juce::String presetText (VestrelAudioProcessor& processor, const juce::String* displayName)
{
    // Starts from the processor's own state tree, so the file holds exactly the current sound. The
    // callers change parameters before calling to choose which sound that is.
    auto xml = processor.copyStateXml();

    // A null pointer leaves the attribute out entirely, while a pointer to an empty string writes
    // displayName="". The loading tests rely on the difference: the first falls back to the file's
    // name, the second to the bank entry.
    if (displayName != nullptr)
        xml->setAttribute ("displayName", *displayName);

    return xml->toString();
}

// Writes the two-byte order mark and then one 16-bit unit per character, giving the UTF-16 little-
// and big-endian files that the encoding test feeds to the loader.
juce::MemoryBlock utf16WithByteOrderMark (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    // The two mark bytes are written in opposite orders, so the reader can tell which endianness
    // the following units use.
    out.writeByte (static_cast<char> (bigEndian ? 0xfe : 0xff));
    out.writeByte (static_cast<char> (bigEndian ? 0xff : 0xfe));

    // The texts here stay within the basic plane: one unit per character.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Each code point is narrowed to a single 16-bit unit, which is exact only under the
        // basic-plane limit the comment above states.
        const auto unit = static_cast<short> (p.getAndAdvance());
        // writeShort writes the low byte first, and writeShortBigEndian the high byte first,
        // matching the mark written above.
        bigEndian ? out.writeShortBigEndian (unit) : out.writeShort (unit);
    }

    return out.getMemoryBlock();
}

// Answers the open "Save preset" dialog as a user would.
void answerSaveDialog (const juce::String& typed, int button)
{
    // The ASSERTs in this void helper end only the helper on failure. The calling test goes on,
    // and its later checks then report what the missing dialog left undone.
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    // The dialog's name box is found by the id "name", the same id the dialog tests read its
    // contents through.
    auto* nameBox = dialog->getTextEditor ("name");
    ASSERT_NE (nameBox, nullptr);
    nameBox->setText (typed);
    // The SafePointer turns null once the window is deleted. That lets the wait below tell "closed
    // and gone" apart from "still open" without touching a freed object.
    const juce::Component::SafePointer<juce::AlertWindow> alive (dialog);
    // Ends the modal state with this result directly, bypassing the buttons. In these tests 1
    // saves and 0 cancels, and a disabled Save button does not stop it.
    dialog->exitModalState (button);
    // Waits until the window has been deleted, so the save or cancel it triggered has finished
    // before the caller looks at files or the processor.
    ASSERT_TRUE (dispatchUntil ([&] { return alive == nullptr; })) << "the dialog goes once answered";
}

// The texts on the open alert's buttons, in order.
juce::StringArray buttonsOf (juce::AlertWindow& alert)
{
    // Collects only TextButton children, in child order. Other child kinds, such as the text
    // editor, are skipped, so the array lists exactly the button captions.
    juce::StringArray texts;

    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    return texts;
}

// Checks that an alert with this title is open and its message holds `words`, then
// clicks one of its buttons and waits until it has gone.
void answerAlert (const juce::String& title, const juce::String& words, const juce::String& button)
{
    // Works like answerSaveDialog but for notices and questions. The title, words and button are
    // checked with EXPECT, so a mismatch is reported while the alert is still answered and closed.
    auto* alert = openAlertWindow();
    ASSERT_NE (alert, nullptr) << "no alert about " << title;
    EXPECT_EQ (alert->getName(), title);
    EXPECT_TRUE (alert->getDescription().contains (words)) << alert->getDescription();
    // The failure message lists all the button texts, which shows what the alert offered instead.
    EXPECT_TRUE (buttonsOf (*alert).contains (button)) << buttonsOf (*alert).joinIntoString (", ");
    const juce::Component::SafePointer<juce::AlertWindow> alive (alert);
    // Clicks the button whose text matches, so the result is whatever that button stands for in
    // the alert, such as Replace or Cancel.
    alert->triggerButtonClick (button);
    ASSERT_TRUE (dispatchUntil ([&] { return alive == nullptr; })) << "the alert goes once answered";
}

// Everything a host would keep: parameters, MIDI-learn bindings, the preset record.
juce::MemoryBlock hostStateOf (VestrelAudioProcessor& processor)
{
    // The same bytes a host would store in a project. Comparing two such blocks checks parameters,
    // MIDI-learn bindings and the preset name, source and marker all at once.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// A missing file yields an empty block, which the size checks in the callers catch.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Character classes as a desktop host sets them up (letters of every script count as
// letters), for as long as it lives.
class ScopedUtf8Locale
{
public:
    // The current locale name is copied into a std::string, because the pointer setlocale returns
    // may be overwritten by the next setlocale call, including the one just below.
    ScopedUtf8Locale() : previous (std::setlocale (LC_CTYPE, nullptr))
    {
        // setlocale returns null where the C library has no such locale. The tests assert on
        // isInPlace rather than running on under the plain C classes.
        inPlace = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr;
    }

    // Restores the previous character classes even when setting the new ones failed, which leaves
    // the locale as it was found.
    ~ScopedUtf8Locale() { std::setlocale (LC_CTYPE, previous.c_str()); }

    bool isInPlace() const noexcept { return inPlace; }

private:
    std::string previous;
    bool inPlace = false;
};

// The button of the open alert with this text.
juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    // Returns the first TextButton with exactly this caption, or null when none matches, which the
    // callers assert on.
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// Reaches the list through the browser's child order: the second child of the browser's first
// child. The cast depends on that layout.
vestrel::ui::widgets::PresetList& presetListOf (Editor& editor)
{
    auto* impl = editor.getBrowser()->getChildComponent (0);
    return *dynamic_cast<vestrel::ui::widgets::PresetList*> (impl->getChildComponent (1));
}
} // namespace

//==============================================================================
TEST (PresetFileNames, SanitisedForAnyFileSystem)
{
    // Each pair is a typed name and the file stem expected. For instance, "  My Bass/1 " is
    // trimmed and its slash becomes an underscore, giving "My Bass_1". A name that is empty or
    // only blanks becomes "preset", and a leading dot becomes an underscore.
    const std::pair<const char*, const char*> cases[] = {
        { "  My Bass/1 ", "My Bass_1" },
        { "Pad: A", "Pad_ A" },
        { "Pad? A", "Pad_ A" },
        { "", "preset" },
        { " \t\n", "preset" },
        { "a.b-c_d e", "a.b-c_d e" },
        { "x\\y*z<>|\"", "x_y_z____" },
        { "..", "_." }, // a name that starts with a dot never makes a hidden file
        { ".", "_" },
        { " .hidden", "_hidden" },
        { "a.", "a." },
        { "\xf0\x9f\x8e\xb9 Keys", "_ Keys" }, // one code point, one underscore
        { "tab\there", "tab_here" },
    };

    // The raw name is streamed into the failure message, so a failing row names its input.
    for (const auto& [name, file] : cases)
        EXPECT_EQ (sanitisePresetFileName (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (file)) << name;
}

// The expected values imply a 200-byte stem limit. 300 ASCII letters keep 200, and 128 three-byte
// letters keep 66 (198 bytes), since a 67th would make 201. With a one-byte "x" in front, 66
// letters still fit at 199 bytes, and a 67th would reach 202.
TEST (PresetFileNames, TooLongForTheFileSystemAreShortenedOnAWholeCharacter)
{
    // Where the host runs in a UTF-8 locale, letters of any script are kept.
    const ScopedUtf8Locale desktop;
    // Asserted rather than skipped: under the plain C classes these letters would not count as
    // letters, and the expectations below would not hold.
    ASSERT_TRUE (desktop.isInPlace());

    const auto letter = juce::String::fromUTF8 ("\xe9\x9f\xb3"); // three bytes of UTF-8
    const std::pair<juce::String, juce::String> longCases[] = {
        { juce::String::repeatedString ("a", 300), juce::String::repeatedString ("a", 200) },
        { juce::String::repeatedString (letter, 128), juce::String::repeatedString (letter, 66) },
        { "x" + juce::String::repeatedString (letter, 128), "x" + juce::String::repeatedString (letter, 66) },
    };

    for (const auto& [name, file] : longCases)
    {
        EXPECT_EQ (sanitisePresetFileName (name), file);
        // Every shortened stem is checked against the constant itself, not just against the
        // literal expectation.
        EXPECT_LE (static_cast<int> (file.getNumBytesAsUTF8()), longestPresetFileStemBytes);
    }
}

TEST (PresetFolder, UnderTheUsersApplicationDataUnlessATestMovesIt)
{
    // A folder that is never created: the override only has to be reported back, not used.
    const auto moved = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere");
    {
        // The override lasts to the closing brace, so the next lookup sees the override removed
        // again.
        const ScopedUserPresetFolderOverride override (moved);
        EXPECT_EQ (getUserPresetFolder(), moved);
    }

    // This program runs with a folder of its own in place, so the real one is only
    // worked out here, never used.
    const ScopedUserPresetFolderOverride none { juce::File() };
    // An empty File as the override means no override, so the lookup falls back to the user's
    // application-data folder and the two sub-folders named here.
    EXPECT_EQ (getUserPresetFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                          .getChildFile ("Vestrel")
                                          .getChildFile ("User"));
}

//==============================================================================
TEST_F (PresetActions, SaveAsWritesTheTypedNameTrimmedAndCleansTheTitle)
{
    // The dialog is a real desktop window, so without a display this test is skipped rather than
    // failed.
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    // Any host change marks the preset as edited, and the assert makes sure the save below has
    // something to clear.
    changeFromHost ("filterCutoff", 2500.0f);
    ASSERT_TRUE (processor.isPresetDirty());

    // True asks for a name in a dialog. False, as in later tests, saves under the current name
    // without asking.
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    // The processor holds no name yet: the name the title shows (the bank's first
    // entry) is offered.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "init clean") << "the current name is offered";
    EXPECT_EQ (dialog->getNumButtons(), 2);
    // Checked while the dialog is still open: the folder exists before the user answers.
    EXPECT_TRUE (userFolder().isDirectory()) << "the folder is made before asking";

    // Button 1 is Save. The leading and trailing blanks and the slash are what make the two names
    // below differ.
    answerSaveDialog ("  My Bass/1 ", 1);

    const auto file = userFolder().getChildFile ("My Bass_1.xml");
    ASSERT_TRUE (file.existsAsFile());
    // The folder holds only the final file, so nothing written along the way is left next to it.
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("My Bass_1.xml")) << "no temporary file left behind";

    const auto saved = readPresetFile (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "PARAMS");
    EXPECT_EQ (saved->getStringAttribute ("displayName"), "My Bass/1");
    // The name goes after every attribute the state tree already had, so the file is the tree's
    // own text with one attribute appended.
    EXPECT_EQ (saved->getAttributeName (saved->getNumAttributes() - 1), "displayName") << "after the tree's own attributes";
    EXPECT_TRUE (holdsValuesOf (processor, *saved));

    EXPECT_EQ (processor.getPresetName(), "My Bass/1");
    // The source records where the preset came from: "user:" plus the full path of the file just
    // written.
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());
    EXPECT_EQ (title(), "My Bass/1");
    // Saving as a user file leaves the bank counter where it was, at the first entry.
    EXPECT_EQ (e.getCurrentPresetIndex(), 1) << "the bank position stays";
}

// Every key below goes through the window peer, the same route a physical keyboard takes, rather
// than calling the text editor directly.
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
    // The focus loss and gain are replayed on the peer, so focus arrives the way a window manager
    // would give it, not by a direct grabKeyboardFocus.
    peer.handleFocusLoss();
    peer.handleFocusGain();
    ASSERT_TRUE (dispatchUntil ([&] { return nameBox->hasKeyboardFocus (false); }));
    dispatchUntil ([] { return false; }, 20); // the dialog settles its text, as it does before a first key

    // Each character is sent with its key code and its text character, the same pair a real key
    // press carries.
    for (auto c : juce::String ("Pad"))
        peer.handleKeyPress (juce::KeyPress (c, 0, c));
    // Return commits the dialog. With "Pad" typed over the selected suggestion, the only file
    // saved is Pad.xml.
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Pad.xml"));
    EXPECT_EQ (processor.getPresetName(), "Pad");
}

TEST_F (PresetActions, SaveStaysOffWhileTheNameIsEmpty)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    // The editor is placed on screen at (120, 90) so the dialog gets a real peer. The test takes
    // it off the desktop at the end.
    auto& e = openEditorOnScreen (120, 90);
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    auto* nameBox = dialog->getTextEditor ("name");
    auto* save = buttonOf (*dialog, "Save");
    ASSERT_NE (nameBox, nullptr);
    ASSERT_NE (save, nullptr);
    const juce::Component::SafePointer<juce::AlertWindow> open (dialog);
    auto& peer = *dialog->getPeer();
    ASSERT_TRUE (dispatchUntil ([&] { return nameBox->hasKeyboardFocus (false); }, 2000));
    dispatchUntil ([] { return false; }, 20); // the dialog settles its text, as it does before a first key
    // Before any key, the offered name makes Save available straight away.
    EXPECT_TRUE (save->isEnabled()) << "the name offered can be saved as it is";

    // Each key is followed by 50 ms of message loop, so the name box's change reaches the Save
    // button's enabled state before the next check.
    const auto press = [&peer] (const juce::KeyPress& key)
    {
        peer.handleKeyPress (key);
        dispatchUntil ([] { return false; }, 50);
    };

    // With the box emptied, Return and a click on Save leave the dialog open, and
    // nothing is saved; blanks are no name either.
    press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    // After select-all, backspace empties the box, and the assert makes sure the empty-name state
    // was really reached.
    press (juce::KeyPress (juce::KeyPress::backspaceKey));
    ASSERT_EQ (nameBox->getText(), "");
    EXPECT_FALSE (save->isEnabled());
    // A 2x snapshot records how the dialog looks with Save greyed out.
    saveSnapshot (dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 2.0f), "save-dialog-empty-name-2x");

    // Both routes to saving are tried, Return and a click on the button. The dialog has to survive
    // both.
    press (juce::KeyPress (juce::KeyPress::returnKey));
    dialog->triggerButtonClick ("Save");
    dispatchUntil ([] { return false; }, 100);
    ASSERT_NE (open.getComponent(), nullptr) << "the dialog closed with an empty name";

    // A single space is still no name: Save stays off and Return keeps the dialog open.
    press (juce::KeyPress (' ', 0, ' '));
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_NE (open.getComponent(), nullptr) << "the dialog closed with a blank name";
    EXPECT_FALSE (save->isEnabled());
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray());

    // A name turns Save on; Return saves it.
    for (auto c : juce::String ("Pad"))
        press (juce::KeyPress (c, 0, c));

    // Three letters turn Save back on.
    EXPECT_TRUE (save->isEnabled());
    press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Pad.xml"));
    // Taken off the desktop, since this test put it there.
    e.removeFromDesktop();
}

// Needs no display: writeUserPreset writes directly, with no dialog.
TEST_F (PresetActions, TheFileIsJuceXmlTextWithCrLfLineEnds)
{
    auto& e = openEditor();
    ASSERT_TRUE (userFolder().createDirectory());
    // writeUserPreset reports success as a bool. Here it writes "Line Ends.xml" into the folder
    // created just above.
    ASSERT_TRUE (e.writeUserPreset (userFolder(), "Line Ends"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (userFolder().getChildFile ("Line Ends.xml").loadFileAsData (bytes));
    const auto text = bytes.toString();

    // A declaration, a blank line (two CR LF pairs), then the PARAMS root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS"));
    EXPECT_TRUE (text.endsWith ("</PARAMS>\r\n"));
    int lineFeeds = 0;

    // Walks the whole text and fails at the first line feed not preceded by a carriage return,
    // reporting its index.
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ++lineFeeds;
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    // More than 80 line feeds, because each parameter is written on its own line.
    EXPECT_GT (lineFeeds, 80) << "one line per parameter";

    // Byte for byte the framework's default text of the tree with the name added.
    auto expected = processor.copyStateXml();
    expected->setAttribute ("displayName", "Line Ends");
    // Comparing with XmlElement::toString() of the same tree shows the file uses the library's
    // default text format, whose default line ending is CR LF.
    EXPECT_EQ (text, expected->toString());
}

TEST_F (PresetActions, CancelledOrBlankNamesSaveNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    // A name and an edit are set up first, so each answer below can be seen to leave both
    // untouched.
    processor.setPresetName ("Before");
    changeFromHost ("outputGain", -6.0f);

    // Cancel with a real name, then Save with an empty name and with only blanks. Answering
    // through exitModalState closes the dialog even with Save disabled, so the code after the
    // dialog is what refuses the blank names.
    const std::pair<const char*, int> answers[] = { { "Keep Me", 0 }, { "", 1 }, { "   \t", 1 } };

    // The loop reuses the same processor. The checks after each answer also show that an earlier
    // answer changed nothing.
    for (const auto& [typed, button] : answers)
    {
        SCOPED_TRACE (typed);
        e.saveCurrentPreset (true);
        answerSaveDialog (typed, button);

        EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray());
        EXPECT_EQ (processor.getPresetName(), "Before");
        EXPECT_TRUE (processor.isPresetDirty());
    }
}

// Menu item 1 of the preset strip is a quick save, so no dialog opens and no display is needed.
TEST_F (PresetActions, SaveWithoutTheDialogUsesTheCurrentName)
{
    auto& e = openEditor();

    struct Case
    {
        const char* current;
        const char* file;
        const char* displayName;
    };
    // The quick save keeps the name exactly as it was. "   " sanitises to preset.xml but stays "
    // " as the displayed name, and "  Dusk Lead " is trimmed only in the file name. The first
    // row's expectations show that an empty name takes the title's bank name.
    const Case cases[] = {
        { "", "init clean.xml", "init clean" }, // no name of its own: the one the title shows
        { "   ", "preset.xml", "   " },
        { "  Dusk Lead ", "Dusk Lead.xml", "  Dusk Lead " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        processor.setPresetName (c.current);
        // An edit before each save, so the checks below show that the save cleared the marker.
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

    // With no name and a bank that lists nothing (its manifest missing), the title
    // shows no name, and the file is "untitled".
    editor.reset();
    // Set up before the editor is rebuilt, so whatever it writes about the missing manifest goes
    // to this capture.
    CapturedLog log;
    // Wraps the real resource lookup. Only "manifest_xml" is reported absent (null pointer, size
    // 0), and every other identifier goes to the real table, for as long as this object lives.
    const vestrel::presets::ScopedEmbeddedResourcesOverride noManifest (
        [real = vestrel::presets::embeddedResources()] (const char* identifier, int& size) -> const char*
        {
            if (juce::String (identifier) == "manifest_xml")
            {
                size = 0;
                return nullptr;
            }

            return real (identifier, size);
        });
    // Opened after the override, so the editor's catalogue is built without a manifest.
    auto& bare = openEditor();
    // Clearing both name and source leaves nothing the title could show.
    processor.setPresetInfo ({}, {});
    changeFromHost ("outputGain", -2.0f);
    // The title is refreshed by the timer, so calling it directly brings the title up to date
    // without running the message loop.
    bare.timerCallback();
    ASSERT_EQ (title(), "");
    bare.getHeader().presetStrip.handleMenuResult (1);
    const auto untitled = readPresetFile (userFolder().getChildFile ("untitled.xml"));
    ASSERT_NE (untitled, nullptr);
    // With neither a name nor a bank name to fall back on, the file and the name it records are
    // both "untitled".
    EXPECT_EQ (untitled->getStringAttribute ("displayName"), "untitled");
    EXPECT_EQ (title(), "untitled");
}

// The Replace question appears whenever the target file exists and is not the current preset's own
// file, for Save As and for quick saves alike.
TEST_F (PresetActions, SavingOverAnotherPresetsFileAsksFirst)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialogs need a display";

    auto& e = openEditor();
    e.saveCurrentPreset (true);
    // "Pad: A" sanitises to "Pad_ A", the file the later names collide with.
    answerSaveDialog ("Pad: A", 1);
    const auto file = userFolder().getChildFile ("Pad_ A.xml");
    const auto first = bytesOf (file);
    ASSERT_GT (first.getSize(), 0u);

    // Another preset in hand, saved as a name that sanitises to the same file: asked,
    // in the editor's look, and Cancel leaves everything as it was.
    e.selectPresetIndex (3);
    // An edit on the selected bank entry, so the host state taken next differs from what the file
    // holds.
    changeFromHost ("filterReso", 0.7f);
    // A snapshot of the whole host state before the question, compared after Cancel.
    const auto before = hostStateOf (processor);
    e.saveCurrentPreset (true);
    // "Pad? A" sanitises to the same stem as "Pad: A", so it lands on the file made above.
    answerSaveDialog ("Pad? A", 1);
    auto* question = openAlertWindow();
    ASSERT_NE (question, nullptr);
    // The question borrows the editor's LookAndFeel object itself, not a copy or the default one.
    EXPECT_EQ (&question->getLookAndFeel(), &e.getLookAndFeel());
    // Replace comes first and Cancel second.
    EXPECT_EQ (buttonsOf (*question), juce::StringArray ("Replace", "Cancel"));
    saveSnapshot (question->createComponentSnapshot (question->getLocalBounds()), "preset-replace-question");

    // Cancel has the focus, and Return, as if meant for the name just typed, cancels.
    const juce::Component::SafePointer<juce::AlertWindow> asked (question);
    // Waits until some component inside the question holds the keyboard focus, which can arrive a
    // few message-loop turns after the window shows.
    ASSERT_TRUE (dispatchUntil ([&]
                                {
                                    auto* focused = juce::Component::getCurrentlyFocusedComponent();
                                    return focused != nullptr && question->isParentOf (focused);
                                },
                                2000));
    auto* focused = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (focused, nullptr);
    EXPECT_EQ (focused->getButtonText(), "Cancel");
    // keyPressed returns true for Return, showing the question handled the key itself. With Cancel
    // focused, Return cancels.
    EXPECT_TRUE (static_cast<juce::Component&> (*question).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (dispatchUntil ([&] { return asked == nullptr; }));

    // The old file is unchanged byte for byte, and the processor, name and marker are as before
    // the question.
    EXPECT_EQ (bytesOf (file), first);
    EXPECT_EQ (hostStateOf (processor), before);
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Pad_ A.xml"));

    // Replace writes it.
    e.saveCurrentPreset (true);
    answerSaveDialog ("Pad? A", 1);
    // The question's text names the file it would overwrite, "Pad_ A.xml".
    answerAlert ("Replace preset?", "Pad_ A.xml", "Replace");
    const auto saved = readPresetFile (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("displayName"), "Pad? A");
    EXPECT_TRUE (holdsValuesOf (processor, *saved)) << "the second save's sound";
    EXPECT_EQ (processor.getPresetName(), "Pad? A");
    EXPECT_FALSE (processor.isPresetDirty());

    // The current preset's own file is saved over without a question.
    changeFromHost ("filterReso", 0.2f);
    // The current preset's source is now this file, so a quick save overwrites it without asking.
    e.saveCurrentPreset (false);
    EXPECT_EQ (openAlertWindow(), nullptr);
    EXPECT_FALSE (processor.isPresetDirty());

    // A quick save whose name lands on another preset's file asks as well.
    e.selectPresetIndex (4);
    // Selecting entry 4 made the source a factory one. With this name, the quick save targets Pad_
    // A.xml, which is no longer the current preset's own file.
    processor.setPresetName ("Pad: A");
    changeFromHost ("filterReso", 0.9f);
    // The bytes the Replace above left, used to check that Cancel keeps them.
    const auto third = bytesOf (file);
    e.saveCurrentPreset (false);
    answerAlert ("Replace preset?", "Pad_ A.xml", "Cancel");
    EXPECT_EQ (bytesOf (file), third);
    // Cancelling the question leaves the edit unsaved, so the marker stays.
    EXPECT_TRUE (processor.isPresetDirty());
}

TEST_F (PresetActions, TheSaveDialogOpensOverTheEditorReadyToType)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditorOnScreen (120, 90);
    processor.setPresetName ("Glass Reed");

    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    auto* nameBox = dialog->getTextEditor ("name");
    ASSERT_NE (nameBox, nullptr);

    // The two centres may differ by at most 2 pixels, which allows for rounding when an odd size
    // is centred.
    const auto editorCentre = e.getScreenBounds().getCentre();
    const auto dialogCentre = dialog->getScreenBounds().getCentre();
    EXPECT_LE (editorCentre.getDistanceFrom (dialogCentre), 2) << "editor " << e.getScreenBounds().toString()
                                                              << ", dialog " << dialog->getScreenBounds().toString();

    EXPECT_TRUE (dispatchUntil ([&] { return nameBox->hasKeyboardFocus (false); }, 2000)) << "the name has the focus";
    // "Glass Reed" is 10 characters, so the selection from 0 to 10 covers the whole offered name.
    EXPECT_EQ (nameBox->getHighlightedRegion(), juce::Range<int> (0, 10)) << "and all of it is selected";

    // Typing replaces the suggestion.
    nameBox->insertTextAtCaret ("Dusk");
    // insertTextAtCaret replaces the selection, leaving only the new text.
    EXPECT_EQ (nameBox->getText(), "Dusk");
    // Button 0 cancels, so nothing is written.
    answerSaveDialog ("Dusk", 0);
    e.removeFromDesktop();
}

TEST_F (PresetActions, SavingOverALinkWritesTheFileItLeadsTo)
{
    auto& e = openEditor();
    // The result is not checked here: a later assert on the link's creation would fail if the
    // folder were missing.
    userFolder().createDirectory();
    const auto elsewhere = temporary.folder.getChildFile ("Shared");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile ("bass.xml");
    const juce::String name { "Linked Bass" };
    ASSERT_TRUE (target.replaceWithText (presetText (processor, &name)));
    const auto link = userFolder().getChildFile ("Linked Bass.xml");
    // createSymbolicLink is called on the target and takes the link to create, so "Linked
    // Bass.xml" in the user folder leads to Shared/bass.xml.
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    // Loading through the link sets the source to the link's own path, as the last checks confirm.
    e.loadUserPresetFile (link);
    ASSERT_EQ (processor.getPresetName(), name);
    changeFromHost ("filterCutoff", 1818.0f);
    // The quick save's target is the link, which is the current preset's own file, so no question
    // is asked.
    e.saveCurrentPreset (false);

    EXPECT_EQ (openAlertWindow(), nullptr) << "the current preset's own file";
    // The link itself is kept, and the new text is written to the file it points to.
    EXPECT_TRUE (link.isSymbolicLink()) << "still a link";
    EXPECT_EQ (link.getLinkedTarget(), target);
    const auto saved = readPresetFile (target);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (holdsValuesOf (processor, *saved)) << "the file it leads to has the new sound";
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Linked Bass.xml"));
    // The target's folder holds only the target, so nothing else was written beside it.
    EXPECT_EQ (vestrel::testing::namesIn (elsewhere), juce::StringArray ("bass.xml")) << "no temporary file left behind";
    EXPECT_EQ (processor.getPresetSource(), "user:" + link.getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());
}

TEST_F (PresetActions, TheReplaceQuestionNamesTheFileALinkLeadsTo)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the question needs a display";

    auto& e = openEditor();
    userFolder().createDirectory();
    const auto elsewhere = temporary.folder.getChildFile ("Documents");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile ("good take.xml");
    // The target holds something that is not this sound, so overwriting it is a real replacement.
    ASSERT_TRUE (target.replaceWithText ("<not this sound/>"));
    const auto link = userFolder().getChildFile ("Good.xml");
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    // Another preset in hand, saved as "Good": the question says which file changes.
    e.selectPresetIndex (3);
    changeFromHost ("filterCutoff", 1234.0f);
    processor.setPresetName ("Good");
    // "Good" leads to Good.xml, a link to another folder's file that is not the current preset's
    // source, so the question is asked.
    e.saveCurrentPreset (false);
    auto* question = openAlertWindow();
    ASSERT_NE (question, nullptr);
    saveSnapshot (question->createComponentSnapshot (question->getLocalBounds()), "preset-replace-link-question");
    // The question has to name the full path of the file that would change, not just the link.
    answerAlert ("Replace preset?", target.getFullPathName(), "Replace");

    // Written through the link, as before.
    EXPECT_EQ (vestrel::testing::kindOf (link), "link");
    const auto saved = readPresetFile (target);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (holdsValuesOf (processor, *saved));
    EXPECT_EQ (vestrel::testing::namesIn (elsewhere), juce::StringArray ("good take.xml"));

    // A plain file of the same name is named as itself.
    const auto plain = userFolder().getChildFile ("Plain.xml");
    // A regular file with the same kind of foreign content, to compare the wording with the link
    // case.
    ASSERT_TRUE (plain.replaceWithText ("<not this sound/>"));
    processor.setPresetName ("Plain");
    e.saveCurrentPreset (false);
    ASSERT_NE (openAlertWindow(), nullptr);
    // For a plain file the text does not mention a link.
    EXPECT_FALSE (openAlertWindow()->getDescription().contains ("link")) << openAlertWindow()->getDescription();
    answerAlert ("Replace preset?", "Plain.xml", "Cancel");
}

// None of these entries can be overwritten by a regular file, and the save must leave each one as
// it is.
TEST_F (PresetActions, SavingOverWhatIsNoFileLeavesItAndSaysSo)
{
    auto& e = openEditor();
    userFolder().createDirectory();
    // Builds a path under the user folder from a literal name.
    const auto at = [this] (const char* name) { return userFolder().getChildFile (name); };
    const auto outside = temporary.folder.getChildFile ("fifo");
    // A folder named like a preset file, a named pipe in the folder, and a link to a pipe outside
    // it.
    ASSERT_TRUE (at ("Empty.xml").createDirectory());
    ASSERT_TRUE (vestrel::testing::makeFifo (at ("Pipe.xml")));
    ASSERT_TRUE (vestrel::testing::makeFifo (outside));
    ASSERT_TRUE (vestrel::testing::makeLink (at ("Linked Pipe.xml"), outside.getFullPathName()));

    struct Case
    {
        const char* name;
        const char* kind;
        juce::File leadsTo;
    };
    // The kind each entry should still be afterwards. leadsTo is filled in only for links, whose
    // targets are checked as well.
    std::vector<Case> cases = { { "Empty", "folder", {} }, { "Pipe", "fifo", {} }, { "Linked Pipe", "link", outside } };

    // A device node, as the same device as /dev/null, only where the test may make one.
    if (vestrel::testing::runsAsRoot())
    {
        // Device nodes need root rights, so these two cases are added only when the process runs
        // as root.
        const auto device = temporary.folder.getChildFile ("null");
        ASSERT_TRUE (vestrel::testing::makeNullDevice (at ("Device.xml")));
        ASSERT_TRUE (vestrel::testing::makeNullDevice (device));
        ASSERT_TRUE (vestrel::testing::makeLink (at ("Linked Device.xml"), device.getFullPathName()));
        cases.push_back ({ "Device", "device", {} });
        cases.push_back ({ "Linked Device", "link", device });
    }

    // The folder's listing before any save, to show at the end that nothing was created or left
    // behind.
    const auto namesBefore = vestrel::testing::namesIn (userFolder());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from a factory entry each time gives a source that the failed save must leave
        // unchanged.
        e.selectPresetIndex (2);
        // The name picks which of the odd entries the quick save targets.
        processor.setPresetName (c.name);
        changeFromHost ("filterCutoff", 900.0f);
        const auto source = processor.getPresetSource();

        e.saveCurrentPreset (false);

        // The notice is only checked with a display. Its text says a regular file was expected.
        if (hasDisplay())
            answerAlert ("Preset not saved", "regular file", "OK");

        const auto file = userFolder().getChildFile (juce::String (c.name) + ".xml");
        // The entry has the same kind as before the save, so it was neither replaced nor removed.
        EXPECT_EQ (vestrel::testing::kindOf (file), c.kind);

        // A link still leads to the same place, and that place is still not a regular file.
        if (c.leadsTo != juce::File())
        {
            EXPECT_EQ (file.getLinkedTarget(), c.leadsTo);
            EXPECT_NE (vestrel::testing::kindOf (c.leadsTo), "file");
        }

        // The source, the marker and a direct writeUserPreset all agree that nothing was saved.
        EXPECT_EQ (processor.getPresetSource(), source);
        EXPECT_TRUE (processor.isPresetDirty()) << "nothing was saved";
        EXPECT_FALSE (e.writeUserPreset (userFolder(), c.name));
    }

    // Same listing as before the loop.
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), namesBefore) << "nothing made, nothing left behind";
}

TEST_F (PresetActions, AWriteThatFailsPartWayKeepsTheFileThatWasThere)
{
    auto& e = openEditor();
    userFolder().createDirectory();
    ASSERT_TRUE (e.writeUserPreset (userFolder(), "Keep"));
    const auto file = userFolder().getChildFile ("Keep.xml");
    const auto good = bytesOf (file);
    // More than 2000 bytes, so a 1000-byte limit is sure to stop the new write partway.
    ASSERT_GT (good.getSize(), 2000u);

    changeFromHost ("filterCutoff", 1500.0f);
    e.timerCallback();
    // The title shows the marker once the timer has run.
    ASSERT_EQ (title(), "Keep *");

    {
        // The disk fills up a kilobyte into the new file.
        const vestrel::testing::ScopedFileSizeLimit full (1000);
        // The save runs inside the limit's scope, and the limit is lifted at the closing brace.
        e.saveCurrentPreset (false);
    }

    // The earlier file survives byte for byte even though the new write was cut off.
    EXPECT_EQ (bytesOf (file), good) << "byte for byte the file that was there";
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Keep.xml")) << "no temporary file left behind";
    EXPECT_EQ (processor.getPresetName(), "Keep");
    EXPECT_TRUE (processor.isPresetDirty());
    e.timerCallback();
    EXPECT_EQ (title(), "Keep *") << "the marker stays: nothing was saved";

    // Without a display no notice window opens, so its look is checked only where one can open.
    if (hasDisplay())
    {
        auto* notice = openAlertWindow();
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (&notice->getLookAndFeel(), &e.getLookAndFeel());
        saveSnapshot (notice->createComponentSnapshot (notice->getLocalBounds()), "preset-not-saved-notice");
        // The notice's text mentions the disk being full.
        answerAlert ("Preset not saved", "full", "OK");
    }

    // With room again, the same save goes through.
    e.saveCurrentPreset (false);
    // The same quick save, now with no size limit, writes the file and clears the marker.
    const auto saved = readPresetFile (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (holdsValuesOf (processor, *saved));
    EXPECT_FALSE (processor.isPresetDirty());
}

TEST_F (PresetActions, TheLongestNameSavesAndLoadsBack)
{
    const ScopedUtf8Locale desktop;
    ASSERT_TRUE (desktop.isInPlace());
    auto& e = openEditor();
    userFolder().createDirectory();

    // Letters of three bytes each, markup and controls, far more than a name keeps.
    const auto given = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3<&\t"), 5000);
    // The given name is 20,000 characters (5000 repeats of four). cleanPresetName cuts it to
    // maximumPresetNameLength, the length setPresetName is expected to keep.
    const auto kept = vestrel::cleanPresetName (given);
    ASSERT_EQ (kept.length(), vestrel::maximumPresetNameLength);
    processor.setPresetName (given);
    // The processor cleans the name itself, giving the same result as the free function.
    EXPECT_EQ (processor.getPresetName(), kept);
    changeFromHost ("filterCutoff", 2222.0f);

    e.saveCurrentPreset (false);
    EXPECT_EQ (openAlertWindow(), nullptr) << "saved, under a shortened file name";
    const auto files = userFolder().findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (files.size(), 1);
    // The file name may exceed the stem limit only by the 4 bytes of ".xml".
    EXPECT_LE (static_cast<int> (files[0].getFileName().getNumBytesAsUTF8()), longestPresetFileStemBytes + 4);
    EXPECT_EQ (processor.getPresetSource(), "user:" + files[0].getFullPathName());
    EXPECT_FALSE (processor.isPresetDirty());

    // The file names the preset as the title does, and loads back.
    const auto saved = readPresetFile (files[0]);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("displayName"), kept);
    // A different name and sound first, so loading the file back has something to change.
    processor.setPresetInfo ("other", "");
    changeFromHost ("filterCutoff", 100.0f);
    e.loadUserPresetFile (files[0]);
    EXPECT_EQ (processor.getPresetName(), kept);
    EXPECT_TRUE (holdsValuesOf (processor, *saved));

    // So does the host's state that holds it.
    VestrelAudioProcessor restored;
    // The long name also survives the host's save-and-restore into a fresh processor.
    const auto state = hostStateOf (processor);
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.getPresetName(), kept);
}

// The save fails before writing anything: the folder cannot be made, or the file's name is taken
// by a folder.
TEST_F (PresetActions, AFailedWriteLeavesThePresetAsItWas)
{
    auto& e = openEditor();
    // A plain file where the preset folder should be, so creating that folder fails.
    const auto blocked = temporary.folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocked.replaceWithText ("a file where the folder should be"));

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::File folder;
    };
    // In the second case File::create makes "inside" together with its parent, so Stuck.xml
    // becomes a folder.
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
        // Each case starts from a refreshed title, so the marker check below comes from this
        // case's edit.
        e.timerCallback();
        processor.setPresetName ("Stuck");
        changeFromHost ("filterCutoff", 900.0f);
        const auto source = processor.getPresetSource();
        e.timerCallback();
        ASSERT_EQ (title(), "Stuck *");

        // The override lasts only for this iteration, and the first case points it at the blocked
        // path.
        const ScopedUserPresetFolderOverride folder (c.folder);
        e.saveCurrentPreset (false);

        EXPECT_EQ (processor.getPresetName(), "Stuck");
        EXPECT_EQ (processor.getPresetSource(), source);
        EXPECT_TRUE (processor.isPresetDirty());
        e.timerCallback();
        EXPECT_EQ (title(), "Stuck *") << "the marker stays: nothing was saved";

        if (hasDisplay())
            answerAlert ("Preset not saved", "Stuck", "OK");

        // A direct write to the same place fails too, confirming the failure comes from the file
        // system.
        EXPECT_FALSE (e.writeUserPreset (c.folder, "Stuck"));
    }

    // Only the folder the second case made remains, and the blocker is still a file.
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray ("Stuck.xml")) << "only the folder in the way, no leftovers";
    EXPECT_TRUE (blocked.existsAsFile());
    // An empty folder path is refused outright.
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
    // The jumps past the ends are clamped: 640 goes to 64, and -5 goes to 1. Previous at 1 and
    // next at 64 stay where they are.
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
        // Two edits before every step make the sound differ from the entry, so an actual reload is
        // visible in holdsValuesOf.
        changeFromHost ("filterCutoff", 1234.0f);
        changeFromHost ("outputGain", -9.0f);
        step.action();

        // Positions count from 1, and the catalogue's entries from 0.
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

    // The first entry is the name used whenever no preset name is set.
    EXPECT_EQ (entries.front()->displayName, "init clean");
}

// Opening only reads the restored source to place the counter and title. The state before and
// after must match.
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
    // A nullptr title means the name itself is shown. Only a "factory:" source naming a listed
    // file moves the counter, here to entry 21. Anything else opens at 1, and an empty name then
    // takes the first entry's name.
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
        // Serialised state text before and after opening is the same, so the editor loaded
        // nothing.
        EXPECT_EQ (processor.copyStateXml()->toString(), before) << "opening loads nothing";
        EXPECT_EQ (processor.getPresetSource(), c.source);
        // The editor is closed after each case, so the next openEditor starts fresh from the new
        // name and source.
        editor.reset();
    }
}

//==============================================================================
TEST_F (PresetActions, LoadingAUserFileNamesThePresetAndKeepsThePosition)
{
    auto& e = openEditor();
    e.selectPresetIndex (5);
    // The entry at index 4 is position 5, whose name the title falls back on.
    const auto fifth = e.getCatalogue().allEntries()[4]->displayName;

    // A sound of its own, written as files, then the processor moved elsewhere.
    changeFromHost ("filterCutoff", 777.0f);
    // Two edits give the sound the files will hold. The processor is then moved away before each
    // load.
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
    // Without a displayName attribute the file's name is used, dropping only the last extension,
    // so "Warm Keys.take2.xml" gives "Warm Keys.take2". An empty displayName gives an empty name,
    // and the title falls back to entry 5.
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
        // Each case starts at entry 5 with a different cutoff, so the load has something to
        // restore.
        e.selectPresetIndex (5);
        changeFromHost ("filterCutoff", 5000.0f);

        e.loadUserPresetFile (file);
        EXPECT_TRUE (holdsValuesOf (processor, *reference));
        EXPECT_EQ (processor.getPresetName(), c.name);
        EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
        EXPECT_FALSE (processor.isPresetDirty());
        // Loading a user file leaves the bank counter at 5.
        EXPECT_EQ (e.getCurrentPresetIndex(), 5);
        EXPECT_EQ (title(), c.title != nullptr ? juce::String (c.title) : fifth);
    }
}

// A preset file just under the readers' size limit that carries an element the
// plug-in doesn't write loads; a plain Save after it used to write that element back,
// larger, past the limit, and the preset could not be opened again.
TEST_F (PresetActions, WhatASaveWritesAfterALoadLoadsAgain)
{
    auto& e = openEditor();
    changeFromHost ("filterCutoff", 777.0f);
    const auto reference = processor.copyStateXml();
    const juce::String name { "Heavy" };
    // The foreign element pads the text to 1,048,000 bytes in all, as the size check shows. The
    // file name is not one the save would pick.
    const auto text = vestrel::testing::withForeignElement (presetText (processor, &name), 1048000);
    const auto file = temporary.folder.getChildFile ("heavy.xml");
    ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    ASSERT_EQ (file.getSize(), 1048000);

    changeFromHost ("filterCutoff", 5000.0f);
    e.loadUserPresetFile (file);
    // No notice opens, so the padded file was accepted.
    ASSERT_EQ (openAlertWindow(), nullptr) << "the file loads";
    ASSERT_TRUE (holdsValuesOf (processor, *reference));
    ASSERT_EQ (processor.getPresetName(), name);

    // Saved under the name "Heavy" into the user folder, not over heavy.xml.
    e.getHeader().presetStrip.handleMenuResult (1); // Save
    const auto saved = userFolder().getChildFile ("Heavy.xml");
    ASSERT_TRUE (saved.existsAsFile());
    // Under 32 KiB, so the foreign element was not written back.
    EXPECT_LT (saved.getSize(), 32768);

    changeFromHost ("filterCutoff", 5000.0f);
    e.loadUserPresetFile (saved);
    // Loading the saved file raises no notice and restores the sound.
    EXPECT_EQ (openAlertWindow(), nullptr) << "the saved preset is refused";
    EXPECT_TRUE (holdsValuesOf (processor, *reference));
    EXPECT_EQ (processor.getPresetSource(), "user:" + saved.getFullPathName());
}

TEST_F (PresetActions, ALoadedUserPresetShowsTheMarkerOnceEdited)
{
    // The title is refreshed on the timer, and this test waits for it rather than calling
    // timerCallback.
    auto& e = openEditorOnScreen (0, 0); // the marker comes with the timer, which runs on screen
    const juce::String name { "Glass Reed" };
    const auto file = temporary.folder.getChildFile ("reed.xml");
    ASSERT_TRUE (file.replaceWithText (presetText (processor, &name)));

    e.loadUserPresetFile (file);
    // Up to 2 seconds of message loop for the timer to show the loaded name.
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
    // The three-byte mark in front of the same UTF-8 text.
    utf8WithMark.append ("\xef\xbb\xbf", 3);
    utf8WithMark.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // The same preset in four encodings, each of which must load to the same name and sound.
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
        // A different name and cutoff before each load, so each file has to set them itself.
        processor.setPresetInfo ("other", "");
        changeFromHost ("filterCutoff", 9000.0f);

        e.loadUserPresetFile (file);
        EXPECT_EQ (processor.getPresetName(), name);
        EXPECT_TRUE (holdsValuesOf (processor, *reference));
    }
}

TEST_F (PresetActions, FilesThatArentPresetsChangeNothingAndSaySo)
{
    auto& e = openEditor();
    e.selectPresetIndex (7);
    changeFromHost ("filterCutoff", 4321.0f);

    // A learnt controller, to see that it stays too.
    auto learnt = processor.copyStateXml();
    // A controller binding for CC 7 to filterReso, added to the state to show a refused load keeps
    // bindings as well.
    auto* map = learnt->createNewChildElement ("MIDILEARN")->createNewChildElement ("MAP");
    map->setAttribute ("cc", 7);
    map->setAttribute ("param", "filterReso");
    // The preset record in the state: name, source and the edited marker, set to 1.
    auto* record = learnt->createNewChildElement ("UISTATE");
    record->setAttribute ("presetName", processor.getPresetName());
    record->setAttribute ("presetSource", processor.getPresetSource());
    record->setAttribute ("presetDirty", 1);
    juce::MemoryBlock chunk;
    // copyXmlToBinary writes an 8-byte header before the UTF-8 text. That is why the check below
    // skips 8 bytes.
    juce::AudioProcessor::copyXmlToBinary (*learnt, chunk);
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    const auto state = hostStateOf (processor);
    // The binding is in the host state before any load is tried.
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, static_cast<int> (state.getSize()) - 8)
                     .contains ("<MAP cc=\"7\" param=\"filterReso\"/>"));

    const auto before = hostStateOf (processor);

    // A preset nested far deeper than any state, which would take the host's stack.
    constexpr int depth = 100000;
    // 100,000 "<p>" and 100,000 "</p>" come to 700,000 bytes plus the wrapper, under the text
    // limit as the next assert checks, so only the depth can refuse it.
    juce::MemoryOutputStream deep;
    deep << "<PARAMS displayName=\"Deep\">";
    for (int i = 0; i < depth; ++i)
        deep << "<p>";
    for (int i = 0; i < depth; ++i)
        deep << "</p>";
    deep << "</PARAMS>";
    ASSERT_LT (deep.getDataSize(), static_cast<size_t> (vestrel::maximumXmlTextBytes)) << "refused for its depth, not its size";

    // Repeats a valid PARAM line until the text reaches at least 5 MiB (5,242,880 bytes), so only
    // its size can refuse it.
    juce::MemoryOutputStream huge;
    huge << "<PARAMS displayName=\"Huge\">";
    while (huge.getDataSize() < 5u * 1024u * 1024u)
        huge << "<PARAM id=\"filterCutoff\" value=\"100\"/>";
    huge << "</PARAMS>";

    // The plug-in's own settings file, as it is written.
    juce::PropertiesFile settings (temporary.folder.getChildFile ("Vestrel.settings"), vestrel::ui::settingsFileOptions());
    settings.setValue ("displayScale", 1.25);
    settings.setValue ("fav_murk_line.xml", true);
    // Writes the settings file in place, so the case below reads exactly what the settings writer
    // produced.
    ASSERT_TRUE (settings.saveIfNeeded());

    struct Case
    {
        const char* fileName;
        juce::String text;
        const char* said;
    };
    // Each file and the words the notice must hold. Only the oversized file is refused for its
    // size. The others fail as presets: too deep, not XML, empty, unclosed, another format,
    // another root, or an unknown parameter id.
    const Case cases[] = {
        { "deep.xml", deep.toString(), "is not a Vestrel preset" },
        { "huge.xml", huge.toString(), "is far too large to be a preset" },
        { "notes.xml", "just some notes, not XML", "is not a Vestrel preset" },
        { "empty.xml", "", "is not a Vestrel preset" },
        { "cut.xml", "<PARAMS displayName=\"Cut\"><PARAM id=\"filterCutoff\" value=\"100\"/>", "is not a Vestrel preset" },
        { "Vestrel.settings", settings.getFile().loadFileAsString(), "is not a Vestrel preset" },
        { "picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" displayName=\"Square\">"
                         "<rect id=\"filterReso\" value=\"1\" width=\"4\" height=\"4\"/></svg>", "is not a Vestrel preset" },
        { "other.xml", "<PARAMS displayName=\"Other\"><PARAM id=\"someoneElses\" value=\"1\"/></PARAMS>", "is not a Vestrel preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = temporary.folder.getChildFile (c.fileName);

        // The settings file is already on disk as the settings writer left it, so it is not
        // rewritten here.
        if (file.getFileName() != "Vestrel.settings")
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        e.loadUserPresetFile (file);
        // The whole host state, bindings included, must be unchanged after each refusal.
        EXPECT_EQ (hostStateOf (processor), before) << "parameters, bindings, name, source and marker as they were";

        if (hasDisplay())
            answerAlert ("Preset not loaded", juce::String (c.fileName) + juce::String::fromUTF8 ("\xe2\x80\x9d ") + c.said, "OK");
    }

    // A file that has gone says so too; a cancelled chooser says nothing.
    e.loadUserPresetFile (temporary.folder.getChildFile ("gone.xml"));
    // A missing file changes nothing either.
    EXPECT_EQ (hostStateOf (processor), before);

    if (hasDisplay())
        answerAlert ("Preset not loaded", "could not be found", "OK");

    // An empty File stands for a cancelled chooser, which shows no notice.
    e.loadUserPresetFile (juce::File());
    EXPECT_EQ (hostStateOf (processor), before);
    EXPECT_EQ (openAlertWindow(), nullptr);
}

// An audition swaps the sound but keeps the user preset's name and source, so the marker has to
// appear.
TEST_F (PresetActions, AfterAnAuditionThePresetCountsAsChanged)
{
    auto& e = openEditor();
    const juce::String name { "Mine" };
    const auto file = temporary.folder.getChildFile ("mine.xml");
    ASSERT_TRUE (file.replaceWithText (presetText (processor, &name)));
    e.loadUserPresetFile (file);
    e.timerCallback();
    ASSERT_EQ (title(), "Mine");

    // An audition in the browser: another sound under the user preset's name.
    auto& list = presetListOf (e);
    // onAudition is a callback of the list. It is asserted to exist before it is called.
    ASSERT_NE (list.onAudition, nullptr);
    // Auditions the entry at index 3 of the list, as a click in the browser would.
    list.onAudition (3);
    e.timerCallback();

    EXPECT_EQ (processor.getPresetName(), "Mine");
    EXPECT_EQ (processor.getPresetSource(), "user:" + file.getFullPathName());
    EXPECT_TRUE (processor.isPresetDirty());
    // The title shows the marker because the sound playing is no longer the saved file.
    EXPECT_EQ (title(), "Mine *") << "the title doesn't claim the auditioned sound is the saved one";
}

// In both situations the file is named as the title was before the audition, and it holds the
// auditioned sound.
TEST_F (PresetActions, AfterAnAuditionSaveKeepsTheSoundHeardUnderTheNameShown)
{
    // A project the host saved earlier: another sound, recorded as "init shape", edited.
    juce::MemoryBlock earlierProject;
    {
        VestrelAudioProcessor earlier;
        // A recorded factory source and name, which the edits below turn into an edited preset.
        earlier.setPresetInfo ("init shape", "factory:init_shape.xml");

        // Each value is in the parameter's own units and is converted to 0..1 before it is set.
        for (const auto& [id, value] : { std::pair { "osc1Wave", 5.0f }, { "osc2Detune", 7.0f }, { "glideTime", 0.09f } })
        {
            auto& p = *earlier.apvts.getParameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        // The edits mark the earlier project as changed before it is saved.
        ASSERT_TRUE (earlier.isPresetDirty());
        earlier.getStateInformation (earlierProject);
    }

    // A fresh processor's state, restored before each situation so both start from the same point.
    const auto newInstance = hostStateOf (processor);
    const auto scream = vestrel::presets::loadFactoryPresetXml ("resonant_scream.xml");
    ASSERT_NE (scream, nullptr);

    struct Situation
    {
        const char* what;
        std::function<void (Editor&)> arrange;
        juce::String nameShown;
    };

    const Situation situations[] = {
        { "a new instance, named after its place in the bank", [] (Editor&) {}, "init clean" },
        { "a project the host restores while the editor is open",
          [&] (Editor& e)
          {
              // The editor's own edit comes first, then the host restores the earlier project over
              // it while the editor stays open.
              e.selectPresetIndex (1);
              changeFromHost ("filterCutoff", 3210.0f);
              e.timerCallback();
              ASSERT_EQ (title(), "init clean *");
              processor.setStateInformation (earlierProject.getData(), static_cast<int> (earlierProject.getSize()));
          },
          "init shape" },
    };

    for (const auto& situation : situations)
    {
        SCOPED_TRACE (situation.what);
        // Each situation starts from the fresh state, an empty user folder and a new editor.
        processor.setStateInformation (newInstance.getData(), static_cast<int> (newInstance.getSize()));
        userFolder().deleteRecursively();
        auto& e = openEditor();
        situation.arrange (e);
        e.timerCallback();

        // Audition "resonant scream" in the browser, close it, choose "Save preset".
        e.showOverlay (Editor::browserOverlay);
        // The list is found by position inside the browser that was just shown.
        auto& list = presetListOf (e);
        // Searching narrows the list, and the first hit has to be the entry wanted.
        list.onSearchChanged ("resonant scream");
        ASSERT_FALSE (list.entries.empty());
        ASSERT_EQ (list.entries[0]->displayName, "resonant scream");
        list.onAudition (0);
        // Closing the browser keeps the auditioned sound playing.
        e.getBrowser()->onClose();
        e.timerCallback();
        ASSERT_TRUE (holdsValuesOf (processor, *scream)) << "the auditioned sound plays";
        EXPECT_EQ (title(), situation.nameShown + " *");

        // Menu item 1 saves without a dialog, under the name the title shows.
        e.getHeader().presetStrip.handleMenuResult (1);

        // One file, named as the title was, holding the sound heard; the title now
        // shows it saved.
        EXPECT_EQ (vestrel::testing::namesIn (userFolder()).joinIntoString (", "), situation.nameShown + ".xml");
        // After the save, the title shows the name without the marker.
        EXPECT_EQ (title(), situation.nameShown);

        // Only read when the file exists. A missing file has already failed the listing check
        // above.
        if (const auto saved = readPresetFile (userFolder().getChildFile (situation.nameShown + ".xml")))
        {
            EXPECT_EQ (saved->getStringAttribute ("displayName"), situation.nameShown);
            EXPECT_TRUE (holdsValuesOf (processor, *saved));
        }
    }

    // The restored project's place in the bank shows in the counter too.
    EXPECT_EQ (editor->getCurrentPresetIndex(), 2);
}

TEST_F (PresetActions, StepsOntoEntriesThatCantLoadMoveOnAndKeepThePreset)
{
    // A catalogue built before the override, so it still lists every entry and its file name.
    const vestrel::presets::Catalogue bank;
    const auto entries = bank.allEntries();
    // Entries at index 1, 2 and 3, which are positions 2 to 4 in the bank.
    const auto missing = vestrel::presets::resourceIdentifierFor (entries[1]->xmlFile);
    const auto notXml = vestrel::presets::resourceIdentifierFor (entries[2]->xmlFile);
    const auto notAPreset = vestrel::presets::resourceIdentifierFor (entries[3]->xmlFile);

    // The shipped bank with its second entry left out of the build, its third not XML
    // and its fourth someone else's XML.
    const vestrel::presets::ScopedEmbeddedResourcesOverride damaged (
        [real = vestrel::presets::embeddedResources(), missing, notXml, notAPreset] (const char* identifier, int& size) -> const char*
        {
            // Static arrays, so the pointers the lookup hands back stay valid after it returns.
            static const char garbage[] = "\x89PNG not a preset";
            static const char stranger[] = "<PROPERTIES><VALUE name=\"octave\" val=\"2\"/></PROPERTIES>";

            if (missing == identifier)
            {
                size = 0;
                return nullptr;
            }

            // sizeof minus one leaves out each literal's closing NUL from the reported size.
            for (const auto& [name, bytes, count] : { std::tuple { notXml, garbage, sizeof (garbage) - 1 },
                                                      std::tuple { notAPreset, stranger, sizeof (stranger) - 1 } })
            {
                if (name == identifier)
                {
                    size = static_cast<int> (count);
                    return bytes;
                }
            }

            // All other resources come from the real table, so entry 5 still loads.
            return real (identifier, size);
        });

    CapturedLog log;
    auto& e = openEditor();
    // The missing resource already shows in the editor's catalogue as not available.
    ASSERT_FALSE (e.getCatalogue().allEntries()[1]->available);
    e.selectPresetIndex (1);
    changeFromHost ("filterCutoff", 3210.0f);
    e.timerCallback();
    const auto before = hostStateOf (processor);
    // The log's length before stepping. Each failed step should add exactly one line.
    const auto loggedBefore = log.lines.size();

    // Three steps onto the three damaged entries.
    for (int position = 2; position <= 4; ++position)
    {
        SCOPED_TRACE (position);
        e.getHeader().onNextPreset();

        EXPECT_EQ (e.getCurrentPresetIndex(), position) << "stepping goes on past it";
        EXPECT_EQ (hostStateOf (processor), before) << "sound, name, source and marker stay";
        // The title keeps the first entry's name with the marker, because nothing was loaded over
        // it.
        EXPECT_EQ (title(), entries[0]->displayName + " *");
        // At position p there are p - 1 new lines: one for each damaged entry passed so far.
        ASSERT_EQ (log.lines.size(), loggedBefore + position - 1);
        // The newest line begins with the failed entry's quoted name.
        EXPECT_TRUE (log.lines[log.lines.size() - 1].startsWith ("factory preset: '" + entries[static_cast<size_t> (position - 1)]->displayName + "'"))
            << log.lines[log.lines.size() - 1];
    }

    // Entry 5 is intact, so stepping onto it loads it and clears the marker.
    e.getHeader().onNextPreset();
    EXPECT_EQ (e.getCurrentPresetIndex(), 5);
    EXPECT_EQ (processor.getPresetName(), entries[4]->displayName);
    EXPECT_FALSE (processor.isPresetDirty());
}

TEST_F (PresetActions, RenameStartsFromTheNameWithoutTheMarker)
{
    auto& e = openEditor();
    // Put on the desktop so the strip's mouse handling can open the rename box.
    e.addToDesktop (0);
    e.setVisible (true);
    processor.setPresetName ("Night Drive");
    changeFromHost ("outputGain", -3.0f);
    e.timerCallback();
    ASSERT_EQ (title(), "Night Drive *");

    auto& strip = e.getHeader().presetStrip;
    // A press at (120, 27) in the strip opens the rename box.
    strip.mouseDown (vestrel::ui::testing::browser::mouseAt (strip, 120, 27));
    auto* renameBox = strip.getRenameEditor();
    ASSERT_NE (renameBox, nullptr);
    // The box starts from the name without the " *" marker.
    EXPECT_EQ (renameBox->getText(), "Night Drive");

    // Committed unchanged, the name stays the name, and the marker stays a marker.
    strip.commitRename();
    // An unchanged commit neither renames nor saves, so the marker stays.
    EXPECT_EQ (processor.getPresetName(), "Night Drive");
    EXPECT_TRUE (processor.isPresetDirty());
    EXPECT_EQ (title(), "Night Drive *");

    // With no name of its own, the preset is called what the title shows.
    processor.setPresetInfo ({}, {});
    // The title is refreshed directly, after the name and source were cleared.
    e.refreshPresetTitle();
    strip.mouseDown (vestrel::ui::testing::browser::mouseAt (strip, 120, 27));
    ASSERT_NE (strip.getRenameEditor(), nullptr);
    // With no name set, the box starts from the first bank entry's name, which is what the title
    // shows.
    EXPECT_EQ (strip.getRenameEditor()->getText(), e.getCatalogue().allEntries()[0]->displayName);
    // Cancelled here, and the editor taken off the desktop.
    strip.cancelRename();
    e.removeFromDesktop();
}

TEST_F (PresetActions, LoadFromFileAsksInTheUserFolderAndLoadsTheAnswer)
{
    auto& e = openEditor();
    const juce::String name { "Chosen" };
    const auto file = temporary.folder.getChildFile ("chosen.xml");
    // The file holds drive at 12, and the processor is set back to 0, so a load is visible as the
    // change back.
    changeFromHost ("driveGain", 12.0f);
    ASSERT_TRUE (file.replaceWithText (presetText (processor, &name)));
    changeFromHost ("driveGain", 0.0f);

    std::vector<PresetFileRequest> requests;
    std::vector<std::function<void (const juce::File&)>> answers;
    // Records each request and keeps its callback without calling it, so answers can arrive later,
    // even after the editor is gone.
    const ScopedPresetFileChooserOverride chooser ([&] (const PresetFileRequest& r, std::function<void (const juce::File&)> onChosen)
                                                   {
                                                       requests.push_back (r);
                                                       answers.push_back (std::move (onChosen));
                                                   });

    // Menu item 3 asks for a file through the chooser.
    e.getHeader().presetStrip.handleMenuResult (3);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Load Vestrel preset");
    EXPECT_EQ (requests[0].startingFolder, userFolder());
    EXPECT_TRUE (userFolder().isDirectory()) << "made before the dialog opens in it";
    EXPECT_EQ (requests[0].pattern, "*.xml");
    // openMode is 1 and canSelectFiles is 4, so the flags together come to the 5 checked next.
    EXPECT_EQ (requests[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (requests[0].flags, 5);

    // Cancelled: nothing. Chosen: loaded, later, whenever the answer comes.
    answers[0] (juce::File());
    EXPECT_NE (processor.getPresetName(), name);
    // Loading happens only when a file is passed to the callback.
    answers[0] (file);
    EXPECT_EQ (processor.getPresetName(), name);
    EXPECT_EQ (valueOf ("driveGain"), 12.0f);

    // An answer that comes after the editor has closed goes nowhere.
    e.loadPresetFromFile();
    // The second request keeps a callback whose editor is deleted just below.
    ASSERT_EQ (answers.size(), 2u);
    editor.reset();
    processor.setPresetInfo ("Still", "");
    // A late answer changes nothing: the name stays "Still".
    answers[1] (file);
    EXPECT_EQ (processor.getPresetName(), "Still");
}

// Three routes to the same reveal: the editor call, menu item 4 and the settings panel button.
TEST_F (PresetActions, RevealShowsTheUserFolderMadeIfMissing)
{
    auto& e = openEditor();
    std::vector<juce::File> shown;
    const ScopedFolderRevealOverride reveal ([&] (const juce::File& folder)
                                             {
                                                 // By the time the folder reaches the reveal it
                                                 // already exists.
                                                 EXPECT_TRUE (folder.isDirectory());
                                                 shown.push_back (folder);
                                             });

    // The folder is missing at first, so the reveal has to create it.
    ASSERT_FALSE (userFolder().exists());
    e.revealUserPresetFolder();
    e.getHeader().presetStrip.handleMenuResult (4);
    e.getSettingsPanel().getRevealButton().triggerClick();
    // All three calls may finish later on the message loop, so the checks wait for them.
    ASSERT_TRUE (dispatchUntil ([&] { return shown.size() == 3; }));

    for (const auto& folder : shown)
        EXPECT_EQ (folder, userFolder());
}

TEST_F (PresetActions, RevealHandsTheFolderToTheFileManagerAsItIsOrSaysWhyItCant)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the notice needs a display";

    // A folder whose name a shell would read as commands, quotes and escapes. Were a
    // shell to see it, the two commands would each leave a file in the working folder.
    const auto work = temporary.folder.getChildFile ("work");
    // The folder's name holds command substitutions, quotes, a backslash and a variable. The
    // preset folder is User inside it.
    const auto odd = temporary.folder.getChildFile ("odd $(echo > ran1) `echo > ran2` \"q\" 'a' back\\slash $HOME")
                         .getChildFile ("User");
    const ScopedUserPresetFolderOverride oddFolder (odd);
    ASSERT_TRUE (work.createDirectory());
    // Inside this scope the working directory is "work", where any command that ran would leave
    // its file.
    auto inWork = std::make_unique<browser::WorkingDirectoryScope> (work);
    // Snapshots are kept in memory and only written once the working directory is back.
    std::vector<std::pair<juce::String, juce::Image>> notices; // saved once back in the usual folder

    // A stand-in for the desktop's opener: it writes each argument it was given,
    // each followed by a NUL, and ends with the status the case asks for.
    const auto bin = temporary.folder.getChildFile ("bin");
    const auto record = temporary.folder.getChildFile ("arguments");
    const vestrel::testing::ScopedPath path (bin);

    struct Case
    {
        const char* description;
        int status; // of the stand-in; -1 for no opener on PATH at all
        const char* notice; // words the notice holds; empty for none
    };

    // A status of 0 shows the folder without a notice, 3 gives a notice quoting the status, and -1
    // leaves no opener at all.
    const Case cases[] = {
        { "an opener that shows the folder", 0, "" },
        { "an opener that finds no file manager", 3, "xdg-open could not open it (it ended with status 3" },
        { "no opener installed", -1, "no program to open folders was found (xdg-open is not installed)" },
    };

    // The reveal goes through the real opening code, not a recording callback.
    const ScopedFolderRevealOverride system (showInSystemFileBrowser);
    auto& e = openEditorOnScreen (120, 90);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh bin folder and no record before each case, so what is found belongs to this case
        // alone.
        bin.deleteRecursively();
        record.deleteFile();
        ASSERT_TRUE (bin.createDirectory());

        // For the no-opener case nothing is written to bin.
        if (c.status >= 0)
        {
            const auto script = bin.getChildFile ("xdg-open");
            // The script writes each argument followed by a NUL into the record file and exits
            // with the case's status. It is written with plain LF line ends so the shell reads it.
            ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                                                 + record.getFullPathName() + "'\nexit " + juce::String (c.status) + "\n",
                                                 false, false, "\n"));
            // Made executable, so it can be run as a program.
            ASSERT_TRUE (script.setExecutePermission (true));
        }

        e.getSettingsPanel().getRevealButton().triggerClick();

        if (juce::String (c.notice).isEmpty())
        {
            // The record appears only once the opener has run, and this allows up to 5 seconds.
            ASSERT_TRUE (dispatchUntil ([&] { return record.existsAsFile(); }, 5000)) << "the opener never ran";
            dispatchUntil ([] { return false; }, 300); // a notice would be up by now
            EXPECT_EQ (openAlertWindow(), nullptr);

            juce::MemoryBlock arguments;
            ASSERT_TRUE (record.loadFileAsData (arguments));
            // The record holds exactly the path and one NUL: one argument, with nothing split or
            // expanded.
            EXPECT_EQ (arguments.toString(), odd.getFullPathName() + juce::String::charToString (0))
                << "one argument: the folder's path, character for character";
        }
        else
        {
            ASSERT_TRUE (dispatchUntil ([] { return openAlertWindow() != nullptr; }, 5000)) << "nothing said why";
            auto* notice = openAlertWindow();
            EXPECT_EQ (notice->getName(), "Folder not shown");
            EXPECT_TRUE (notice->getDescription().contains (c.notice)) << notice->getDescription();
            // The notice also gives the folder's full path.
            EXPECT_TRUE (notice->getDescription().contains (odd.getFullPathName())) << "where the folder is";
            // The name tells the two failing cases apart, and the image is taken at 2x.
            notices.emplace_back (juce::String ("reveal-notice-") + (c.status < 0 ? "no-opener" : "opener-failed") + "-2x",
                                  notice->createComponentSnapshot (notice->getLocalBounds(), true, 2.0f));
            answerAlert ("Folder not shown", "could not be shown", "OK");
        }

        // The folder exists in every case, including failed reveals.
        EXPECT_TRUE (odd.isDirectory());
        // Nothing appeared in the working folder, so no part of the name ran as a command.
        EXPECT_EQ (vestrel::testing::namesIn (work).joinIntoString (", "), "") << "a shell ran parts of the folder's name";
    }

    // The editor goes first, then the working directory is restored before the snapshots are
    // saved.
    e.removeFromDesktop();
    inWork.reset();

    for (const auto& [name, image] : notices)
        saveSnapshot (image, name);
}

TEST_F (PresetActions, ClosingTheEditorTakesTheSaveDialogAlong)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the dialog needs a display";

    auto& e = openEditor();
    e.saveCurrentPreset (true);
    auto* dialog = openAlertWindow();
    ASSERT_NE (dialog, nullptr);
    // A name is typed but never confirmed.
    dialog->getTextEditor ("name")->setText ("Orphan");

    // Closing the editor has to close the dialog it opened.
    editor.reset();
    EXPECT_TRUE (dispatchUntil ([] { return openAlertWindow() == nullptr; }));
    // 50 ms more of message loop, for any callback the closed dialog might still have queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The typed name was never saved.
    EXPECT_EQ (vestrel::testing::namesIn (userFolder()), juce::StringArray());
}
