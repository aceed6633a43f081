#pragma once

// Counts heap allocations made by the current thread while a guard is alive, so a test can
// prove that a render allocates nothing.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    long count() const;
};
