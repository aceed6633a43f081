#pragma once

#include "splines/SplinePointData.h"

#include <array>
#include <initializer_list>

// Shapes written straight into a parameter array, the way a stored patch holds them.
namespace shapes
{
using Point = SplinePointValues;

using Array = std::array<double, spline::shapeBlockSize>;

inline double* pointSlots(Array& array, int k)
{
    return array.data() + k * spline::slotsPerPoint;
}

// The points in order; every later point is an end marker.
inline Array make(std::initializer_list<Point> points)
{
    Array array {};
    int k = 0;
    for (const Point& point : points)
    {
        writeSplinePointSlots(pointSlots(array, k++), point);
    }
    for (; k < spline::numPoints; ++k)
        pointSlots(array, k)[spline::slot::type] = static_cast<int>(SplinePointType::EndMarker) / 100.0;
    return array;
}

inline SplinePointRecords records(const Array& array)
{
    SplinePointRecords r {};
    updateOsc4DataFromParams(r.data(), array.data(), nullptr);
    return r;
}
} // namespace shapes
