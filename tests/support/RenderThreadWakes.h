#pragma once

// Counts the threads the render thread wakes (std::condition_variable notifications made while
// a ScopedAudioThread is alive on the calling thread): a wake is a system call, which the
// render must not make. The test program is linked with the notifications wrapped.
namespace testsupport
{
long wakesFromTheRenderThread();
} // namespace testsupport
