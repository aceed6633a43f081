#pragma once

// Marks the current thread as the render thread for the lifetime of the guard. Shared
// services (the event bus, parameter callbacks) ask this to decide whether they may wait
// for a lock or must only try it.
class ScopedAudioThread
{
public:
    ScopedAudioThread();
    ~ScopedAudioThread();
    ScopedAudioThread(const ScopedAudioThread&) = delete;
    ScopedAudioThread& operator=(const ScopedAudioThread&) = delete;

    static bool isCurrentThreadRendering();

private:
    bool wasRendering;
};
