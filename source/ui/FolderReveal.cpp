#include "ui/FolderReveal.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace vestrel::ui
{
namespace
{
// On Linux this opens the folder with the desktop's default handler (xdg-open).
void showInSystemFileBrowser (const juce::File& folder) { folder.revealToUser(); }

std::function<void (const juce::File&)>& folderRevealer()
{
    static std::function<void (const juce::File&)> reveal = showInSystemFileBrowser;
    return reveal;
}
} // namespace

void revealFolderToUser (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An empty path names no folder; there is nothing to create or show.
    if (folder == juce::File())
        return;

    if (! folder.isDirectory())
        folder.createDirectory(); // parents too; a failure shows whatever exists

    if (auto& reveal = folderRevealer())
        reveal (folder);
}

ScopedFolderRevealOverride::ScopedFolderRevealOverride (std::function<void (const juce::File&)> reveal)
    : previous (std::exchange (folderRevealer(), std::move (reveal)))
{
}

ScopedFolderRevealOverride::~ScopedFolderRevealOverride() { folderRevealer() = std::move (previous); }
} // namespace vestrel::ui
