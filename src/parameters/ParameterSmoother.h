#pragma once

#include "parameters/ParameterTable.h"

#include <array>
#include <vector>

// Ramp buffers for the smoothed parameters. Storage is sized ahead of rendering by prepare()
// so the render never allocates; a ramp longer than what was prepared is refused.
class ParameterSmoother
{
public:
    ParameterSmoother();

    // Message thread, while nothing renders: room for ramps of up to maxSamples samples
    // (rounded up to a power of two), and no more: the storage shrinks too.
    void prepare(int maxSamples);

    // Fills index's ramp with the offsets from `from` to `to` over n samples:
    // ramp[i] = i * (to - from) / n, so it starts at 0 and stops one step short of the change.
    // Returns false, leaving nothing, when index is not smoothed or n exceeds the capacity.
    bool smoothParam(int index, int n, float from, float to);

    const float* getRamp(int index) const;
    int getCapacity(int index) const;

private:
    std::array<int, kNumParameters> rowOf {};
    std::vector<float> storage;
    int capacity = 0;
};
