#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/ScopedPath.h"
#include "ui/platform/FolderReveal.h"

#include <cerrno>
#include <csignal>

using vestrel::testing::dispatchUntil;
using vestrel::testing::ScopedPath;

namespace
{
// Whether a process of this id still stands in the process table, ended or not.
bool inProcessTable (pid_t pid) { return ::kill (pid, 0) == 0 || errno != ESRCH; }
} // namespace

// A file manager may be slow to start, or the opener may stay until the folder's
// window closes. However long it runs, once it ends it is collected: the host's
// process table keeps no ended child of the plug-in's.
TEST (FolderReveal, AnOpenerThatOutlivesTheWatchIsCollectedWhenItEnds)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vestrel-reveal-" + juce::Uuid().toString());
    const auto bin = folder.getChildFile ("bin");
    const auto pidFile = folder.getChildFile ("pid");
    ASSERT_TRUE (bin.createDirectory());

    // A stand-in opener that tells its process id, then stays longer than the first
    // seconds in which a failure would be reported.
    const auto script = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + "'\nexec /bin/sleep 10.5\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));

    int failures = 0;

    {
        const ScopedPath path (bin);
        vestrel::ui::showInSystemFileBrowser (folder, [&] (const juce::String&) { ++failures; });
    }

    ASSERT_TRUE (dispatchUntil ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }, 5000));
    const auto pid = static_cast<pid_t> (pidFile.loadFileAsString().trim().getIntValue());

    EXPECT_TRUE (dispatchUntil ([&] { return ! inProcessTable (pid); }, 14000))
        << "the opener ended and stayed a zombie";
    EXPECT_EQ (failures, 0) << "an opener that showed the folder was reported as failing";

    folder.deleteRecursively();
}
