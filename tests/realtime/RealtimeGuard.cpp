#include "realtime/RealtimeGuard.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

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
// Set while the guard itself walks a stack: what that costs is the guard's, not
// the guarded code's.
__attribute__ ((tls_model ("initial-exec"))) thread_local bool insideGuard = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

//==============================================================================
// The distinct stacks met while recording, kept in fixed storage (the guarded
// thread may not allocate for us either) and counted. One guarded thread writes
// them; attribute() reads them after that thread's work has ended.
constexpr int maxFrames = 48;
constexpr int maxSites = 8192;
constexpr int maxProbes = 64;

struct StoredSite
{
    std::uint64_t hash;
    long calls;
    bool lock;
    int depth;
    void* frames[maxFrames];
};

StoredSite storedSites[maxSites];
long unrecordedCalls = 0;
std::atomic<bool> recordingStacks { false };

std::uint64_t hashOf (void* const* frames, int depth, bool lock) noexcept
{
    std::uint64_t hash = lock ? 0x9E3779B97F4A7C15ull : 0xCBF29CE484222325ull;

    for (int i = 0; i < depth; ++i)
        hash = (hash ^ reinterpret_cast<std::uintptr_t> (frames[i])) * 0x100000001B3ull;

    return hash | 1; // 0 marks a free slot
}

void recordStack (bool lock) noexcept
{
    insideGuard = true;

    void* frames[maxFrames];
    const int depth = backtrace (frames, maxFrames);
    const auto hash = hashOf (frames, depth, lock);
    bool stored = false;

    for (int probe = 0; probe < maxProbes && ! stored; ++probe)
    {
        auto& site = storedSites[(hash + static_cast<std::uint64_t> (probe)) % maxSites];

        if (site.hash == 0)
        {
            site.hash = hash;
            site.calls = 1;
            site.lock = lock;
            site.depth = depth;
            std::copy (frames, frames + depth, site.frames);
            stored = true;
        }
        else if (site.hash == hash && site.lock == lock && site.depth == depth
                 && std::equal (frames, frames + depth, site.frames))
        {
            ++site.calls;
            stored = true;
        }
    }

    if (! stored)
        ++unrecordedCalls;

    insideGuard = false;
}

void noteAllocation() noexcept
{
    if (! armed || insideGuard)
        return;

    allocations.fetch_add (1, std::memory_order_relaxed);

    if (recordingStacks.load (std::memory_order_relaxed))
        recordStack (false);
}

