#pragma once

#include "ui/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Another process holding the settings file's save lock.
namespace vestrel::testing
{
// A process of its own that takes the save lock beside `settingsFile` and keeps it
// until it is killed; returns its id once the lock is held, or -1.
inline pid_t holdTheSaveLock (const juce::File& settingsFile)
{
    int ready[2];
    if (pipe (ready) != 0)
        return -1;

    const auto holder = fork();
    if (holder == 0)
    {
        const int descriptor = ::open (vestrel::ui::saveLockFile (settingsFile).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
        if (descriptor < 0 || flock (descriptor, LOCK_EX) != 0 || write (ready[1], "x", 1) != 1)
            _exit (1);
        for (;;)
            pause();
    }

    char signal = 0;
    const bool held = holder > 0 && read (ready[0], &signal, 1) == 1;
    close (ready[0]);
    close (ready[1]);
    return held ? holder : -1;
}

} // namespace vestrel::testing
