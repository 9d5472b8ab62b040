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
} // namespace realtime
