// The editor's preset actions: stepping through the factory bank, taking over what
// the browser loaded, saving and loading user preset files, and the preset title.

#include "ui/Editor.h"

#include "processor/PluginProcessor.h"
#include "processor/RegularFileRead.h"
#include "processor/VerifiedFileWrite.h"
#include "processor/XmlNesting.h"
#include "ui/FactoryPresetLoad.h"
#include "ui/binding/FocusKeeper.h"
#include "ui/platform/FolderReveal.h"

#include <utility>

namespace vestrel::ui
{
namespace
{
// The preset source identifiers the processor keeps with the host's project.
const juce::String factorySourcePrefix { "factory:" };
const juce::String userSourcePrefix { "user:" };

const juce::String displayNameAttribute { "displayName" };
const juce::String presetFileExtension { ".xml" };

// Names used when the user gave none.
const juce::String unnamedPresetName { "untitled" };
const juce::String emptyFileName { "preset" };

// Dialog results.
constexpr int saveButtonResult = 1;
constexpr int replaceButtonResult = 1;
constexpr int cancelButtonResult = 0;
constexpr int okButtonResult = 1;

juce::File& userPresetFolderOverride()
{
    static juce::File folder;
    return folder;
}

PresetFileChooser& presetFileChooser()
{
    static PresetFileChooser chooser = showNativeFileChooser;
    return chooser;
}

// A failure to create the folder is not reported: the action that needed it finds
// out for itself.
void createFolderIfMissing (const juce::File& folder)
{
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();
}

// Where a preset of this name (already cleaned) is saved.
juce::File presetFileIn (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (sanitisePresetFileName (name) + presetFileExtension);
}

juce::String quoted (const juce::String& text)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + text + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}
} // namespace

//==============================================================================
juce::File getUserPresetFolder()
{
    if (const auto& folder = userPresetFolderOverride(); folder != juce::File())
        return folder;

    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (base == juce::File())
        return {};

    return base.getChildFile ("Vestrel").getChildFile ("User");
}

juce::String sanitisePresetFileName (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return emptyFileName;

    juce::String result;
    result.preallocateBytes (trimmed.getNumBytesAsUTF8());
    size_t bytes = 0;

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A leading dot would make a hidden file ("." saved as "..xml").
        const bool keep = juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '_'
                          || (c == '.' && result.isNotEmpty());
        const auto kept = keep ? c : static_cast<juce::juce_wchar> ('_');

        // A name too long for the file system is shortened, not refused.
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (kept);
        if (bytes > static_cast<size_t> (longestPresetFileStemBytes))
            break;

        result += kept;
    }

    return result;
}

ScopedUserPresetFolderOverride::ScopedUserPresetFolderOverride (const juce::File& folder)
    : previous (std::exchange (userPresetFolderOverride(), folder))
{
}

ScopedUserPresetFolderOverride::~ScopedUserPresetFolderOverride() { userPresetFolderOverride() = previous; }

void showNativeFileChooser (const PresetFileRequest& request, std::function<void (const juce::File&)> onChosen)
{
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startingFolder, request.pattern, true);

    // The callback holds the chooser, which lives until its answer has been handed on.
    chooser->launchAsync (request.flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                          { onChosen (finished.getResult()); });

    // The framework's own dialog (where the desktop offers none) opens in the middle
    // of the screen, wherever the editor is; it belongs over the editor, as the
    // alert windows do. A desktop's dialog runs in a process of its own.
    if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        box != nullptr && request.centredOn != nullptr)
        box->centreAroundComponent (request.centredOn, box->getWidth(), box->getHeight());
}

ScopedPresetFileChooserOverride::ScopedPresetFileChooserOverride (PresetFileChooser chooser)
    : previous (std::exchange (presetFileChooser(), std::move (chooser)))
{
}

ScopedPresetFileChooserOverride::~ScopedPresetFileChooserOverride() { presetFileChooser() = std::move (previous); }

