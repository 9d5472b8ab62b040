#include "realtime/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Initial-exec TLS: reading it never allocates, so malloc itself may look at it.
__attribute__ ((tls_model ("initial-exec"))) thread_local bool armed = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

void noteAllocation() noexcept
{
    if (armed)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteLock() noexcept
{
    if (armed)
        locks.fetch_add (1, std::memory_order_relaxed);
}

// The C library's own versions, looked up on first use. Plain pointers rather
// than function-local statics: a static's guard could itself take a lock.
template <typename Function>
Function nextSymbol (Function& slot, const char* name) noexcept
{
    if (slot == nullptr)
        slot = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return slot;
}

int (*nextMutexLock) (pthread_mutex_t*) = nullptr;
int (*nextMutexTrylock) (pthread_mutex_t*) = nullptr;
int (*nextRwlockRdlock) (pthread_rwlock_t*) = nullptr;
int (*nextRwlockWrlock) (pthread_rwlock_t*) = nullptr;
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : 12 /* ENOMEM */;
}

void free (void* pointer)
{
    // Freeing is as much a trip into the allocator as allocating.
    if (pointer != nullptr)
        noteAllocation();
    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock();
    return nextSymbol (nextMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    noteLock();
    return nextSymbol (nextMutexTrylock, "pthread_mutex_trylock") (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    noteLock();
    return nextSymbol (nextRwlockRdlock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    noteLock();
    return nextSymbol (nextRwlockWrlock, "pthread_rwlock_wrlock") (lock);
}
}

namespace realtime
{
RealtimeGuard::RealtimeGuard()
{
    allocations = 0;
    locks = 0;
    armed = true;
}

RealtimeGuard::~RealtimeGuard()
{
    armed = false;
}

Counts RealtimeGuard::counts() const
{
    return { allocations.load(), locks.load() };
}
} // namespace realtime
