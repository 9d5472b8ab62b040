#pragma once

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace vestrel::testing
{
// Files this process writes can't grow past `bytes` while it lives, as on a full
// disk: a write stops part-way (the signal the system sends then is ignored). Needs
// no root, unlike a tiny file system, and works where a read-only folder doesn't
// (the tests may run as root, who writes anywhere).
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = bytes;
        EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace vestrel::testing
