#pragma once

#include "splines/SplinePointData.h"

#include <array>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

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

// Shapes a stranger could store: the middle point of a three-point shape, or its control
// points, at a value beyond the cycle, for each segment type.
struct Hostile
{
    std::string name;
    Array array;
};

inline std::vector<Hostile> beyondTheCycle()
{
    using Type = SplinePointType;
    const double values[] = { 1.5, 6.0, 1e5, 1e38, -1e30, std::numeric_limits<double>::infinity() };
    std::vector<Hostile> cases;
    for (const double v : values)
    {
        const std::string at = "at " + std::to_string(v);
        const Point start { Type::Start, 0.0, 0.5 };
        const Point end { Type::Linear, 1.0, 0.5 };
        cases.push_back({ "linear x " + at, make({ start, { Type::Linear, v, 0.2 }, end }) });
        cases.push_back({ "quadratic x " + at, make({ start, { Type::Quadratic, v, 0.2, 0.25, 0.9 }, end }) });
        cases.push_back({ "quadratic control " + at, make({ start, { Type::Quadratic, 0.5, 0.2, v, v }, end }) });
        cases.push_back({ "cubic x " + at, make({ start, { Type::Cubic, v, 0.2, 0.2, 0.9, 0.4, 0.1 }, end }) });
        cases.push_back({ "cubic controls " + at, make({ start, { Type::Cubic, 0.5, 0.2, v, v, v, v }, end }) });
    }
    return cases;
}
} // namespace shapes
