/*
 * Keeps one preallocated ramp row per smoothed parameter in a single flat buffer. The constructor
 * maps parameter indices to rows, and prepare() gives every row one shared power-of-two capacity.
 * smoothParam() writes a row, and getRamp() then exposes it to the render.
 */
#include "parameters/ParameterSmoother.h"

ParameterSmoother::ParameterSmoother()
{
    // -1 marks a parameter with no row; smoothParam and getRamp refuse such indices.
    rowOf.fill(-1);
    for (size_t row = 0; row < kSmoothedParameters.size(); ++row)
        rowOf[static_cast<size_t>(kSmoothedParameters[row])] = static_cast<int>(row);
}

void ParameterSmoother::prepare(int maxSamples)
{
    int newCapacity = 1;
    // E.g. maxSamples 300 gives 512, and 0 or less gives 1.
    while (newCapacity < maxSamples)
        newCapacity *= 2;
    if (newCapacity == capacity)
        return;
    std::vector<float>(static_cast<size_t>(newCapacity) * kSmoothedParameters.size(), 0.0f).swap(storage);
    capacity = newCapacity;
}

bool ParameterSmoother::smoothParam(int index, int n, float from, float to)
{
    if (!isValidParameterIndex(index) || rowOf[static_cast<size_t>(index)] < 0 || n > capacity || n <= 0)
        return false;
    float* ramp = storage.data() + static_cast<size_t>(rowOf[static_cast<size_t>(index)]) * static_cast<size_t>(capacity);
    const float change = to - from;
    // From 0.2 to 0.6 over n = 4 this writes 0, 0.1, 0.2, 0.3; entries past n keep whatever they
    // held before.
    for (int i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(i) * change / static_cast<float>(n);
    return true;
}

const float* ParameterSmoother::getRamp(int index) const
{
    if (!isValidParameterIndex(index) || rowOf[static_cast<size_t>(index)] < 0 || capacity == 0)
        return nullptr;
    return storage.data() + static_cast<size_t>(rowOf[static_cast<size_t>(index)]) * static_cast<size_t>(capacity);
}

int ParameterSmoother::getCapacity(int index) const
{
    return getRamp(index) != nullptr ? capacity : 0;
}
