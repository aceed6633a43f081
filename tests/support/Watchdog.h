#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program when a step takes longer than a generous bound: a loop that never ends
// inside the code under test cannot be unwound, and a test that hangs would only be stopped by
// ctest's own limit, without saying which step hung. The bound is no measure of speed; steps
// that work take a small fraction of it, even under the sanitizers.
//
//     testsupport::Watchdog watchdog;
//     for (const auto& c : cases)
//     {
//         watchdog.arm(c.name);   // from here the step has `limit` to finish
//         ...
//     }
//     watchdog.disarm();
namespace testsupport
{
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds stepLimit = std::chrono::seconds(60))
        : limit(stepLimit), thread([this] { watch(); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the clock for the next step.
    void arm(const std::string& what)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        step = what;
        armedAt = std::chrono::steady_clock::now();
        armed = true;
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping)
        {
            wake.wait_for(lock, std::chrono::milliseconds(100));
            if (armed && std::chrono::steady_clock::now() - armedAt > limit)
            {
                std::fprintf(stderr, "\nFAILED: '%s' did not finish within %lld s; it hangs or runs away\n", step.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::string step;
    std::chrono::steady_clock::time_point armedAt {};
    bool armed = false;
    bool stopping = false;
    std::thread thread;
};
} // namespace testsupport
