#include <gtest/gtest.h>

#include "ui/platform/FolderReveal.h"

// No test in this program may open a file browser on the machine that runs it: for
// the whole run, showing a folder fails the test that asked for it, unless that test
// put its own replacement in place.
namespace
{
const vestrel::ui::ScopedFolderRevealOverride folderRevealIsolation {
    [] (const juce::File& folder)
    { ADD_FAILURE() << "a test showed " << folder.getFullPathName() << " without replacing the file browser"; }
};
} // namespace
