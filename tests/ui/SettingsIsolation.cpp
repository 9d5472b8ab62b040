#include "ui/SettingsFile.h"

// Nothing in this test program may write the user's real settings file: for the
// whole run, the shared settings store points at a file in a folder of the run's
// own, removed at exit. Tests that need a store of their own still put their own
// override on top of this one.
namespace
{
struct SettingsIsolation
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-test-settings-" + juce::Uuid().toString());
    vestrel::ui::ScopedSettingsFileOverride override { folder.getChildFile ("Vestrel.settings") };

    ~SettingsIsolation() { folder.deleteRecursively(); }
};

const SettingsIsolation settingsIsolation;
} // namespace
