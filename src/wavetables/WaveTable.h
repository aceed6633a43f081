#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// The counter every new table takes its loadNumber from. Starts at 0; the first table gets 1.
extern std::atomic<int32_t> latestLoadNr;

// A sequence of single-cycle frames of 2048 samples, each stored at ten bandwidths ("levels"):
// level 0 is the frame as given, each further level a low-passed copy of the one before with
// half the bandwidth. Always held by shared ownership; the cache and every oscillator that
// plays it share one object.
//
// Concurrency: level 0 is written before the table is shared and never again. Levels 1-9 may
// be written afterwards by one band-limiting thread; until it has finished, readers see level
// 0 at every level (the "quick" table), so a reader never sees a half-written level.
class WaveTable
{
public:
    static constexpr int frameLength = 2048;
    static constexpr int numLevels = 10;
    static constexpr int frameStride = frameLength * numLevels;

    // frames is raised to at least 1. Every level of every frame starts at zero.
    explicit WaveTable(int frames);
    // For a table that replaces another under the same identity (a re-rendered shape).
    WaveTable(int frames, int32_t loadNumber);

    WaveTable(const WaveTable&) = delete;
    WaveTable& operator=(const WaveTable&) = delete;

    int getFrames() const noexcept { return frames; }
    int32_t getLoadNumber() const noexcept { return loadNumber; }

    // 2048 samples of one level of one frame; the unfiltered frame while the levels are not
    // band-limited yet. Wait-free; callable from the audio thread.
    const float* level(int frame, int level) const noexcept
    {
        const int shown = bandLimited.load(std::memory_order_acquire) ? level : 0;
        return data.get() + static_cast<size_t>(frame) * frameStride + static_cast<size_t>(shown) * frameLength;
    }

    bool hasBandLimitedLevels() const noexcept { return bandLimited.load(std::memory_order_acquire); }

    // Whether an oscillator should blend neighbouring frames of this table: decided by the
    // source (a file's frame marker, an expression, a shape), or left to the oscillator's
    // previous setting when the source does not say.
    std::optional<bool> getFrameInterpolation() const noexcept { return frameInterpolation; }
    void setFrameInterpolation(std::optional<bool> interpolate) noexcept { frameInterpolation = interpolate; }
    // The rule every selection applies: one frame never blends, 32 frames and more always do,
    // otherwise the source's choice, otherwise the oscillator's previous setting.
    bool resolveFrameInterpolation(bool previous) const noexcept;

    // --- for the builders (WaveTableBuilder.h) ------------------------------------------------
    // Raw storage of one level of one frame. Level 0 only before the table is shared.
    float* writableLevel(int frame, int level) noexcept
    {
        return data.get() + static_cast<size_t>(frame) * frameStride + static_cast<size_t>(level) * frameLength;
    }
    // Claims the one right to write levels 1-9 of a shared table; false when the levels are
    // already band-limited or another thread holds the claim.
    bool claimBandLimiting() noexcept;
    // Publishes levels 1-9 after the claim's holder has written them (or gives the claim back).
    void finishBandLimiting(bool written) noexcept;

private:
    enum State : int
    {
        Unfiltered,
        BandLimiting,
        BandLimited,
    };

    int frames;
    int32_t loadNumber;
    std::unique_ptr<float[]> data;
    std::atomic<int> state { Unfiltered };
    std::atomic<bool> bandLimited { false };
    std::optional<bool> frameInterpolation;
};
