#include "wavetables/FramePool.h"

#include <algorithm>
#include <atomic>

struct FramePool::Batch
{
    const std::function<void(int)>* task;
    int count;
    std::atomic<int> next { 0 };
    int workersInside = 0; // guarded by the pool's mutex
};

FramePool& FramePool::shared()
{
    static FramePool pool(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    return pool;
}

FramePool::FramePool(int numWorkers)
{
    for (int i = 0; i < std::max(0, numWorkers); ++i)
        workers.emplace_back([this] { workerLoop(); });
}

FramePool::~FramePool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    workAvailable.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void FramePool::runItems(Batch& batch)
{
    for (int i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1))
        (*batch.task)(i);
}

void FramePool::parallelFor(int count, const std::function<void(int)>& task)
{
    if (count <= 0)
        return;

    Batch batch;
    batch.task = &task;
    batch.count = count;

    if (count > 1 && ! workers.empty())
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open.push_back(&batch);
        }
        workAvailable.notify_all();
    }

    runItems(batch);

    // Every item is taken; wait until the workers that took some have left the batch, so
    // that it can go out of scope.
    std::unique_lock<std::mutex> lock(mutex);
    open.erase(std::remove(open.begin(), open.end(), &batch), open.end());
    batchLeft.wait(lock, [&] { return batch.workersInside == 0; });
}

void FramePool::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        workAvailable.wait(lock, [this] { return stopping || ! open.empty(); });
        if (stopping)
            return;

        Batch* batch = open.front();
        ++batch->workersInside;
        lock.unlock();
        runItems(*batch);
        lock.lock();

        // The batch's items are all taken: no other worker needs to find it any more.
        open.erase(std::remove(open.begin(), open.end(), batch), open.end());
        if (--batch->workersInside == 0)
            batchLeft.notify_all();
    }
}
