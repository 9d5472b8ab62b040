#pragma once

#include <string>
#include <vector>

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

// One place on the guarded thread that allocated or locked: the call stack,
// innermost frame first, as function names, and how often it was met.
struct Site
{
    bool lock = false;
    bool projectCode = false; // a frame of the plug-in's own code is on the stack
    long calls = 0;
    std::vector<std::string> frames;
};

// Who made the calls a guard counted. The plug-in's own code is anything in
// namespace vestrel (or the processor class); a call whose stack holds none of it
// belongs to the framework and the system libraries below it.
struct Attribution
{
    Counts project;
    Counts framework;
    std::vector<Site> sites; // every distinct stack, most frequent first
    long unrecorded = 0;     // calls met after the store of distinct stacks was full

    // The sites of one side, each with its first `depth` frames, for a message.
    std::string describe (bool projectSide, int depth = 12) const;
};

class RealtimeGuard
{
public:
    // With `recordStacks` the guard also keeps the stack of every call it counts,
    // so that attribute() can tell the plug-in's code from the framework's.
    explicit RealtimeGuard (bool recordStacks = false);
    ~RealtimeGuard();

    Counts counts() const;

    // Names the recorded stacks and sorts them by owner. Call it once the guarded
    // work is over (it allocates), from any thread.
    Attribution attribute() const;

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
