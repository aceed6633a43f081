#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// A spline shape is stored as a flat array of normalised doubles: 16 points of 30 slots each,
// x from 0 (cycle start) to 1 (cycle end), y from 0 (top) to 1 (bottom). The array sits at
// the start of a block of 1024 doubles so that the patch format has room to grow.
namespace spline
{
constexpr int numPoints = 16;
constexpr int slotsPerPoint = 30;
constexpr int shapeSize = numPoints * slotsPerPoint; // 480
constexpr int shapeBlockSize = 1024;
constexpr int numModulationGroups = 3;

// Slot offsets inside one point.
namespace slot
{
constexpr int x = 1;
constexpr int y = 2;
constexpr int control1X = 3;
constexpr int control1Y = 4;
constexpr int control2X = 5;
constexpr int control2Y = 6;
constexpr int type = 7;
// Group g (0 the point, 1 control 1, 2 control 2) starts at 8 + 5g: kind, half-range, source,
// speed, own-LFO shape.
constexpr int modulationGroup(int g) { return 8 + 5 * g; }
constexpr int junction = 23;
constexpr int followsDiscontinuity = 24;
} // namespace slot

// Kinds of point modulation.
enum ModulationKind : int32_t
{
    modulateOff = 0,
    modulateHorizontal = 1,
    modulateVertical = 2,
};

// Written into group 1's speed when a point is stored with a speed of 0: 100/201, as the
// stored documents carry it ("0.49751243781094534047", one step above the nearest double).
constexpr double defaultControl1Speed = 1.0 / 2.01;

// Stored integers (types, kinds, sources, shapes) are slot × 100 rounded to the nearest
// integer, halves away from zero, on the single-precision product. NaN reads as -1, which no
// field accepts.
int32_t storedInteger(double slotValue);
} // namespace spline

enum class SplinePointType : int32_t
{
    Start = 0,
    Linear = 1,
    Quadratic = 2,
    Cubic = 3,
    Discontinuity = 4,
    EndMarker = 10,
};

// True for the six types a point can have; renderers treat every other stored value as an
// end marker.
bool isKnownSplinePointType(int32_t type);

// One point as a shape document or a stored patch gives it, before any chain is built from it.
struct SplinePointValues
{
    SplinePointType type;
    double x, y;
    double c1x = 0.0, c1y = 0.0, c2x = 0.0, c2y = 0.0;
};

// Writes a point into its seven slots of a parameter array, the type in the stored encoding.
inline void writeSplinePointSlots(double* slots, const SplinePointValues& point)
{
    slots[spline::slot::x] = point.x;
    slots[spline::slot::y] = point.y;
    slots[spline::slot::control1X] = point.c1x;
    slots[spline::slot::control1Y] = point.c1y;
    slots[spline::slot::control2X] = point.c2x;
    slots[spline::slot::control2Y] = point.c2y;
    slots[spline::slot::type] = static_cast<int>(point.type) / 100.0;
}

struct SplinePointModulation
{
    int32_t kind = spline::modulateOff;
    float halfRange = 0.0f;
    float speed = 0.0f;
    int32_t shape = 0;
    int32_t source = 0;
};

// The renderers' form of one point, read from the array by updateOsc4DataFromParams.
struct SplinePointData
{
    float x = 0.0f;
    float control1X = 0.0f;
    float control2X = 0.0f;
    float y = 0.0f;
    float control1Y = 0.0f;
    float control2Y = 0.0f;
    int32_t type = static_cast<int32_t>(SplinePointType::EndMarker);
    std::array<SplinePointModulation, spline::numModulationGroups> modulation {};
    float junction = 0.0f;
    bool followsDiscontinuity = false;

    // What a render depends on: coordinates, type and each group's kind, speed, shape and
    // source. Half-ranges, the junction value and the flag are not compared, so dragging a
    // modulation amount does not force a re-render.
    bool operator==(const SplinePointData& other) const;
    bool operator!=(const SplinePointData& other) const { return !(*this == other); }
};

using SplinePointRecords = std::array<SplinePointData, spline::numPoints>;

// The change counter of one shape's records. Renderers compare count with the value they last
// copied; conversions on one thread are seen by renderers on another.
struct SharedSplineData
{
    std::atomic<int32_t> count { 0 };
    std::atomic<bool> hasModulation { false };
};

// Converts a shape array (at least 480 values) into its 16 records and bumps the counter.
// Does nothing without records or array; shared may be null.
void updateOsc4DataFromParams(SplinePointData* records, const double* array, SharedSplineData* shared);