//==============================================================================
void Editor::saveCurrentPreset (bool askForName)
{
    const auto folder = getUserPresetFolder();
    createFolderIfMissing (folder);

    // Under the name the title shows: a preset without a name of its own goes by its
    // place in the bank there.
    auto name = shownPresetName();

    if (name.isEmpty())
        name = unnamedPresetName;

    if (askForName)
        askForPresetName (folder, name);
    else
        savePreset (folder, name); // trimmed for the file name only
}

void Editor::askForPresetName (const juce::File& folder, const juce::String& suggestedName)
{
    // A second request while the dialog is open brings the open one back.
    if (saveDialog != nullptr && saveDialog->isCurrentlyModal())
    {
        saveDialog->toFront (true);
        return;
    }

    auto* dialog = new juce::AlertWindow ("Save preset", "Name your preset", juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("name", suggestedName, "Preset name:", false);
    dialog->addButton ("Save", saveButtonResult, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", cancelButtonResult, juce::KeyPress (juce::KeyPress::escapeKey));

    auto* nameBox = dialog->getTextEditor ("name");
    nameBox->setInputRestrictions (maximumPresetNameLength);

    // An empty name saves nothing, so Save (and Return) stay off until there is one:
    // a Save that closed the dialog without saving would look as if it had saved.
    for (auto* child : dialog->getChildren())
    {
        if (auto* saveButton = dynamic_cast<juce::Button*> (child); saveButton != nullptr && saveButton->getName() == "Save")
        {
            nameBox->onTextChange = [nameBox, saveButton] { saveButton->setEnabled (nameBox->getText().trim().isNotEmpty()); };
            nameBox->onTextChange();
        }
    }
    // The buttons come first in the dialog's focus order; the name goes before them,
    // so it is what has the focus whenever the dialog's window gets it.
    nameBox->setExplicitFocusOrder (1);

    openDialog (saveDialog, dialog,
                [folder] (Editor& editor, juce::AlertWindow& answered, int result)
                {
                    if (result != saveButtonResult)
                        return;

                    const auto* box = answered.getTextEditor ("name");
                    const auto typed = box != nullptr ? box->getText().trim() : juce::String();

                    if (typed.isNotEmpty())
                        editor.savePreset (folder, typed);
                });

    // Typing replaces the whole suggestion at once.
    nameBox->grabKeyboardFocus();
    nameBox->selectAll();
}

void Editor::savePreset (const juce::File& folder, const juce::String& name)
{
    const auto file = presetFileIn (folder, cleanPresetName (name));

    // Names that differ may share a file ("Pad: A" and "Pad? A"): another preset's
    // file is replaced only when the user says so. What is no file at all (a folder,
    // a FIFO, a device) is never replaced: the write refuses it and says why.
    if (folder == juce::File() || ! file.existsAsFile() || isCurrentUserPreset (file)
        || whyNotReplaceable (file).isNotEmpty())
    {
        writeUserPreset (folder, name);
        return;
    }

    // A link in the user folder is written through: the question names the file that
    // will change, wherever it is.
    const auto written = fileReplacedBy (file);
    const auto question = written == file
                              ? "A preset file " + quoted (file.getFileName()) + " is already in the user folder. Replace it with this sound?"
                              : "A preset file " + quoted (file.getFileName()) + " is already in the user folder, as a link to "
                                    + quoted (written.getFullPathName()) + ". Replace that file with this sound?";

    auto* dialog = new juce::AlertWindow ("Replace preset?", question, juce::MessageBoxIconType::NoIcon, this);
    dialog->addButton ("Replace", replaceButtonResult);
    dialog->addButton ("Cancel", cancelButtonResult, juce::KeyPress (juce::KeyPress::escapeKey),
                       juce::KeyPress (juce::KeyPress::returnKey));

    // Cancel is the button with the focus: a Return meant for the name just typed
    // must not replace another preset's file. Replace takes a click (or Tab first).
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "Replace")
            button->setExplicitFocusOrder (2);

    openDialog (replaceDialog, dialog,
                [folder, name] (Editor& editor, juce::AlertWindow&, int result)
                {
                    if (result == replaceButtonResult)
                        editor.writeUserPreset (folder, name);
                });
}

bool Editor::isCurrentUserPreset (const juce::File& file) const
{
    const auto source = processor.getPresetSource();

    if (! source.startsWith (userSourcePrefix))
        return false;

    const auto path = source.substring (userSourcePrefix.length());
    return juce::File::isAbsolutePath (path) && juce::File (path) == file;
}

bool Editor::writeUserPreset (const juce::File& folder, const juce::String& givenName)
{
    // The name as the processor will keep it, so the file says what the title shows.
    const auto name = cleanPresetName (givenName);
    const auto file = presetFileIn (folder, name);
    const auto xml = processor.copyStateXml();

    juce::String problem;

    if (folder == juce::File())
        problem = "there is no user preset folder on this system";
    else if (xml == nullptr)
        problem = "the sound could not be read";
    else
    {
        xml->setAttribute (displayNameAttribute, name);

        if (const auto why = replaceFileWithText (file, xml->toString()); why.isNotEmpty())
            problem = "writing " + quoted (file.getFullPathName()) + " failed: " + why
                      + ". What was there is as it was";
    }

    // A preset that isn't on disk must not look saved: the name, the source and the
    // dirty marker stay as they were.
    if (problem.isNotEmpty())
    {
        showNotice ("Preset not saved", "The preset " + quoted (name) + " was not saved: " + problem + ".");
        return false;
    }

    processor.setPresetInfo (name, userSourcePrefix + file.getFullPathName());
    refreshPresetTitle();
    return true;
}

void Editor::loadPresetFromFile()
{
    const auto folder = getUserPresetFolder();
    createFolderIfMissing (folder);

    const PresetFileRequest request { "Load Vestrel preset", folder, "*.xml",
                                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      this };

    if (auto& chooser = presetFileChooser())
        chooser (request,
                 [editor = juce::Component::SafePointer<Editor> (this)] (const juce::File& file)
                 {
                     if (editor != nullptr)
                         editor->loadUserPresetFile (file);
                 });
}

void Editor::loadUserPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    const auto refuse = [this, &file] (const juce::String& why)
    {
        showNotice ("Preset not loaded", quoted (file.getFileName()) + " " + why + ". Nothing was changed.");
    };

    // The file comes from anywhere: only a regular file is read, never more of it than
    // the size limit (a link to a device or a FIFO gives nothing, at once), and it goes
    // through the parser that refuses nesting deep enough to overflow the stack.
    // UTF-8 with or without a byte-order mark and UTF-16 with one all read as text here.
    const auto read = readRegularTextFile (file, maximumXmlFileBytes);

    switch (read.outcome)
    {
        case FileReadOutcome::read:           break;
        case FileReadOutcome::missing:        return refuse ("could not be found");
        case FileReadOutcome::notRegularFile: return refuse ("is not a regular file");
        case FileReadOutcome::tooLarge:       return refuse ("is far too large to be a preset");
        case FileReadOutcome::failed:         return refuse ("could not be read");
    }

    const auto xml = parseUntrustedXml (read.text);

    // Another program's XML, or this plug-in's settings file, is refused by the
    // processor as well: only its own parameter tree loads.
    if (xml == nullptr || ! processor.loadStateXml (*xml))
        return refuse ("is not a Vestrel preset");

    const auto name = xml->hasAttribute (displayNameAttribute) ? xml->getStringAttribute (displayNameAttribute)
                                                                 : file.getFileNameWithoutExtension();
    processor.setPresetInfo (name, userSourcePrefix + file.getFullPathName());
    refreshPresetTitle();
}

