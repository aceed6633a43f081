/*
 * Defines the load-number counter and the table's storage and band-limiting handshake. Each
 * constructor allocates frames × frameStride zeroed floats, and state moves from Unfiltered
 * through BandLimiting to BandLimited.
 */
#include "wavetables/WaveTable.h"

#include <algorithm>

std::atomic<int32_t> latestLoadNr { 0 };

WaveTable::WaveTable(int frameCount)
    : WaveTable(frameCount, latestLoadNr.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

WaveTable::WaveTable(int frameCount, int32_t number)
    : frames(std::max(1, frameCount)),
      loadNumber(number),
      data(new float[static_cast<size_t>(frames) * frameStride]())
{
}

bool WaveTable::resolveFrameInterpolation(bool previous) const noexcept
{
    if (frames == 1)
        return false;
    if (frames >= 32)
        return true;
    return frameInterpolation.value_or(previous);
}

bool WaveTable::claimBandLimiting() noexcept
{
    int expected = Unfiltered;
    // Compare-exchange lets only one caller leave Unfiltered; a second one sees BandLimiting or
    // BandLimited and gets false.
    return state.compare_exchange_strong(expected, BandLimiting, std::memory_order_acq_rel);
}

void WaveTable::finishBandLimiting(bool written) noexcept
{
    if (written)
    {
        bandLimited.store(true, std::memory_order_release);
        state.store(BandLimited, std::memory_order_release);
    }
    else
    {
        state.store(Unfiltered, std::memory_order_release);
    }
}
