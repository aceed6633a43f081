#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A fixed-capacity queue for many producers and one consumer that never allocates and never
// blocks: a producer claims a cell with one compare-and-swap and publishes it with a
// sequence number, so a producer preempted half-way holds up nobody but the consumer's view
// of that one cell. A push onto a full queue fails instead of waiting.
template <typename T, size_t Capacity>
class BoundedQueue
{
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    BoundedQueue()
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Any thread. False when the queue is full.
    bool push(const T& value)
    {
        size_t position = tail.load(std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & mask];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
            if (difference == 0)
            {
                if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The one consumer thread. False when nothing (complete) is queued.
    bool pop(T& value)
    {
        Cell& cell = cells[head & mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(head + 1) < 0)
            return false;
        value = cell.value;
        cell.sequence.store(head + Capacity, std::memory_order_release);
        ++head;
        return true;
    }

    // The consumer's look at the next value without taking it.
    bool peek(T& value) const
    {
        const Cell& cell = cells[head & mask];
        if (static_cast<std::ptrdiff_t>(cell.sequence.load(std::memory_order_acquire)) - static_cast<std::ptrdiff_t>(head + 1) < 0)
            return false;
        value = cell.value;
        return true;
    }

private:
    static constexpr size_t mask = Capacity - 1;

    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        T value {};
    };

    std::array<Cell, Capacity> cells;
    alignas(64) std::atomic<size_t> tail { 0 };
    alignas(64) size_t head = 0;
};
