#pragma once

#include "dsp/VoiceFilter.h"

// One voice channel's filter work for a piece: the filter with its state, the samples and the
// controls planned for them.
struct FilterLaneJob
{
    MultiModeFilter* filter = nullptr;
    float* samples = nullptr;
    const FilterControls* controls = nullptr;
};

namespace dsp
{
// Filters the channels of many voices over one piece of n <= 256 samples. Each channel comes
// out as MultiModeFilter's block operation for its controls' entry point leaves it (a pending
// type change included), up to rounding: channels whose filters run the same model go side by
// side in SIMD lanes, and the wider instruction sets fuse multiply-adds. Rendering thread;
// allocates nothing.
void filterInLanes(const FilterLaneJob* jobs, int count, int n);
} // namespace dsp
