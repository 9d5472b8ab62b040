#include <gtest/gtest.h>

#include "ui/Editor.h"

// Nothing in this test program may read or write the user's real preset folder,
// nor open a file dialog: for the whole run, user presets go to a folder of the
// run's own, removed at exit, and asking for a preset file fails the test that
// asked, unless that test put its own chooser in place.
namespace
{
struct UserPresetFolderIsolation
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-test-presets-" + juce::Uuid().toString());
    vestrel::ui::ScopedUserPresetFolderOverride folderOverride { folder.getChildFile ("User") };
    vestrel::ui::ScopedPresetFileChooserOverride chooserOverride {
        [] (const vestrel::ui::PresetFileRequest& request, std::function<void (const juce::File&)>)
        { ADD_FAILURE() << "a test asked for \"" << request.title << "\" without replacing the file dialog"; }
    };

    ~UserPresetFolderIsolation() { folder.deleteRecursively(); }
};

const UserPresetFolderIsolation userPresetFolderIsolation;
} // namespace
