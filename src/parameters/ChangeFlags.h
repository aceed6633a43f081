#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// One flag per index, set from any thread without waiting and taken by one consumer. Marks
// made while the consumer drains are kept for its next drain. A burst of changes to one
// index costs one flag, so a host automating every parameter in every block never overflows
// anything; what a listener learns is "this index changed", and it reads the value itself.
template <int Size>
class ChangeFlags
{
public:
    void mark(int index)
    {
        if (index >= 0 && index < Size)
            words[static_cast<std::size_t>(index / 32)].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
    }

    bool isMarked(int index) const
    {
        return index >= 0 && index < Size
            && (words[static_cast<std::size_t>(index / 32)].load(std::memory_order_acquire) >> (index % 32) & 1u) != 0;
    }

    bool any() const
    {
        for (const auto& word : words)
            if (word.load(std::memory_order_relaxed) != 0)
                return true;
        return false;
    }

    // Takes every mark and calls visit(index) for each, in ascending order.
    template <typename Visit>
    void drain(Visit&& visit)
    {
        for (std::size_t w = 0; w < words.size(); ++w)
        {
            uint32_t bits = words[w].exchange(0, std::memory_order_acq_rel);
            while (bits != 0)
            {
                const int bit = __builtin_ctz(bits);
                bits &= bits - 1;
                visit(static_cast<int>(w) * 32 + bit);
            }
        }
    }

    void clear()
    {
        for (auto& word : words)
            word.store(0, std::memory_order_release);
    }

private:
    std::array<std::atomic<uint32_t>, (Size + 31) / 32> words {};
};
