/*
 * Band-limits wavetables off the calling thread. Each LowPassingThread owns one worker that takes
 * the table in current, filters it with the lock released, and then moves the pending table up, so
 * at most two tables wait per thread. WaveTableAsyncLowPassHandler makes one such thread per
 * oscillator slot on first use and sends each table to its slot's thread. constructDestructLock
 * guards the thread array, so creating a thread, destroying the threads and waitUntilIdle never
 * overlap.
 */
#include "wavetables/LowPassingThread.h"

#include "wavetables/WaveTableBuilder.h"

#include <juce_core/juce_core.h>

#include <algorithm>

LowPassingThread::LowPassingThread()
    : thread([this] { run(); })
{
}

LowPassingThread::~LowPassingThread()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        pending.reset();
    }
    wake.notify_all();
    thread.join();
}

void LowPassingThread::bandLimit(std::shared_ptr<WaveTable> table)
{
    if (table == nullptr || table->hasBandLimitedLevels())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // An idle thread gets the table as current at once, so waitUntilIdle counts it as work
        // before the worker has woken.
        if (current == nullptr)
            current = std::move(table);
        else
            pending = std::move(table);
    }
    wake.notify_all();
}

void LowPassingThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return current == nullptr && pending == nullptr; });
}

void LowPassingThread::run()
{
    juce::Thread::setCurrentThreadName("LowPassingThread");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        if (current == nullptr && pending != nullptr)
            current = std::move(pending);

        if (current != nullptr)
        {
            // The copy keeps current set while the lock is released, so tables handed over
            // meanwhile go to pending and waitUntilIdle keeps waiting.
            auto table = current;
            lock.unlock();
            bandLimitLevels(*table);
            table.reset(); // may free a table nobody plays any more: done here, outside the lock
            lock.lock();
            current.reset();
            continue;
        }

        idle.notify_all();
        if (stopping)
            return;
        wake.wait(lock, [this] { return stopping || current != nullptr || pending != nullptr; });
        // A stop that arrives with a table still current finishes that table on the next pass
        // before returning.
        if (stopping && current == nullptr)
            return;
    }
}

WaveTableAsyncLowPassHandler::~WaveTableAsyncLowPassHandler()
{
    const std::lock_guard<std::mutex> lock(constructDestructLock);
    for (auto& thread : threads)
        thread.reset();
}

LowPassingThread& WaveTableAsyncLowPassHandler::threadFor(int slot)
{
    const std::lock_guard<std::mutex> lock(constructDestructLock);
    // Out-of-range slots use an end thread: slot 7 uses the third thread and slot -1 the first.
    auto& thread = threads[static_cast<size_t>(std::clamp(slot, 0, numSlots - 1))];
    if (thread == nullptr)
        thread = std::make_unique<LowPassingThread>();
    return *thread;
}

void WaveTableAsyncLowPassHandler::createWaveTableSemiAsync(const float* samples, std::shared_ptr<WaveTable> table, int slot)
{
    quickCreateWaveTable(samples, *table);
    threadFor(slot).bandLimit(std::move(table));
}

void WaveTableAsyncLowPassHandler::bandLimitInBackground(std::shared_ptr<WaveTable> table, int slot)
{
    threadFor(slot).bandLimit(std::move(table));
}

void WaveTableAsyncLowPassHandler::waitUntilIdle()
{
    const std::lock_guard<std::mutex> lock(constructDestructLock);
    for (auto& thread : threads)
        if (thread != nullptr)
            thread->waitUntilIdle();
}