void Editor::revealUserPresetFolder()
{
    const auto folder = getUserPresetFolder();

    // Without a file manager the click would otherwise do nothing at all.
    revealFolderToUser (folder,
                        [editor = juce::Component::SafePointer<Editor> (this), folder] (const juce::String& why)
                        {
                            if (editor != nullptr)
                                editor->showNotice ("Folder not shown", "The user preset folder " + quoted (folder.getFullPathName())
                                                                            + " could not be shown: " + why + ".");
                        });
}

//==============================================================================
const presets::PresetEntry* Editor::entryAtPosition (int position) const
{
    int current = 0;

    for (const auto& category : catalogue.categories)
        for (const auto& entry : category.presets)
            if (++current == position)
                return &entry;

    return nullptr;
}

void Editor::selectPresetIndex (int position)
{
    const auto total = catalogue.totalPresetCount();

    if (catalogue.categories.empty() || total == 0)
        return;

    // Stepping stops at either end of the bank instead of wrapping round.
    const auto clamped = position <= 0 ? 1 : juce::jmin (position, total);
    const auto* entry = entryAtPosition (clamped);

    if (entry == nullptr)
        return;

    // The position moves even when the entry can't be loaded, so that stepping goes
    // on past it; the record changes only with the sound.
    currentPresetIndex = clamped;

    if (loadFactoryPreset (processor, *entry))
        processor.setPresetInfo (entry->displayName, factorySourcePrefix + entry->xmlFile);

    refreshPresetTitle();
}

