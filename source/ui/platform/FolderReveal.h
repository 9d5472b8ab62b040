#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Showing a folder in the system's file browser. Everything goes through one
// replaceable function, so tests can see what would be shown without a file browser
// opening on the machine that runs them. Message thread only.
namespace vestrel::ui
{
// Told, on the message thread, why a folder could not be shown: a few words for the
// user, such as that no program to open folders is installed.
using FolderRevealFailure = std::function<void (const juce::String& why)>;

// Shows the folder in the system's file browser, creating it first when it is
// missing (a fresh user folder would otherwise open its parent instead). A failure
// to show it is reported through `onFailure`, perhaps a moment later; nothing is
// reported when the folder can't be created, since showing it then fails too.
void revealFolderToUser (const juce::File& folder, FolderRevealFailure onFailure = {});

// The system's way, which revealFolderToUser uses unless a test replaced it: on Linux
// the desktop's opener, xdg-open, started with the folder's path as its one argument.
// No shell sees the path, so quotes, "$(...)", backticks or backslashes in it are
// only characters of a name. A missing xdg-open is reported at once; one that ends
// with an error within a few seconds is reported when it does.
void showInSystemFileBrowser (const juce::File& folder, FolderRevealFailure onFailure);

// Replaces the way a folder is shown for as long as it lives; the function receives
// the folder, already created, and where the reveal's failure may be reported.
class ScopedFolderRevealOverride
{
public:
    explicit ScopedFolderRevealOverride (std::function<void (const juce::File&, FolderRevealFailure)> reveal);
    explicit ScopedFolderRevealOverride (std::function<void (const juce::File&)> reveal);
    ~ScopedFolderRevealOverride();

private:
    std::function<void (const juce::File&, FolderRevealFailure)> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFolderRevealOverride)
};
} // namespace vestrel::ui
