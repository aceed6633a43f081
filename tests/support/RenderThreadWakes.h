#pragma once

// Counts the ways one thread wakes another, or itself: a wake is a system call, which the render
// must not make, and an idle instance's background threads must not be woken at all. The test
// program is linked with the notifications of std::condition_variable, the timed waits of
// pthread conditions and the sleeps wrapped (tests/CMakeLists.txt).
namespace testsupport
{
// Notifications made while a ScopedAudioThread is alive on the calling thread.
long wakesFromTheRenderThread();

// What the engine's threads and the tests' (every thread not named "JUCE ...": JUCE's own
// timer and message threads are measured in the host) have done to wake a thread. A sleeping
// thread wakes only when notified or when its timed wait or sleep ends, so with no
// notification and no timed wait the engine's threads stay asleep.
struct Wakes
{
    long notifications = 0; // condition variables notified
    long timedWaits = 0;    // timed waits and sleeps begun
    int inTimedWait = 0;    // threads in a timed wait or sleep right now
};
Wakes engineWakes();
} // namespace testsupport