void Editor::setPresetIndexForId (const juce::String& xmlFile)
{
    int position = 0;

    for (const auto& category : catalogue.categories)
    {
        for (const auto& entry : category.presets)
        {
            ++position;

            if (entry.xmlFile == xmlFile)
            {
                currentPresetIndex = position;
                return;
            }
        }
    }
}

void Editor::onBrowserPresetChosen (const juce::String& xmlFile)
{
    setPresetIndexForId (xmlFile);

    juce::String displayName;

    for (const auto* entry : catalogue.allEntries())
    {
        if (entry->xmlFile == xmlFile)
        {
            displayName = entry->displayName;
            break;
        }
    }

    processor.setPresetInfo (displayName, factorySourcePrefix + xmlFile);
    refreshPresetTitle();
}

juce::String Editor::shownPresetName() const
{
    auto name = processor.getPresetName();

    if (name.isEmpty())
        if (const auto* entry = entryAtPosition (currentPresetIndex))
            name = entry->displayName;

    return name;
}

void Editor::refreshPresetTitle()
{
    auto& strip = header.presetStrip;
    // A user's own preset has no place in the bank, and its record, which the host keeps
    // with the project, names none: the counter says so, the same while the window is
    // open as once the project is opened again.
    const auto inBank = ! processor.getPresetSource().startsWith (userSourcePrefix);
    strip.setPresetCounter (inBank ? currentPresetIndex : 0, juce::jmax (1, catalogue.totalPresetCount()));

    auto name = shownPresetName();

    if (processor.isPresetDirty() && name.isNotEmpty())
        name += widgets::PresetNavStrip::editedMark;

    strip.setPresetName (name);
}

//==============================================================================
void Editor::openDialog (juce::Component::SafePointer<juce::AlertWindow>& slot, juce::AlertWindow* dialog,
                         std::function<void (Editor&, juce::AlertWindow&, int)> onAnswer)
{
    delete slot.getComponent();
    slot = dialog;

    // Answered, the dialog gives the keys back to the editor.
    returnKeyboardFocusWhenClosed (*dialog, content);

    // The editor may close while the dialog is open; it then takes the dialog with it,
    // and a late answer does nothing.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [dialogAlive = juce::Component::SafePointer<juce::AlertWindow> (dialog),
                                  editor = juce::Component::SafePointer<Editor> (this),
                                  onAnswer = std::move (onAnswer)] (int result)
                                 {
                                     if (dialogAlive != nullptr && editor != nullptr && onAnswer)
                                         onAnswer (*editor, *dialogAlive, result);

                                     delete dialogAlive.getComponent();
                                 }),
                             false);
}

void Editor::showNotice (const juce::String& title, const juce::String& message)
{
    auto* dialog = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, this);
    dialog->addButton ("OK", okButtonResult, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (noticeDialog, dialog, nullptr);
}
} // namespace vestrel::ui
