#include "support/RenderThreadWakes.h"

#include "parameters/AudioThread.h"

#include <atomic>
#include <condition_variable>

// The linker sends every call of these two members made by the engine or the tests here
// (--wrap, see tests/CMakeLists.txt); __real_ names the library's own.
extern "C"
{
void __real__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept;
void __real__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept;
void __wrap__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept;
void __wrap__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept;
}

namespace
{
std::atomic<long> wakes { 0 };

void count()
{
    if (ScopedAudioThread::isCurrentThreadRendering())
        wakes.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void __wrap__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept
{
    count();
    __real__ZNSt18condition_variable10notify_oneEv(variable);
}

void __wrap__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept
{
    count();
    __real__ZNSt18condition_variable10notify_allEv(variable);
}

long testsupport::wakesFromTheRenderThread()
{
    return wakes.load(std::memory_order_relaxed);
}
