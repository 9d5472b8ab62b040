#include "ui/platform/FolderReveal.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstring>
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace vestrel::ui
{
namespace
{
std::function<void (const juce::File&, FolderRevealFailure)>& folderRevealer()
{
    static std::function<void (const juce::File&, FolderRevealFailure)> reveal = showInSystemFileBrowser;
    return reveal;
}

void report (const FolderRevealFailure& onFailure, const juce::String& why)
{
    if (onFailure)
        onFailure (why);
}

#if JUCE_LINUX || JUCE_BSD
// The opener either hands the folder to the file manager and ends at once, or, when
// it finds nothing to hand it to, ends with an error. It is asked how it ended this
// often, for this long; one still running by then is taken to have shown the folder,
// and is asked only now and then after that, until it ends and is collected: a
// child that ended stays in the host's process table until its parent asks.
constexpr int exitPollMilliseconds = 100;
constexpr int exitPolls = 100;
constexpr int lateExitPollMilliseconds = 1000;

const char* const opener = "xdg-open";

void watchOpener (pid_t pid, FolderRevealFailure onFailure, int pollsLeft)
{
    juce::Timer::callAfterDelay (pollsLeft > 0 ? exitPollMilliseconds : lateExitPollMilliseconds,
                                 [pid, onFailure = std::move (onFailure), pollsLeft]() mutable
                                 {
                                     int status = 0;
                                     const auto ended = ::waitpid (pid, &status, WNOHANG);

                                     if (ended == 0)
                                     {
                                         // Past the first seconds, how it ends is no longer news.
                                         if (pollsLeft <= 1)
                                             onFailure = nullptr;

                                         watchOpener (pid, std::move (onFailure), std::max (0, pollsLeft - 1));
                                         return;
                                     }

                                     // Collected elsewhere (a host that reaps every child) tells nothing.
                                     if (ended != pid)
                                         return;

                                     if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                                         report (onFailure, juce::String (opener) + " could not open it (it ended with status "
                                                                + juce::String (WEXITSTATUS (status))
                                                                + "; the desktop may have no file manager set up)");
                                     else if (WIFSIGNALED (status))
                                         report (onFailure, juce::String (opener) + " was stopped before it opened it");
                                 });
}
#endif
} // namespace

void showInSystemFileBrowser (const juce::File& folder, FolderRevealFailure onFailure)
{
#if JUCE_LINUX || JUCE_BSD
    // The framework's own way runs the path through "sh -c" inside double quotes,
    // where "$(...)" or a backtick in a folder's name would run as a command.
    const auto path = folder.getFullPathName().toStdString();
    char* const arguments[] = { const_cast<char*> (opener), const_cast<char*> (path.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // In a session of its own, as a desktop starts programs: the host's terminal
    // and its signals are none of its business.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const auto error = ::posix_spawnp (&pid, opener, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy (&attributes);

    if (error != 0)
    {
        report (onFailure, error == ENOENT ? juce::String ("no program to open folders was found (") + opener
                                                 + " is not installed)"
                                           : juce::String (opener) + " could not be started ("
                                                 + juce::String (std::strerror (error)) + ")");
        return;
    }

    watchOpener (pid, std::move (onFailure), exitPolls);
#else
    juce::ignoreUnused (onFailure);
    folder.revealToUser();
#endif
}

void revealFolderToUser (const juce::File& folder, FolderRevealFailure onFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An empty path names no folder; there is nothing to create or show.
    if (folder == juce::File())
    {
        report (onFailure, "there is no such folder on this system");
        return;
    }

    if (! folder.isDirectory())
        folder.createDirectory(); // parents too; a failure shows whatever exists

    if (auto& reveal = folderRevealer())
        reveal (folder, std::move (onFailure));
}

ScopedFolderRevealOverride::ScopedFolderRevealOverride (std::function<void (const juce::File&, FolderRevealFailure)> reveal)
    : previous (std::exchange (folderRevealer(), std::move (reveal)))
{
}

ScopedFolderRevealOverride::ScopedFolderRevealOverride (std::function<void (const juce::File&)> reveal)
    : ScopedFolderRevealOverride ([reveal = std::move (reveal)] (const juce::File& folder, FolderRevealFailure)
                                  {
                                      if (reveal)
                                          reveal (folder);
                                  })
{
}

ScopedFolderRevealOverride::~ScopedFolderRevealOverride() { folderRevealer() = std::move (previous); }
} // namespace vestrel::ui
