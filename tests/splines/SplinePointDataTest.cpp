/*
 * Checks the step from a flat array of double slots, built by the shape fixture, into typed spline
 * point records. It covers how slot values become stored integers, that each field lands in its
 * record, that a shared counter counts conversions, and which fields record equality takes into
 * account.
 */
#include "splines/SplinePointData.h"
#include "splines/ShapeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Type = SplinePointType;

TEST(SplinePointData, StoredIntegersRoundHalvesAwayFromZero)
{
    struct Case
    {
        double slot;
        int32_t value;
    };
    const Case cases[] = {
        { 0.0, 0 },   { 0.01, 1 },    { 0.04, 4 },   { 0.1, 10 }, { 0.025, 3 },
        { -0.025, -3 }, { 0.0249, 2 }, { 1.0, 100 }, { std::numeric_limits<double>::quiet_NaN(), -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(spline::storedInteger(c.slot), c.value) << c.slot;
}

TEST(SplinePointData, ConversionFillsEveryFieldAndCountsConversions)
{
    shapes::Array array = shapes::make({ { Type::Start, 0.0, 0.25 }, { Type::Cubic, 1.0, 0.75, 0.2, 0.1, 0.6, 0.9 } });
    double* p = shapes::pointSlots(array, 1);
    // Within a modulation group, kind, source and shape pass through storedInteger (0.02 to 2,
    // 0.08 to 8, 0.07 to 7), while amount and speed are copied as floats.
    p[spline::slot::modulationGroup(2) + 0] = 0.02; // vertical
    p[spline::slot::modulationGroup(2) + 1] = 0.125;
    p[spline::slot::modulationGroup(2) + 2] = 0.08;
    p[spline::slot::modulationGroup(2) + 3] = 3.5;
    p[spline::slot::modulationGroup(2) + 4] = 0.07;
    p[spline::slot::junction] = -10.55;
    p[spline::slot::followsDiscontinuity] = 1.0;

    SplinePointRecords records {};
    SharedSplineData shared;
    updateOsc4DataFromParams(records.data(), array.data(), &shared);

    const SplinePointData& point = records[1];
    EXPECT_EQ(point.type, static_cast<int32_t>(Type::Cubic));
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 0.75f);
    EXPECT_FLOAT_EQ(point.control1X, 0.2f);
    EXPECT_FLOAT_EQ(point.control2Y, 0.9f);
    const SplinePointModulation& group = point.modulation[2];
    EXPECT_EQ(group.kind, spline::modulateVertical);
    EXPECT_FLOAT_EQ(group.halfRange, 0.125f);
    EXPECT_EQ(group.source, 8);
    EXPECT_FLOAT_EQ(group.speed, 3.5f);
    EXPECT_EQ(group.shape, 7);
    EXPECT_FLOAT_EQ(point.junction, -10.55f);
    EXPECT_TRUE(point.followsDiscontinuity);
    // The record after the last given point must read as an end marker.
    EXPECT_EQ(records[2].type, static_cast<int32_t>(Type::EndMarker));
    EXPECT_TRUE(shared.hasModulation);
    // shared.count rises by one for each conversion given both records and an array, so the two
    // calls with a null below must leave it at 2.
    EXPECT_EQ(shared.count, 1);

    updateOsc4DataFromParams(records.data(), array.data(), &shared);
    EXPECT_EQ(shared.count, 2);
    updateOsc4DataFromParams(nullptr, array.data(), &shared);
    updateOsc4DataFromParams(records.data(), nullptr, &shared);
    EXPECT_EQ(shared.count, 2) << "a conversion without records or array does nothing";
}

TEST(SplinePointData, RecordsThatDifferOnlyInWhatARenderIgnoresCompareEqual)
{
    const shapes::Array base = shapes::make({ { Type::Start, 0.0, 0.0 }, { Type::Linear, 1.0, 1.0 } });
    const SplinePointRecords reference = shapes::records(base);

    struct Case
    {
        const char* what;
        int slot;
        double value;
        bool equal;
    };
    // Amount, junction and the follows-discontinuity flag may differ without breaking equality,
    // but speed, kind, source, shape, y, a control point or the type must make the records
    // unequal.
    const Case cases[] = {
        { "modulation amount", spline::slot::modulationGroup(1) + 1, 0.3, true },
        { "junction value", spline::slot::junction, 132.1, true },
        { "follows-discontinuity flag", spline::slot::followsDiscontinuity, 1.0, true },
        { "modulation speed", spline::slot::modulationGroup(1) + 3, 0.25, false },
        { "modulation kind", spline::slot::modulationGroup(0) + 0, 0.01, false },
        { "modulation source", spline::slot::modulationGroup(0) + 2, 0.03, false },
        { "own LFO shape", spline::slot::modulationGroup(0) + 4, 0.04, false },
        { "y", spline::slot::y, 0.5, false },
        { "control 2 x", spline::slot::control2X, 0.5, false },
        { "type", spline::slot::type, 0.02, false },
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy of base, so only one slot differs from the reference
        // at a time.
        shapes::Array changed = base;
        shapes::pointSlots(changed, 1)[c.slot] = c.value;
        EXPECT_EQ(shapes::records(changed) == reference, c.equal) << c.what;
    }
}
} // namespace
