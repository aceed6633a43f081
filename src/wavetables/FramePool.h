#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads, created once per process, that runs the items of a batch in
// parallel. The calling thread works on its own batch too, so a batch always finishes even
// when every worker is busy with other callers' batches, and callers may be workers of other
// pools or the pool's own band-limiting clients. Never used from the audio thread.
class FramePool
{
public:
    // The process's pool: one worker per hardware thread, less the caller's own.
    static FramePool& shared();

    explicit FramePool(int numWorkers);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Runs task(0) .. task(count - 1), in any order and on any of the pool's threads and the
    // caller's, and returns when all have finished. task must not throw.
    void parallelFor(int count, const std::function<void(int)>& task);

    int getNumWorkers() const { return static_cast<int>(workers.size()); }

private:
    struct Batch;

    void workerLoop();
    static void runItems(Batch& batch);

    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable batchLeft;
    std::vector<Batch*> open;
    bool stopping = false;
    std::vector<std::thread> workers;
};
