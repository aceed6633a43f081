#include "support/AllocationCounter.h"

#include <cstdlib>
#include <execinfo.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                          void (*onFree)(const volatile void*));
#endif
#include <new>
#include <unistd.h>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

// With ONDREL_TRACE_ALLOCATIONS set, each counted allocation prints its call stack, to find it.
void traceIfAsked()
{
    static const bool tracing = std::getenv("ONDREL_TRACE_ALLOCATIONS") != nullptr;
    if (!tracing)
        return;
    counting = false;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    write(STDERR_FILENO, "----\n", 5);
    counting = true;
}

void noteAllocation()
{
    if (counting)
    {
        ++allocations;
        traceIfAsked();
    }
}

// Under a sanitizer the sanitizer owns malloc and reports every allocation, operator new
// included, through its hook; otherwise malloc, calloc and realloc are replaced below and
// operator new counts for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool newCountsItself = false;
void onSanitizerAllocation(const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerFree(const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onSanitizerAllocation, onSanitizerFree);
#else
constexpr bool newCountsItself = true;
#endif

void* allocate(std::size_t size)
{
    if (newCountsItself)
        noteAllocation();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (newCountsItself)
        noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}
template <typename Allocation>
void* allocateOrNull(Allocation&& allocation) noexcept
{
    try
    {
        return allocation();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

long ScopedAllocationCounter::count() const
{
    return allocations;
}

// Every replaceable form is defined here, the non-throwing ones too: a sanitizer runtime
// supplies its own for any form left out, and memory from its allocator freed by ours (or the
// other way round) is a mismatch it rightly reports.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull([&] { return allocate(size); }); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull([&] { return allocate(size); }); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull([&] { return allocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull([&] { return allocateAligned(size, alignment); });
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// JUCE's HeapBlock, MidiBuffer and C libraries allocate through malloc, not operator new. The
// replacements count, then hand over to the C library's own allocator, whose free and
// malloc_usable_size keep working on what they return.
extern "C"
{
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(memory, size);
}
}
#endif
