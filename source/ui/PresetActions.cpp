// The editor's preset actions: stepping through the factory bank, taking over what
// the browser loaded, saving and loading user preset files, and the preset title.

#include "ui/Editor.h"

#include "processor/PluginProcessor.h"
#include "processor/RegularFileRead.h"
#include "processor/XmlNesting.h"
#include "ui/FolderReveal.h"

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

// The preset file is written through a buffer this large.
constexpr size_t presetWriteBufferBytes = 16384;

// Save dialog results.
constexpr int saveButtonResult = 1;
constexpr int cancelButtonResult = 0;

juce::File& userPresetFolderOverride()
{
    static juce::File folder;
    return folder;
}

void showNativeFileChooser (const PresetFileRequest& request, std::function<void (const juce::File&)> onChosen)
{
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.startingFolder, request.pattern, true);

    // The callback holds the chooser, which lives until its answer has been handed on.
    chooser->launchAsync (request.flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                          { onChosen (finished.getResult()); });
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

// Replaces `target` with `text`, CR LF line ends, through a hidden temporary file
// beside it, so a failed write never leaves half a preset behind. True only when
// the text is on disk under the target's name.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), presetWriteBufferBytes);

        if (! out.openedOk())
            return false;

        const auto written = out.writeText (text, false, false, "\r\n");
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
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

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool keep = juce::CharacterFunctions::isLetterOrDigit (c) || c == ' ' || c == '-' || c == '.' || c == '_';
        result += keep ? c : static_cast<juce::juce_wchar> ('_');
    }

    return result;
}

ScopedUserPresetFolderOverride::ScopedUserPresetFolderOverride (const juce::File& folder)
    : previous (std::exchange (userPresetFolderOverride(), folder))
{
}

ScopedUserPresetFolderOverride::~ScopedUserPresetFolderOverride() { userPresetFolderOverride() = previous; }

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

    auto name = processor.getPresetName();

    if (name.isEmpty())
        name = unnamedPresetName;

    if (askForName)
        askForPresetName (folder, name);
    else
        writeUserPreset (folder, name); // trimmed for the file name only
}

void Editor::askForPresetName (const juce::File& folder, const juce::String& suggestedName)
{
    // A second request while the dialog is open brings the open one back.
    if (saveDialog != nullptr && saveDialog->isCurrentlyModal())
    {
        saveDialog->toFront (true);
        return;
    }

    auto* dialog = new juce::AlertWindow ("Save preset", "Name your preset", juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("name", suggestedName, "Preset name:", false);
    dialog->addButton ("Save", saveButtonResult, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", cancelButtonResult, juce::KeyPress (juce::KeyPress::escapeKey));
    saveDialog = dialog;

    // The name box, not the first button, is where the dialog's keyboard focus
    // starts, however the dialog's window comes to be focused: typing names the
    // preset at once. Its buttons come first in the framework's focus order, the
    // box (above them) ties with them here and so leads.
    if (auto* nameBox = dialog->getTextEditor ("name"))
        nameBox->setExplicitFocusOrder (1);

    // The editor may close while the dialog is open; it then takes the dialog with it,
    // and a late answer writes nothing.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [dialogAlive = juce::Component::SafePointer<juce::AlertWindow> (dialog),
                                  editor = juce::Component::SafePointer<Editor> (this), folder] (int result)
                                 {
                                     if (result == saveButtonResult && dialogAlive != nullptr && editor != nullptr)
                                     {
                                         const auto* nameBox = dialogAlive->getTextEditor ("name");
                                         const auto typed = nameBox != nullptr ? nameBox->getText().trim() : juce::String();

                                         if (typed.isNotEmpty())
                                             editor->writeUserPreset (folder, typed);
                                     }

                                     delete dialogAlive.getComponent();
                                 }),
                             false);
}

bool Editor::writeUserPreset (const juce::File& folder, const juce::String& name)
{
    // Without a folder there is nowhere to write.
    if (folder == juce::File())
        return false;

    const auto file = folder.getChildFile (sanitisePresetFileName (name) + presetFileExtension);
    const auto xml = processor.copyStateXml();

    if (xml == nullptr)
        return false;

    xml->setAttribute (displayNameAttribute, name);

    // A preset that isn't on disk must not look saved: the name, the source and the
    // dirty marker stay as they were.
    if (! replaceFileWithText (file, xml->toString()))
        return false;

    processor.setPresetInfo (name, userSourcePrefix + file.getFullPathName());
    refreshPresetTitle();
    return true;
}

void Editor::loadPresetFromFile()
{
    const auto folder = getUserPresetFolder();
    createFolderIfMissing (folder);

    const PresetFileRequest request { "Load Vestrel preset", folder, "*.xml",
                                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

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

    // The file comes from anywhere: only a regular file is read, never more of it than
    // the size limit (a link to a device or a FIFO gives nothing, at once), and it goes
    // through the parser that refuses nesting deep enough to overflow the stack.
    // UTF-8 with or without a byte-order mark and UTF-16 with one all read as text here.
    const auto xml = parseUntrustedXml (readRegularTextFile (file, maximumXmlFileBytes).text);

    if (xml == nullptr)
        return;

    processor.loadStateXml (*xml);

    const auto name = xml->hasAttribute (displayNameAttribute) ? xml->getStringAttribute (displayNameAttribute)
                                                                 : file.getFileNameWithoutExtension();
    processor.setPresetInfo (name, userSourcePrefix + file.getFullPathName());
    refreshPresetTitle();
}

void Editor::revealUserPresetFolder()
{
    revealFolderToUser (getUserPresetFolder());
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

    currentPresetIndex = clamped;

    if (entry->available)
    {
        if (const auto xml = presets::loadFactoryPresetXml (entry->xmlFile))
            processor.loadStateXml (*xml);

        processor.setPresetInfo (entry->displayName, factorySourcePrefix + entry->xmlFile);
    }
    else
    {
        // The sound stays; the title falls back to the entry's name.
        processor.setPresetInfo ({}, {});
    }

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

void Editor::refreshPresetTitle()
{
    auto& strip = header.presetStrip;
    strip.setPresetCounter (currentPresetIndex, juce::jmax (1, catalogue.totalPresetCount()));

    auto name = processor.getPresetName();

    if (name.isEmpty())
        if (const auto* entry = entryAtPosition (currentPresetIndex))
            name = entry->displayName;

    if (processor.isPresetDirty() && name.isNotEmpty())
        name += " *";

    strip.setPresetName (name);
}
} // namespace vestrel::ui
