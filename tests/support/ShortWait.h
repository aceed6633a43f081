#pragma once

// The longest a step of the audio thread that must never wait may take at the 99.9th
// percentile in the thread tests. The step itself takes well under a microsecond; what reaches
// the bound is the scheduler preempting the thread on a busy machine, which the sanitizers'
// instrumentation makes several times more likely. A real wait (a file read, a table build,
// a band-limiting) takes hundreds of microseconds to milliseconds, beyond either bound.
namespace testsupport
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double shortWaitMicroseconds = 100.0;
#else
constexpr double shortWaitMicroseconds = 20.0;
#endif
} // namespace testsupport
