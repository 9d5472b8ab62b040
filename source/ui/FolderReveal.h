#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Showing a folder in the system's file browser. Everything goes through one
// replaceable function, so tests can see what would be shown without a file browser
// opening on the machine that runs them. Message thread only.
namespace vestrel::ui
{
// Shows the folder in the system's file browser, creating it first when it is
// missing (a fresh user folder would otherwise open its parent instead). A failure
// to create or show it is not reported.
void revealFolderToUser (const juce::File& folder);

// Replaces the way a folder is shown for as long as it lives; the function receives
// the folder, already created.
class ScopedFolderRevealOverride
{
public:
    explicit ScopedFolderRevealOverride (std::function<void (const juce::File&)> reveal);
    ~ScopedFolderRevealOverride();

private:
    std::function<void (const juce::File&)> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFolderRevealOverride)
};
} // namespace vestrel::ui
