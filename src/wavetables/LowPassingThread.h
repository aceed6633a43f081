#pragma once

#include "wavetables/WaveTable.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// One oscillator slot's background band-limiting. A table handed over while the thread is
// busy becomes the pending one, replacing any earlier pending table (which stays unfiltered
// until it is handed over again); the thread takes the pending table when it has finished the
// current one. Tables are playable unfiltered the whole time (WaveTable::level).
class LowPassingThread
{
public:
    LowPassingThread();
    // Finishes the table in work (if any), drops the pending one and joins the thread.
    ~LowPassingThread();
    LowPassingThread(const LowPassingThread&) = delete;
    LowPassingThread& operator=(const LowPassingThread&) = delete;

    // Any thread but the audio thread; never waits for the band-limiting.
    void bandLimit(std::shared_ptr<WaveTable> table);

    // Blocks until there is neither a current nor a pending table (tests, benchmarks).
    void waitUntilIdle();

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::shared_ptr<WaveTable> current;
    std::shared_ptr<WaveTable> pending;
    bool stopping = false;
    std::thread thread;
};

// The band-limiting threads of one plug-in instance: one per oscillator slot, made on first use.
class WaveTableAsyncLowPassHandler
{
public:
    static constexpr int numSlots = 3;

    WaveTableAsyncLowPassHandler() = default;
    ~WaveTableAsyncLowPassHandler();
    WaveTableAsyncLowPassHandler(const WaveTableAsyncLowPassHandler&) = delete;
    WaveTableAsyncLowPassHandler& operator=(const WaveTableAsyncLowPassHandler&) = delete;

    // Makes the table playable at once (its frames copied into level 0) and has slot's thread
    // band-limit it. samples holds table->getFrames() × 2048 floats; slot is clamped to 0..2.
    // For a table that nobody reads yet.
    void createWaveTableSemiAsync(const float* samples, std::shared_ptr<WaveTable> table, int slot);

    // Queues an already playable table that is not band-limited yet (one whose earlier
    // hand-over was replaced before its turn came).
    void bandLimitInBackground(std::shared_ptr<WaveTable> table, int slot);

    void waitUntilIdle();

private:
    LowPassingThread& threadFor(int slot);

    std::mutex constructDestructLock;
    std::array<std::unique_ptr<LowPassingThread>, numSlots> threads;
};
