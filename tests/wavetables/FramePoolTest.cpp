#include "wavetables/FramePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Several callers at once (the three slots' band-limiting threads) share the workers; every
// item of every batch runs exactly once and each caller returns only when its batch is done.
TEST(FramePool, ConcurrentBatchesRunEveryItemOnce)
{
    for (const int workers : { 0, 1, 3 })
    {
        SCOPED_TRACE(workers);
        FramePool pool(workers);
        constexpr int callers = 4;
        constexpr int items = 300;
        std::vector<std::vector<std::atomic<int>>> runs(callers);
        for (auto& r : runs)
            r = std::vector<std::atomic<int>>(items);

        std::vector<std::thread> threads;
        std::atomic<bool> allDoneOnReturn { true };
        for (int c = 0; c < callers; ++c)
            threads.emplace_back([&, c] {
                for (int round = 0; round < 5; ++round)
                {
                    pool.parallelFor(items, [&](int i) { runs[static_cast<size_t>(c)][static_cast<size_t>(i)]++; });
                    for (const auto& count : runs[static_cast<size_t>(c)])
                        if (count.load() != round + 1)
                            allDoneOnReturn = false;
                }
            });
        for (auto& thread : threads)
            thread.join();

        EXPECT_TRUE(allDoneOnReturn.load());
        pool.parallelFor(0, [](int) { ADD_FAILURE(); });
    }
}
