#pragma once

#include <juce_core/juce_core.h>

#include <future>
#include <thread>

// Holds a lock on another thread until released or destroyed, the way the editor or a state
// save holds one while the render runs.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere(juce::CriticalSection& lock)
        : holder([&lock, this] {
              const juce::ScopedLock held(lock);
              locked.set_value();
              releaseSignal.get_future().wait();
          })
    {
        locked.get_future().wait();
    }

    ~LockHeldElsewhere() { release(); }

    void release()
    {
        if (holder.joinable())
        {
            releaseSignal.set_value();
            holder.join();
        }
    }

    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
    std::promise<void> locked;
    std::promise<void> releaseSignal;
    std::thread holder;
};
