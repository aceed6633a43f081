/*
 * Brings stored spline values into the range the engine uses. clampToUnit handles a single value.
 * The array passes work slot by slot: the junction slot of each point may hold any value within a
 * float's range, and every other slot is clamped to 0..1. clampShapeBlock runs the array pass,
 * then sets any non-finite value in the slots past the shape to 0.
 */
#include "splines/ShapeBounds.h"

#include "splines/SplinePointData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spline
{
double clampToUnit(double value)
{
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

namespace
{
// Junction values are carried into float records; beyond a float's range the conversion itself
// would be undefined.
constexpr double junctionLimit = std::numeric_limits<float>::max();
} // namespace

bool isShapeArrayInRange(const double* values)
{
    if (values == nullptr)
        return false;
    // s % slotsPerPoint gives the slot within its point, so the junction test repeats for every
    // point of the array.
    for (int s = 0; s < shapeSize; ++s)
    {
        const double value = values[s];
        // Written so that NaN fails both tests.
        const bool inRange = s % slotsPerPoint == slot::junction ? std::abs(value) <= junctionLimit : (value >= 0.0 && value <= 1.0);
        if (!inRange)
            return false;
    }
    return true;
}

void clampShapeArray(double* values)
{
    if (values == nullptr)
        return;
    for (int s = 0; s < shapeSize; ++s)
    {
        double& value = values[s];
        if (s % slotsPerPoint == slot::junction)
            value = std::isnan(value) ? 0.0 : std::clamp(value, -junctionLimit, junctionLimit);
        else
            value = clampToUnit(value);
    }
}

void clampShapeBlock(double* block)
{
    if (block == nullptr)
        return;
    clampShapeArray(block);
    // The slots from shapeSize up to shapeBlockSize are only made finite; their range is not
    // bounded.
    for (int s = shapeSize; s < shapeBlockSize; ++s)
        if (!std::isfinite(block[s]))
            block[s] = 0.0;
}
} // namespace spline
