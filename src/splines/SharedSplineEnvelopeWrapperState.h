#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The phases of free-running spline LFOs, shared by every voice of a synthesiser so that all
// notes see the same value at the same moment. The synthesiser fills a block of phases once;
// each voice copies them.
struct SharedSplineEnvelopeWrapperState
{
    static constexpr int numLfos = 5;
    static constexpr int freeRunningMode = 3;

    std::array<int, numLfos> mode {};
    // Double precision: at the slowest rates a float phase would drift by whole percent.
    std::array<double, numLfos> phase {};
    std::array<bool, numLfos> active {};
    std::array<std::vector<float>, numLfos> phases;

    SharedSplineEnvelopeWrapperState() { ensureTableSize(1024); }

    // Message thread, while nothing renders: room for blocks of n samples, and no more (the
    // tables shrink too).
    void ensureTableSize(int n)
    {
        if (n == capacity())
            return;
        for (auto& table : phases)
            std::vector<float>(static_cast<size_t>(n), 0.0f).swap(table);
    }

    int capacity() const { return static_cast<int>(phases[0].size()); }

    bool isFreeRunning(int k) const
    {
        return active[static_cast<size_t>(k)] && mode[static_cast<size_t>(k)] == freeRunningMode;
    }

    // Render thread: n running phases of LFO k, advancing by `increment` cycles per sample.
    // A block longer than the table is refused, leaving the phase where it was.
    void fillPhases(int k, int n, double increment)
    {
        auto& table = phases[static_cast<size_t>(k)];
        if (n > static_cast<int>(table.size()))
            return;
        double running = phase[static_cast<size_t>(k)];
        for (int i = 0; i < n; ++i)
        {
            if (running >= 1.0)
                running -= 1.0;
            table[static_cast<size_t>(i)] = static_cast<float>(running);
            running += increment;
        }
        phase[static_cast<size_t>(k)] = running;
    }
};
