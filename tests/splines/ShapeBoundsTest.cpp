/*
 * Checks how stored shape arrays are bounded. Every point slot except the junction is clamped to
 * [0, 1], with NaN read as 0. The junction keeps its value within the float range.
 * isShapeArrayInRange reports true exactly when clamping would change nothing. For a whole stored
 * block, slots past the shape keep finite values and lose non-finite ones.
 */
#include "splines/ShapeBounds.h"
#include "splines/ShapeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The junction is limited to the largest float rather than to the unit, so 1e300 becomes floatMax
// and -inf becomes -floatMax.
constexpr double floatMax = std::numeric_limits<float>::max();

TEST(ShapeBounds, EverySlotButTheJunctionIsClampedToTheUnitAndNaNReadsAsZero)
{
    struct Case
    {
        int slot;
        double stored;
        double expected;
    };
    const Case cases[] = {
        { spline::slot::x, 1.5, 1.0 },
        { spline::slot::x, 1e38, 1.0 },
        { spline::slot::x, inf, 1.0 },
        { spline::slot::x, -1e30, 0.0 },
        { spline::slot::x, -inf, 0.0 },
        { spline::slot::x, nan, 0.0 },
        { spline::slot::x, 0.25, 0.25 },
        { spline::slot::y, 6.0, 1.0 },
        { spline::slot::control1X, 1e5, 1.0 },
        { spline::slot::control1Y, -0.5, 0.0 },
        { spline::slot::control2X, nan, 0.0 },
        { spline::slot::control2Y, inf, 1.0 },
        { spline::slot::type, 9.0, 1.0 },
        { spline::slot::modulationGroup(0) + 1, inf, 1.0 }, // a half-range
        { spline::slot::modulationGroup(1) + 3, -3.0, 0.0 }, // a speed
        { spline::slot::junction, 132.1, 132.1 },
        { spline::slot::junction, -10.55, -10.55 },
        { spline::slot::junction, 1e300, floatMax },
        { spline::slot::junction, -inf, -floatMax },
        { spline::slot::junction, nan, 0.0 },
    };
    for (const Case& c : cases)
    {
        // Several points are used, so the clamp is checked at each point's own offset and not only
        // at the first.
        for (int point : { 0, 7, 15 })
        {
            // A fresh zeroed array holds only the slot under test, so the range check reflects
            // that slot alone.
            shapes::Array array {};
            double& value = shapes::pointSlots(array, point)[c.slot];
            value = c.stored;
            // In range exactly when the clamp would leave it as it is (NaN never is).
            EXPECT_EQ(spline::isShapeArrayInRange(array.data()), c.stored == c.expected) << "slot " << c.slot << " holding " << c.stored;
            spline::clampShapeArray(array.data());
            EXPECT_EQ(value, c.expected) << "slot " << c.slot << " of point " << point << " holding " << c.stored;
            // After clamping, every slot must be in range, including a NaN turned into 0.
            EXPECT_TRUE(spline::isShapeArrayInRange(array.data()));
        }
    }
}

TEST(ShapeBounds, AStoredBlockKeepsItsUnusedSlotsButOnlyFiniteOnes)
{
    shapes::Array block {};
    // Slots from shapeSize up to the block's end are outside the shape. A finite value such as 7.5
    // survives, while NaN and infinities become 0.
    block[spline::shapeSize] = 7.5; // past the shape: stored and restored as it is
    block[spline::shapeSize + 1] = nan;
    block[spline::shapeBlockSize - 1] = -inf;
    block[spline::slot::x] = 2.0;
    spline::clampShapeBlock(block.data());
    EXPECT_EQ(block[spline::shapeSize], 7.5);
    EXPECT_EQ(block[spline::shapeSize + 1], 0.0);
    EXPECT_EQ(block[spline::shapeBlockSize - 1], 0.0);
    EXPECT_EQ(block[spline::slot::x], 1.0);

    EXPECT_EQ(spline::clampToUnit(0.75), 0.75);
    EXPECT_EQ(spline::clampToUnit(nan), 0.0);
}
} // namespace
