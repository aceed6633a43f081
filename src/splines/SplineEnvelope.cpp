#include "splines/SplineEnvelope.h"

#include <algorithm>
#include <cmath>

SplineEnvelope::SplineEnvelope(int curveSteps, int tableCapacity)
    : renderer(curveSteps), capacity(std::clamp(tableCapacity, 1, maxRenderLength))
{
    for (auto& table : tables)
        table.assign(static_cast<size_t>(capacity) + 1, 0.0f);
    renderer.setSource(points.data(), &counter);
}

void SplineEnvelope::setUnipolar(bool value)
{
    unipolar.store(value, std::memory_order_relaxed);
    forceUpdate.store(true, std::memory_order_release);
}

bool SplineEnvelope::checkNeedToUpdate(const double* array, int length, double voiceRate)
{
    const juce::ScopedLock held(lock);
    if (array == nullptr)
        return false;
    // The array is converted every time: the render must see the points it was asked for
    // even when the first check or a forced update decides alone.
    updateOsc4DataFromParams(candidate.data(), array, &counter);
    pointsAreNew = !std::equal(candidate.begin(), candidate.end(), points.begin());
    if (pointsAreNew)
        points = candidate;

    if (!firstCheckDone)
    {
        firstCheckDone = true;
        return true;
    }
    if (forceUpdate.exchange(false, std::memory_order_acq_rel))
        return true;
    if (voiceRate != renderedRate)
        return true;
    return pointsAreNew || length != renderedLength;
}

void SplineEnvelope::updateNrOfSamples(int length, double voiceRate)
{
    if (length < 1 || length > capacity)
        return;
    const int spare = 1 - live;
    float* table = tables[static_cast<size_t>(spare)].data();

    counter.count.store(1, std::memory_order_relaxed);
    renderer.copyOsc4Data();
    renderer.reset();
    // A shape that cannot be drawn modulates nothing, in either range (the unipolar mapping
    // would turn its silence into 0.5), and the spare table's older shape must not pass for
    // it; a corrupted one (NaN coordinates) must not reach the voices' filters.
    if (!renderer.calculateFullEnvelope(length, table, unipolar.load(std::memory_order_relaxed)))
        std::fill_n(table, length, 0.0f);
    for (int i = 0; i < length; ++i)
        if (!std::isfinite(table[i]))
            table[i] = 0.0f;
    table[length] = table[0];

    renderedLength = length;
    renderedRate = voiceRate;
    ++renderCount;
    pending = true;
    pendingLength = length;
    publishPendingTable();
}

void SplineEnvelope::publishPendingTable()
{
    if (!pending)
        return;
    const juce::ScopedTryLock held(lock);
    if (!held.isLocked())
        return;
    live = 1 - live;
    liveLength = pendingLength;
    pending = false;
}

bool SplineEnvelope::refresh(const double* array, double voiceRate, int length)
{
    publishPendingTable();
    bool needed = false;
    {
        const juce::ScopedTryLock held(lock);
        if (!held.isLocked())
            return false;
        needed = checkNeedToUpdate(array, length, voiceRate);
    }
    if (needed)
        updateNrOfSamples(length, voiceRate);
    return true;
}

int SplineEnvelope::copyTable(float* destination, int n) const
{
    const juce::ScopedLock held(lock);
    const int count = std::min(n, liveLength);
    std::copy_n(tables[static_cast<size_t>(live)].data(), std::max(count, 0), destination);
    return std::max(count, 0);
}
