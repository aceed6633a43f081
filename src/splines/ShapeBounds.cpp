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

void clampShapeArray(double* values)
{
    if (values == nullptr)
        return;
    // Junction values are carried into float records; beyond a float's range the conversion
    // itself would be undefined.
    constexpr double junctionLimit = std::numeric_limits<float>::max();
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
    for (int s = shapeSize; s < shapeBlockSize; ++s)
        if (!std::isfinite(block[s]))
            block[s] = 0.0;
}
} // namespace spline
