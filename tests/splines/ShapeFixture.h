#pragma once

#include "splines/SplinePointData.h"

#include <array>
#include <initializer_list>

// Shapes written straight into a parameter array, the way a stored patch holds them.
namespace shapes
{
struct Point
{
    SplinePointType type;
    double x, y;
    double c1x = 0.0, c1y = 0.0, c2x = 0.0, c2y = 0.0;
};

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
        double* p = pointSlots(array, k++);
        p[spline::slot::x] = point.x;
        p[spline::slot::y] = point.y;
        p[spline::slot::control1X] = point.c1x;
        p[spline::slot::control1Y] = point.c1y;
        p[spline::slot::control2X] = point.c2x;
        p[spline::slot::control2Y] = point.c2y;
        p[spline::slot::type] = static_cast<int>(point.type) / 100.0;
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
