#pragma once

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "ui/Editor.h"
#include "ui/SettingsFile.h"
#include "ui/UiTestSupport.h"

#include <memory>

// An editor over a real processor, with a settings file and a user preset folder of
// the test's own in a temporary folder.
namespace vestrel::ui::testing
{
inline bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-editor-test-" + juce::Uuid().toString());
};

struct EditorFixture : public ::testing::Test
{
    // The editor is made by the test, so it can arrange the settings file first.
    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }

    // The editor in a window of its own on the display, its top left at (x, y).
    Editor& openEditorOnScreen (int x, int y)
    {
        auto& e = openEditor();
        e.setTopLeftPosition (x, y);
        e.addToDesktop (0);
        e.setVisible (true);
        return e;
    }

    juce::File settingsFile() const { return temporary.folder.getChildFile ("Vestrel.settings"); }
    juce::File userFolder() const { return temporary.folder.getChildFile ("User"); }

    // A store of the test's own, as the editor will find it.
    void storeSetting (const juce::String& key, const juce::var& value)
    {
        juce::PropertiesFile store (settingsFile(), settingsFileOptions());
        store.setValue (key, value);
        ASSERT_TRUE (store.saveIfNeeded());
    }

    // The settings file as it is on disk once the store has written what it was asked to.
    std::unique_ptr<juce::PropertiesFile> settingsOnDisk() const
    {
        EXPECT_TRUE (sharedSettingsFile()->waitUntilWritten (20000)) << "the settings were not written";
        return std::make_unique<juce::PropertiesFile> (settingsFile(), settingsFileOptions());
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    float valueOf (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // A change the way a host's automation makes it.
    void changeFromHost (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    juce::String title() const { return editor->getHeader().presetStrip.getPresetName(); }

    TemporaryFolder temporary;
    ScopedSettingsFileOverride settingsOverride { settingsFile() };
    ScopedUserPresetFolderOverride presetFolderOverride { userFolder() };
    VestrelAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

// The dialog on top of everything, if it is an alert window.
inline juce::AlertWindow* openAlertWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;

    return nullptr;
}
} // namespace vestrel::ui::testing