void noteLock() noexcept
{
    if (! armed || insideGuard)
        return;

    locks.fetch_add (1, std::memory_order_relaxed);

    if (recordingStacks.load (std::memory_order_relaxed))
        recordStack (true);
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

namespace
{
//==============================================================================
// Names code addresses from the test program's own symbol table, local symbols
// included: the framework and the plug-in are linked into it statically, and much
// of either sits in anonymous namespaces that no dynamic symbol table lists.
class ProgramSymbols
{
public:
    ProgramSymbols()
    {
        std::ifstream file ("/proc/self/exe", std::ios::binary);
        const std::vector<char> image { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

        if (image.size() < sizeof (Elf64_Ehdr))
            return;

        const auto* header = reinterpret_cast<const Elf64_Ehdr*> (image.data());
        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (image.data() + header->e_shoff);

        for (int i = 0; i < header->e_shnum; ++i)
        {
            if (sections[i].sh_type != SHT_SYMTAB)
                continue;

            const auto* symbols = reinterpret_cast<const Elf64_Sym*> (image.data() + sections[i].sh_offset);
            const auto count = sections[i].sh_size / sizeof (Elf64_Sym);
            const char* names = image.data() + sections[sections[i].sh_link].sh_offset;

            for (std::size_t s = 0; s < count; ++s)
                if (ELF64_ST_TYPE (symbols[s].st_info) == STT_FUNC && symbols[s].st_value != 0)
                    functions.push_back ({ symbols[s].st_value, symbols[s].st_size, names + symbols[s].st_name });
        }

        std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });

        dl_iterate_phdr ([] (dl_phdr_info* info, std::size_t, void* bias)
                         {
                             // The program itself comes first, with an empty name.
                             *static_cast<std::uintptr_t*> (bias) = info->dlpi_addr;
                             return 1;
                         },
                         &loadBias);
    }

    // The demangled name of the function holding a return address.
    std::string nameOf (void* returnAddress) const
    {
        const auto address = reinterpret_cast<std::uintptr_t> (returnAddress) - 1 - loadBias;
        auto next = std::upper_bound (functions.begin(), functions.end(), address,
                                      [] (std::uintptr_t a, const Function& f) { return a < f.start; });

        if (next != functions.begin())
            if (const auto& function = *std::prev (next); address < function.start + std::max<std::uintptr_t> (function.size, 1))
                return demangled (function.name.c_str());

        // Outside the program: a shared library's exported name, if any.
        Dl_info info {};

        if (dladdr (returnAddress, &info) != 0)
            return (info.dli_sname != nullptr ? demangled (info.dli_sname) : std::string ("?"))
                 + " in " + (info.dli_fname != nullptr ? info.dli_fname : "?");

        return "?";
    }

private:
    struct Function
    {
        std::uintptr_t start, size;
        std::string name;
    };

    static std::string demangled (const char* name)
    {
        int status = 0;
        char* text = abi::__cxa_demangle (name, nullptr, nullptr, &status);
        std::string result = status == 0 && text != nullptr ? text : name;
        std::free (text);
        return result;
    }

    std::vector<Function> functions;
    std::uintptr_t loadBias = 0;
};

bool startsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

// The plug-in's own code: its namespace and its processor class, and the standard
// library's wrappers around its lambdas.
bool isProjectFrame (std::string name)
{
    for (const char* thunk : { "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to " })
        if (startsWith (name, thunk))
            name.erase (0, std::strlen (thunk));

    if (startsWith (name, "vestrel::") || startsWith (name, "VestrelAudioProcessor::"))
        return true;

    return startsWith (name, "std::") && ! startsWith (name, "std::thread") && name.find ("vestrel::") != std::string::npos;
}

// The replacements above: a stack starts with the guard's own frames up to one of them.
bool isGuardEntry (const std::string& name)
{
    for (const char* entry : { "malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign", "free",
                               "pthread_mutex_lock", "pthread_mutex_trylock", "pthread_rwlock_rdlock",
                               "pthread_rwlock_wrlock" })
        if (name == entry)
            return true;

    return false;
}
} // namespace

namespace realtime
{
RealtimeGuard::RealtimeGuard (bool recordStacks)
{
    if (recordStacks)
    {
        // The first walk loads the unwinder, which allocates: done here, unguarded.
        void* warmUp[4];
        insideGuard = true;
        backtrace (warmUp, 4);
        insideGuard = false;

        std::fill (std::begin (storedSites), std::end (storedSites), StoredSite {});
        unrecordedCalls = 0;
    }

    recordingStacks = recordStacks;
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

Attribution RealtimeGuard::attribute() const
{
    const bool wasInside = insideGuard;
    insideGuard = true; // naming allocates; none of it is the guarded code's

    const ProgramSymbols symbols;
    Attribution result;
    result.unrecorded = unrecordedCalls;

    for (const auto& stored : storedSites)
    {
        if (stored.hash == 0)
            continue;

        Site site;
        site.lock = stored.lock;
        site.calls = stored.calls;

        for (int i = 0; i < stored.depth; ++i)
            site.frames.push_back (symbols.nameOf (stored.frames[i]));

        // Drop the guard's own frames, up to and including the replaced call.
        if (const auto entry = std::find_if (site.frames.begin(), site.frames.end(), isGuardEntry); entry != site.frames.end())
            site.frames.erase (site.frames.begin(), entry + 1);

        site.projectCode = std::any_of (site.frames.begin(), site.frames.end(), isProjectFrame);

        auto& side = site.projectCode ? result.project : result.framework;
        (site.lock ? side.locks : side.allocations) += site.calls;
        result.sites.push_back (std::move (site));
    }

    std::stable_sort (result.sites.begin(), result.sites.end(), [] (const Site& a, const Site& b) { return a.calls > b.calls; });
    insideGuard = wasInside;
    return result;
}

std::string Attribution::describe (bool projectSide, int depth) const
{
    std::ostringstream text;

    for (const auto& site : sites)
    {
        if (site.projectCode != projectSide)
            continue;

        text << site.calls << (site.lock ? " lock(s)" : " allocation(s)") << " from:\n";

        for (int i = 0; i < std::min (depth, static_cast<int> (site.frames.size())); ++i)
            text << "    " << site.frames[static_cast<std::size_t> (i)] << "\n";
    }

    return text.str();
}
} // namespace realtime
