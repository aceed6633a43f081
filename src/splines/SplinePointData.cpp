/*
 * Turns a shape's flat parameter array into the renderers' per-point records. storedInteger
 * decodes the integer fields, and updateOsc4DataFromParams fills all 16 records and their three
 * modulation groups, then publishes through the shared counter. The equality operator lets a
 * renderer tell whether a new copy changes what it draws.
 */
#include "splines/SplinePointData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spline
{
int32_t storedInteger(double slotValue)
{
    // Tested before the clamp, since std::clamp passes NaN through unchanged.
    if (std::isnan(slotValue))
        return -1;
    // Beyond the float range the conversion itself would be undefined.
    const double bounded = std::clamp(slotValue, -1.0e30, 1.0e30);
    // The product is taken in float: the type slot 0.04 written for a Discontinuity gives a
    // product near 4, which rounds to 4.
    const float product = static_cast<float>(bounded) * 100.0f;
    // Products at or past two billion saturate, which keeps lround's result inside int32_t.
    constexpr float limit = 2.0e9f;
    if (product >= limit)
        return std::numeric_limits<int32_t>::max();
    if (product <= -limit)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(product));
}
} // namespace spline

bool isKnownSplinePointType(int32_t type)
{
    return (type >= 0 && type <= 4) || type == static_cast<int32_t>(SplinePointType::EndMarker);
}

bool SplinePointData::operator==(const SplinePointData& other) const
{
    if (x != other.x || y != other.y || control1X != other.control1X || control1Y != other.control1Y
        || control2X != other.control2X || control2Y != other.control2Y || type != other.type)
        return false;
    for (size_t g = 0; g < modulation.size(); ++g)
    {
        const auto& a = modulation[g];
        const auto& b = other.modulation[g];
        if (a.kind != b.kind || a.speed != b.speed || a.shape != b.shape || a.source != b.source)
            return false;
    }
    return true;
}

void updateOsc4DataFromParams(SplinePointData* records, const double* array, SharedSplineData* shared)
{
    if (records == nullptr || array == nullptr)
        return;

    bool modulated = false;
    // All 16 point slots are converted, including those past an end marker.
    for (int k = 0; k < spline::numPoints; ++k)
    {
        const double* p = array + k * spline::slotsPerPoint;
        SplinePointData& record = records[k];
        record.x = static_cast<float>(p[spline::slot::x]);
        record.y = static_cast<float>(p[spline::slot::y]);
        record.control1X = static_cast<float>(p[spline::slot::control1X]);
        record.control1Y = static_cast<float>(p[spline::slot::control1Y]);
        record.control2X = static_cast<float>(p[spline::slot::control2X]);
        record.control2Y = static_cast<float>(p[spline::slot::control2Y]);
        record.type = spline::storedInteger(p[spline::slot::type]);
        for (int g = 0; g < spline::numModulationGroups; ++g)
        {
            // Group g starts 5g slots after group 0, so control 2's group fills slots 18 to 22 of
            // the point.
            const double* m = p + spline::slot::modulationGroup(g);
            SplinePointModulation& group = record.modulation[static_cast<size_t>(g)];
            group.kind = spline::storedInteger(m[0]);
            group.halfRange = static_cast<float>(m[1]);
            group.source = spline::storedInteger(m[2]);
            group.speed = static_cast<float>(m[3]);
            group.shape = spline::storedInteger(m[4]);
            // Any kind but off counts, including the -1 that a NaN slot decodes to, on any of the
            // 16 slots.
            modulated = modulated || group.kind != spline::modulateOff;
        }
        record.junction = static_cast<float>(p[spline::slot::junction]);
        // Any nonzero slot, NaN included, sets the flag.
        record.followsDiscontinuity = p[spline::slot::followsDiscontinuity] != 0.0;
    }

    // The flag is stored before the release increment, so a renderer that reads the new count with
    // acquire ordering also sees these records and the flag.
    if (shared != nullptr)
    {
        shared->hasModulation.store(modulated, std::memory_order_relaxed);
        shared->count.fetch_add(1, std::memory_order_release);
    }
}
