/*
 * Each wrapped notification calls countNotification, and each wrapped timed wait or sleep holds a
 * TimedWait for its duration; both then pass the call on unchanged to the __real_ function. Four
 * file-level atomics hold the counts, and wakesFromTheRenderThread and engineWakes only read them.
 * The render counter relies on ScopedAudioThread's per-thread check. The other counters leave out
 * threads whose name starts with "JUCE".
 */
#include "support/RenderThreadWakes.h"

#include "parameters/AudioThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

// The linker sends every call of these functions made by the engine, JUCE or the tests here
// (--wrap, see tests/CMakeLists.txt); __real_ names the library's own. Calls made inside the
// shared C++ library itself (std::this_thread::sleep_for) are wrapped at their entry point.
extern "C"
{
// C linkage keeps these names exactly as the linker sees them: each __wrap_ is defined below, and
// each __real_ is left to the linker to bind to the original.
void __real__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept;
void __real__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept;
void __wrap__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept;
void __wrap__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept;

int __real_pthread_cond_timedwait(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int __wrap_pthread_cond_timedwait(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int __real_pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
int __wrap_pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
int __real_nanosleep(const struct timespec*, struct timespec*);
int __wrap_nanosleep(const struct timespec*, struct timespec*);
int __real_clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec*);
int __wrap_clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec*);
int __real_usleep(useconds_t);
int __wrap_usleep(useconds_t);
// std::this_thread::__sleep_for(seconds, nanoseconds), which sleep_for calls.
void __real__ZNSt11this_thread11__sleep_forENSt6chrono8durationIlSt5ratioILl1ELl1EEEENS1_IlS2_ILl1ELl1000000000EEEE(
    std::chrono::seconds, std::chrono::nanoseconds);
void __wrap__ZNSt11this_thread11__sleep_forENSt6chrono8durationIlSt5ratioILl1ELl1EEEENS1_IlS2_ILl1ELl1000000000EEEE(
    std::chrono::seconds, std::chrono::nanoseconds);
}


namespace
{
// Relaxed atomics are enough here: these are counts only, and no other data is read or written
// through their ordering.
std::atomic<long> renderWakes { 0 };
std::atomic<long> notifications { 0 };
std::atomic<long> timedWaits { 0 };
std::atomic<int> inTimedWait { 0 };

bool isJuceThread()
{
    // A thread name holds at most 15 characters plus the terminator; when the name cannot be read,
    // the thread counts as not JUCE's.
    char name[16] {};
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 && std::strncmp(name, "JUCE", 4) == 0;
}

void countNotification()
{
    // The two checks are independent, so a notification from a rendering thread not named JUCE
    // raises both counters.
    if (ScopedAudioThread::isCurrentThreadRendering())
        renderWakes.fetch_add(1, std::memory_order_relaxed);
    if (!isJuceThread())
        notifications.fetch_add(1, std::memory_order_relaxed);
}

// Counts a timed wait or sleep of the calling thread for as long as it lasts.
class TimedWait
{
public:
    // Whether to count is decided once here, so the destructor undoes exactly what the constructor
    // did.
    TimedWait() : counted(!isJuceThread())
    {
        if (counted)
        {
            timedWaits.fetch_add(1, std::memory_order_relaxed);
            inTimedWait.fetch_add(1, std::memory_order_relaxed);
        }
    }
    ~TimedWait()
    {
        // Only inTimedWait goes back down; timedWaits keeps every wait ever begun.
        if (counted)
            inTimedWait.fetch_sub(1, std::memory_order_relaxed);
    }
    TimedWait(const TimedWait&) = delete;
    TimedWait& operator=(const TimedWait&) = delete;

private:
    const bool counted;
};
} // namespace

void __wrap__ZNSt18condition_variable10notify_oneEv(std::condition_variable* variable) noexcept
{
    // The count is taken before the real notify, which runs unchanged.
    countNotification();
    __real__ZNSt18condition_variable10notify_oneEv(variable);
}

void __wrap__ZNSt18condition_variable10notify_allEv(std::condition_variable* variable) noexcept
{
    countNotification();
    __real__ZNSt18condition_variable10notify_allEv(variable);
}

int __wrap_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    // The guard spans the real call, so inTimedWait includes this thread for the whole wait,
    // however the wait ends.
    const TimedWait waiting;
    return __real_pthread_cond_timedwait(condition, mutex, until);
}

int __wrap_pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    const TimedWait waiting;
    return __real_pthread_cond_clockwait(condition, mutex, clock, until);
}

int __wrap_nanosleep(const struct timespec* duration, struct timespec* left)
{
    const TimedWait waiting;
    return __real_nanosleep(duration, left);
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
{
    const TimedWait waiting;
    return __real_clock_nanosleep(clock, flags, until, left);
}

int __wrap_usleep(useconds_t microseconds)
{
    const TimedWait waiting;
    return __real_usleep(microseconds);
}

void __wrap__ZNSt11this_thread11__sleep_forENSt6chrono8durationIlSt5ratioILl1ELl1EEEENS1_IlS2_ILl1ELl1000000000EEEE(
    std::chrono::seconds seconds, std::chrono::nanoseconds nanoseconds)
{
    const TimedWait waiting;
    __real__ZNSt11this_thread11__sleep_forENSt6chrono8durationIlSt5ratioILl1ELl1EEEENS1_IlS2_ILl1ELl1000000000EEEE(seconds, nanoseconds);
}

long testsupport::wakesFromTheRenderThread()
{
    return renderWakes.load(std::memory_order_relaxed);
}

testsupport::Wakes testsupport::engineWakes()
{
    // The counters are loaded one at a time, not as one snapshot: a wait that begins between the
    // loads can show in inTimedWait but not in timedWaits.
    Wakes wakes;
    wakes.notifications = notifications.load(std::memory_order_relaxed);
    wakes.timedWaits = timedWaits.load(std::memory_order_relaxed);
    wakes.inTimedWait = inTimedWait.load(std::memory_order_relaxed);
    return wakes;
}
