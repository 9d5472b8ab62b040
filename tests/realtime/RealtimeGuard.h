#pragma once

// Counts heap allocations and mutex locks made by the calling thread while a
// RealtimeGuard is alive. The counting versions of malloc, free and the pthread
// lock calls live in RealtimeGuard.cpp and replace the C library's for the whole
// test program.
namespace realtime
{
struct Counts
{
    long allocations = 0;
    long locks = 0;
};

class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    Counts counts() const;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;
};

// Runs `call` under a guard and returns what it counted.
template <typename Call>
Counts countDuring (Call&& call)
{
    RealtimeGuard guard;
    call();
    return guard.counts();
}
} // namespace realtime

// Expects a call to neither allocate nor lock; `where` names the place in a failure.
#define EXPECT_REALTIME_SAFE(call, where)                                        \
    do                                                                           \
    {                                                                            \
        const auto realtimeCounts = realtime::countDuring ([&] { call; });       \
        ASSERT_EQ (realtimeCounts.allocations, 0) << where;                      \
        ASSERT_EQ (realtimeCounts.locks, 0) << where;                            \
    } while (false)
