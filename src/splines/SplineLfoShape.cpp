/*
 * Keeps an LFO's stored block of 1024 values and hands it to its SplineEnvelope. Writers copy
 * under the envelope's lock and then set the changed flag. refreshIfChanged on the render side
 * clears the flag and asks the envelope to refresh. If the envelope's lock was busy, it sets the
 * flag again so that the next block retries.
 */
#include "splines/SplineLfoShape.h"

#include "splines/ShapeBounds.h"
#include "splines/SplineShapeDocument.h"

#include <algorithm>

SplineLfoShape::SplineLfoShape() = default;

void SplineLfoShape::loadShape(const double* values)
{
    if (values == nullptr)
        return;
    {
        const juce::ScopedLock held(getLock());
        std::copy_n(values, shape.size(), shape.begin());
        // Clamping under the lock keeps the renderer from converting a partly written or
        // out-of-range block.
        spline::clampShapeBlock(shape.data());
    }
    markChanged();
}

bool SplineLfoShape::loadShapeDocument(const juce::String& document)
{
    std::array<double, spline::shapeBlockSize> values {};
    if (!readSplineShapeDocument(document, values.data()))
        return false;
    loadShape(values.data());
    return true;
}

void SplineLfoShape::setCycleMode(int mode)
{
    // Out-of-range modes go to the nearest end: -1 becomes 0 and 7 becomes 3.
    cycleMode.store(std::clamp(mode, 0, 3), std::memory_order_relaxed);
}

void SplineLfoShape::refreshIfChanged(double voiceRate)
{
    // This runs before the flag test, so a table rendered while the lock was busy reaches the
    // voices even when nothing has changed since.
    envelope.publishPendingTable();
    if (!changed.exchange(false, std::memory_order_acq_rel))
        return;
    if (!envelope.refresh(shape.data(), voiceRate))
        markChanged();
}
