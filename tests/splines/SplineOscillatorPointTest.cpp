/*
 * Tests for the spline editor's point chain, which mirrors a stored shape array: each point is
 * read from and written back to its own fixed-size record of slots. The Chain fixture reads a
 * shape into a linked list of SplineOscillatorPoint objects that holds a pointer into its own
 * array, so every edit can be checked in both places. Editor coordinates run 0..width and
 * 0..height, and the array holds them as 0..1. The tests cover moves that are refused, inserts and
 * deletes, grid snapping, normalising, modulation limits, and arrays holding non-finite or
 * out-of-range numbers.
 */
#include "splines/SplineOscillatorPoint.h"
#include "splines/ShapeFixture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Type = SplinePointType;
using Handle = SplineOscillatorPoint::Handle;

constexpr double width = 320.0;  // grid steps of 10
constexpr double height = 160.0; // grid steps of 10
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An editable chain read from a stored shape.
struct Chain
{
    // The start point keeps a pointer into `array`, so `array` must outlive `start`; members are
    // destroyed in reverse order, so `start` goes first. Reading the values is expected to succeed
    // for every shape given here.
    explicit Chain(std::initializer_list<shapes::Point> points) : array(shapes::make(points))
    {
        start = SplineOscillatorPoint::createStart(array.data(), width, height);
        EXPECT_TRUE(start->updateValuesFromParams());
    }

    // Follows getNext from the Start point, so `index` must lie within the chain; index 0 is the
    // Start point itself.
    SplineOscillatorPoint& at(int index) const
    {
        SplineOscillatorPoint* p = start.get();
        for (int i = 0; i < index; ++i)
            p = p->getNext();
        return *p;
    }

    // One digit per point, from the Start point through the end point, taken from the numeric
    // type. Stopping at isEndPoint keeps any records past the end out of the string. From the
    // tests, Start, Linear, Quadratic, Cubic and Discontinuity give 0, 1, 2, 3 and 4.
    std::string types() const
    {
        std::string text;
        for (const SplineOscillatorPoint* p = start.get(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
            text += std::to_string(static_cast<int>(p->getType()));
        return text;
    }

    // Reads stored slot `s` of record `point` straight from the array. Other tests write the same
    // stride as the literal 30.
    double slot(int point, int s) const { return array[static_cast<size_t>(point * spline::slotsPerPoint + s)]; }

    shapes::Array array;
    std::unique_ptr<SplineOscillatorPoint> start;
};

// Scoped switch for the global grid lock. Clearing it in the destructor keeps a test that fails
// midway from leaving later tests snapped.
struct GridLock
{
    GridLock() { g_splineEditorGridLocked = true; }
    ~GridLock() { g_splineEditorGridLocked = false; }
};

// Built from an all-zero array through insertAfter rather than read, so everything written here
// comes from updateParamsValues alone.
TEST(SplineChain, TwoPointShapeWritesItsTypesAndEndMarkersAndTheSpeedDefault)
{
    shapes::Array array {};
    auto start = SplineOscillatorPoint::createStart(array.data(), width, height);
    SplineOscillatorPoint* end = start->insertAfter(Type::Linear);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->isEndPoint());
    start->setY(40.0, Handle::point);
    end->setPoints(width, 120.0, 0.0, 0.0, 0.0, 0.0);
    start->updateParamsValues();

    // Types are stored divided by 100: Start is 0 and Linear is 0.01. The end's x of 320 is stored
    // as 320 / 320 = 1, and the Start's y of 40 as 40 / 160 = 0.25.
    EXPECT_EQ(array[spline::slot::type], 0.0);
    EXPECT_EQ(array[30 + spline::slot::type], 0.01);
    EXPECT_EQ(array[30 + spline::slot::x], 1.0);
    EXPECT_EQ(array[30 + spline::slot::y], 0.25) << "the end point shares the Start point's y";
    // Every record after the end point, up to numPoints, is marked with 0.1.
    for (int k = 2; k < spline::numPoints; ++k)
        EXPECT_EQ(array[static_cast<size_t>(30 * k + spline::slot::type)], 0.1) << k;

    // A zero speed in group 1 is stored as 100/201, and the point keeps it.
    EXPECT_EQ(array[16], spline::defaultControl1Speed);
    EXPECT_EQ(array[30 + 16], spline::defaultControl1Speed);
    EXPECT_FLOAT_EQ(start->getModulation(1).speed, 0.49751243f);
}

// An all-zero array holds no readable chain, so reading it reports failure.
TEST(SplineChain, ReadingAnEmptyArrayFailsAndAChainRoundTripsItsArray)
{
    shapes::Array empty {};
    auto start = SplineOscillatorPoint::createStart(empty.data(), width, height);
    EXPECT_FALSE(start->updateValuesFromParams());

    Chain chain({ { Type::Start, 0.0, 0.5 },
                  { Type::Quadratic, 0.25, 0.125, 0.125, 0.875 },
                  { Type::Cubic, 0.75, 0.625, 0.375, 0.25, 0.5, 1.0 },
                  { Type::Linear, 1.0, 0.5 } });
    EXPECT_EQ(chain.types(), "0231");
    // Stored x of 1.0 becomes 1.0 * 320 = width, and control 2's y of 1.0 becomes height.
    EXPECT_EQ(chain.at(3).getX(), width);
    EXPECT_EQ(chain.at(2).getControl2Y(), height);
    const shapes::Array stored = chain.array;
    chain.start->updateParamsValues();
    // Slots from x through type must come back equal after one read and one write.
    for (int k = 0; k < 4; ++k)
        for (int s = spline::slot::x; s <= spline::slot::type; ++s)
            EXPECT_DOUBLE_EQ(chain.slot(k, s), stored[static_cast<size_t>(k * 30 + s)]) << "point " << k << " slot " << s;
}

TEST(SplineChain, JunctionValuesMeasureSlopeChangesAndJumps)
{
    Chain peak({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.0 }, { Type::Linear, 1.0, 0.5 } });
    // After resizing, the values are read again so the points hold coordinates in the new 1 x 1
    // units before they are written. The triangle's two segments then have slopes of exactly -1
    // and +1.
    peak.start->setSize(1.0, 1.0); // slopes in normalised units
    peak.start->updateValuesFromParams();
    peak.start->updateParamsValues();
    EXPECT_EQ(peak.slot(0, spline::slot::junction), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(peak.slot(1, spline::slot::junction)), 1.0f) << "incoming slope wraps from the end";
    EXPECT_FLOAT_EQ(static_cast<float>(peak.slot(2, spline::slot::junction)), -1.0f);

    // A jump from y 1 to y 0 at x 0. The Discontinuity record itself holds no junction value; the
    // record after it carries both the jump height and the followsDiscontinuity flag.
    Chain envelope({ { Type::Start, 0.0, 1.0 }, { Type::Discontinuity, 0.0, 0.0 }, { Type::Linear, 0.206, 0.644 }, { Type::Linear, 1.0, 1.0 } });
    envelope.start->updateParamsValues();
    EXPECT_EQ(envelope.slot(1, spline::slot::junction), 0.0);
    EXPECT_DOUBLE_EQ(envelope.slot(2, spline::slot::junction), -2.0) << "the height of the jump in output units";
    EXPECT_EQ(envelope.slot(2, spline::slot::followsDiscontinuity), 1.0);
    EXPECT_EQ(envelope.slot(1, spline::slot::followsDiscontinuity), 0.0);
}

TEST(SplineChain, WritingFromTheStartClampsEverySlotButTheJunction)
{
    // Records 5 and 7 lie beyond this three-point chain, so they show what a write from the Start
    // does to unused records.
    Chain chain({ { Type::Start, 0.0, 0.0 }, { Type::Linear, 0.01, 1.0 }, { Type::Linear, 1.0, 0.0 } });
    double* beyond = chain.array.data() + 5 * spline::slotsPerPoint;
    beyond[spline::slot::control1X] = 4.2;
    beyond[spline::slot::y] = -0.5;
    beyond[spline::slot::junction] = 132.1;
    chain.array[7 * 30 + spline::slot::junction] = -10.55;

    chain.start->updateParamsValues();
    EXPECT_EQ(beyond[spline::slot::control1X], 1.0);
    EXPECT_EQ(beyond[spline::slot::y], 0.0);
    EXPECT_EQ(beyond[spline::slot::junction], 132.1);
    EXPECT_EQ(chain.array[7 * 30 + spline::slot::junction], -10.55);
    // The climb to y 1 over 0.01 of the width makes a corner much steeper than 1, and its junction
    // value is written unclamped.
    EXPECT_GT(chain.slot(2, spline::slot::junction), 20.0) << "a steep corner's junction value is not clamped";
}

// A point's x must stay strictly between its predecessor's x and the first handle of the next
// segment, which is the next point's control 1 when it has one. A control must stay strictly
// between the predecessor and its own point. A refused move keeps the old x.
TEST(SplineChain, MovesThatBreakTheOrderAreRefused)
{
    // x in editor units: 0, 80, 160 (control at 120), 320.
    struct Case
    {
        int point;
        int which;
        double value;
        double expected; // x of the addressed handle afterwards
    };
    const Case cases[] = {
        { 1, Handle::point, 0.0, 80.0 },      // onto the predecessor
        { 1, Handle::point, -5.0, 80.0 },     // outside the editor
        { 1, Handle::point, 120.0, 80.0 },    // onto the start of the next segment (its control)
        { 1, Handle::point, 119.0, 119.0 },
        { 1, Handle::point, 1.0, 1.0 },
        { 2, Handle::point, 120.0, 160.0 },   // onto its own control point
        { 2, Handle::point, 320.0, 160.0 },   // onto the end point
        { 2, Handle::point, 121.0, 121.0 },
        { 2, Handle::point, 319.0, 319.0 },
        { 2, Handle::control1, 80.0, 120.0 }, // onto the predecessor
        { 2, Handle::control1, 160.0, 120.0 }, // onto its point
        { 2, Handle::control1, 100.0, 100.0 },
        { 0, Handle::point, 10.0, 0.0 },      // the Start point stays at 0
        { 3, Handle::point, 300.0, 320.0 },   // the end point stays at the width
        { 1, Handle::point, nan, 80.0 },      // no number is no position
        { 2, Handle::control1, nan, 120.0 },
        { 2, Handle::point, inf, 160.0 },
        { 2, Handle::control1, -inf, 120.0 },
    };
    for (const Case& c : cases)
    {
        // A fresh chain for each case, so a refused or accepted move never carries over into the
        // next case.
        Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.25, 0.2 }, { Type::Quadratic, 0.5, 0.8, 0.375, 0.1 }, { Type::Linear, 1.0, 0.5 } });
        SplineOscillatorPoint& p = chain.at(c.point);
        p.setX(c.value, c.which);
        const double x = c.which == Handle::control1 ? p.getControl1X() : p.getX();
        EXPECT_EQ(x, c.expected) << "point " << c.point << " handle " << c.which << " to " << c.value;
    }
}

TEST(SplineChain, DiscontinuityStaysAtItsPredecessorsX)
{
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.2 }, { Type::Linear, 1.0, 0.5 } });
    SplineOscillatorPoint& before = chain.at(1);
    // A Discontinuity inserted after a point takes that point's x, so it stands at 80 here.
    SplineOscillatorPoint* jump = AddSplinePointAfterPoint(&before, Type::Discontinuity);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(chain.types(), "0141");
    EXPECT_EQ(jump->getX(), before.getX());
    EXPECT_EQ(jump->getIndex(), 2);

    jump->setX(200.0, Handle::point);
    EXPECT_EQ(jump->getX(), before.getX()) << "moved back onto its predecessor";

    // Moving to 150 passes the jump's old x of 80. The move is still accepted because the jump
    // moves with its predecessor.
    before.setX(150.0, Handle::point);
    EXPECT_EQ(before.getX(), 150.0) << "a jump after a point does not block it";
    EXPECT_EQ(jump->getX(), 150.0) << "and follows it";

    // Taking the point before the jump away keeps the jump on its new predecessor.
    before.deletePoint(Handle::point);
    // After the delete, the jump's predecessor is the Start point, so its x becomes 0.
    EXPECT_EQ(chain.types(), "041");
    EXPECT_EQ(chain.at(1).getX(), 0.0);
}

TEST(SplineChain, AddingAPointPlacesItInTheFreeSpaceAndKeepsTheLimitOfSixteen)
{
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.2 }, { Type::Linear, 1.0, 0.5 } });
    // Inserts before the end point, alternating Cubic and Quadratic, until an insert returns
    // nullptr. Thirty tries is more than enough to reach that limit.
    for (int i = 0; i < 30; ++i)
    {
        SplineOscillatorPoint& before = *chain.start->getEnd()->getPrevious();
        SplineOscillatorPoint* added = AddSplinePointAfterPoint(&before, i % 2 == 0 ? Type::Cubic : Type::Quadratic);
        // Checked before the nullptr test, so a chain that grows past the limit fails the test
        // even on an insert that reports failure.
        if (chain.start->countPoints() > spline::numPoints)
            FAIL() << "more than 16 points";
        if (added == nullptr)
            break;
        // Each new point, and its control 1, must land strictly inside the gap between its
        // neighbours.
        EXPECT_GT(added->getX(), before.getX());
        EXPECT_LT(added->getX(), added->getNext()->getX());
        EXPECT_GT(added->getControl1X(), before.getX());
        EXPECT_LT(added->getControl1X(), added->getX());
        EXPECT_GE(added->getY(), 0.0);
        EXPECT_LE(added->getY(), height);
    }
    EXPECT_EQ(chain.start->countPoints(), spline::numPoints);
    EXPECT_EQ(AddSplinePointAfterPoint(chain.start->getEnd(), Type::Linear), nullptr) << "nothing goes after the end point";
}

// Deleting a point or a control keeps the curve's shape where it can. A deleted point's controls
// move onto the next point, which gains degree. A deleted control lowers the owning point's
// degree. The Start and end points cannot be deleted.
TEST(SplineChain, DeletingAPointHandsItsCurveOn)
{
    using P = shapes::Point;
    struct Case
    {
        const char* what;
        std::vector<P> points;
        int point;
        int which;
        const char* types; // of the chain afterwards
        // Expected values in editor units: stored 0.25, 0.25 becomes 80, 40 with width 320 and
        // height 160.
        std::vector<double> c1; // control 1 of the point now at `point` (x, y in editor units), if any
        std::vector<double> c2;
    };
    const P start { Type::Start, 0.0, 0.5 };
    const P end { Type::Linear, 1.0, 0.5 };
    const Case cases[] = {
        { "a straight point goes", { start, { Type::Linear, 0.5, 0.0 }, end }, 1, Handle::point, "01", {}, {} },
        { "quadratic into a straight next", { start, { Type::Quadratic, 0.5, 0.0, 0.25, 0.25 }, end }, 1, Handle::point, "02", { 80, 40 }, {} },
        { "quadratic into a quadratic next",
          { start, { Type::Quadratic, 0.5, 0.0, 0.25, 0.25 }, { Type::Quadratic, 1.0, 0.5, 0.75, 0.75 } }, 1, Handle::point, "03",
          { 80, 40 }, { 240, 120 } },
        { "quadratic before a cubic moves to its control",
          { start, { Type::Quadratic, 0.5, 0.0, 0.25, 0.25 }, { Type::Cubic, 1.0, 0.5, 0.625, 0.75, 0.875, 1.0 } }, 1, Handle::point,
          "013", {}, {} },
        { "cubic into a straight next", { start, { Type::Cubic, 0.5, 0.0, 0.125, 0.25, 0.375, 0.75 }, end }, 1, Handle::point, "03",
          { 40, 40 }, { 120, 120 } },
        { "control 1 of a cubic: control 2 stays as the only one",
          { start, { Type::Cubic, 0.5, 0.0, 0.125, 0.25, 0.375, 0.75 }, end }, 1, Handle::control1, "021", { 120, 120 }, {} },
        { "control 2 of a cubic", { start, { Type::Cubic, 0.5, 0.0, 0.125, 0.25, 0.375, 0.75 }, end }, 1, Handle::control2, "021",
          { 40, 40 }, {} },
        { "control of a quadratic straightens it", { start, { Type::Quadratic, 0.5, 0.0, 0.25, 0.25 }, end }, 1, Handle::control1, "011", {}, {} },
        { "the end point stays", { start, { Type::Linear, 0.5, 0.0 }, end }, 2, Handle::point, "011", {}, {} },
        { "the Start point stays", { start, { Type::Linear, 0.5, 0.0 }, end }, 0, Handle::point, "011", {}, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built record by record into a zeroed array, so every record past the given points stays
        // zero.
        shapes::Array array {};
        {
            int k = 0;
            for (const P& p : c.points)
                writeSplinePointSlots(shapes::pointSlots(array, k++), p);
        }
        auto startPoint = SplineOscillatorPoint::createStart(array.data(), width, height);
        ASSERT_TRUE(startPoint->updateValuesFromParams());
        SplineOscillatorPoint* target = startPoint.get();
        for (int i = 0; i < c.point; ++i)
            target = target->getNext();
        target->deletePoint(c.which);

        std::string types;
        for (const SplineOscillatorPoint* p = startPoint.get(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
            types += std::to_string(static_cast<int>(p->getType()));
        EXPECT_EQ(types, c.types);
        const SplineOscillatorPoint* now = startPoint.get();
        // The walk stops at the last point when a delete has shortened the chain below `c.point`.
        for (int i = 0; i < c.point && now->getNext() != nullptr; ++i)
            now = now->getNext();
        if (!c.c1.empty())
        {
            EXPECT_DOUBLE_EQ(now->getControl1X(), c.c1[0]);
            EXPECT_DOUBLE_EQ(now->getControl1Y(), c.c1[1]);
        }
        if (!c.c2.empty())
        {
            EXPECT_DOUBLE_EQ(now->getControl2X(), c.c2[0]);
            EXPECT_DOUBLE_EQ(now->getControl2Y(), c.c2[1]);
        }
        // The array follows the chain at once.
        if (types.size() < c.points.size())
        {
            EXPECT_EQ(array[static_cast<size_t>(types.size() * 30 + spline::slot::type)], 0.1);
        }
    }
}

// With the lock on, x snaps to 320 / 32 = 10 units and y to 160 / 16 = 10 units, each to the
// nearest step. For example, 183 becomes 180, 186 becomes 190 and 47 becomes 50.
TEST(SplineChain, GridLockSnapsMovesToThirtySecondsAndSixteenths)
{
    const GridLock locked;
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Cubic, 0.5, 0.2, 0.125, 0.1, 0.375, 0.9 }, { Type::Linear, 1.0, 0.5 } });
    SplineOscillatorPoint& p = chain.at(1);
    p.setX(183.0, Handle::point);
    EXPECT_EQ(p.getX(), 180.0);
    p.setX(186.0, Handle::point);
    EXPECT_EQ(p.getX(), 190.0);
    p.setY(47.0, Handle::point);
    EXPECT_EQ(p.getY(), 50.0);
    // setControlX moves control 1: 33 snaps to 30.
    p.setControlX(33.0);
    EXPECT_EQ(p.getControl1X(), 30.0);
    p.setX(127.0, Handle::control2);
    EXPECT_EQ(p.getControl2X(), 130.0);
    p.setY(154.0, Handle::control2);
    EXPECT_EQ(p.getControl2Y(), 150.0);
}

TEST(SplineChain, EndsShareTheirHeightUnlessIndependent)
{
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.2 }, { Type::Linear, 1.0, 0.5 } });
    // Until independent ends are switched on, a y set on either the Start or the end point is
    // copied to the other.
    chain.start->setY(30.0, Handle::point);
    EXPECT_EQ(chain.at(2).getY(), 30.0);
    chain.at(2).setY(90.0, Handle::point);
    EXPECT_EQ(chain.start->getY(), 90.0);
    // 170 is past the height of 160, so the point keeps its 0.2 * 160 = 32.
    chain.at(1).setY(170.0, Handle::point);
    EXPECT_EQ(chain.at(1).getY(), 32.0) << "outside the editor: refused";

    chain.start->setIndependentEnds(true);
    chain.start->setY(10.0, Handle::point);
    EXPECT_EQ(chain.at(2).getY(), 90.0);
}

TEST(SplineChain, NormalisingStretchesTheShapeToTheFullHeight)
{
    // A flat shape has no height range to stretch: normalising leaves both the stored array and
    // the points unchanged.
    Chain flat({ { Type::Start, 0.0, 0.4 }, { Type::Linear, 0.5, 0.4 }, { Type::Linear, 1.0, 0.4 } });
    flat.start->updateParamsValues();
    const shapes::Array before = flat.array;
    normalizePoints(*flat.start);
    EXPECT_EQ(flat.array, before);
    EXPECT_EQ(flat.at(1).getY(), 0.4 * height);

    // Between 0.25 and 0.75 of the height, a jump included; a vertical range reaches further.
    Chain shape({ { Type::Start, 0.0, 0.5 },
                  { Type::Linear, 0.25, 0.25 },
                  { Type::Discontinuity, 0.25, 0.625 },
                  { Type::Quadratic, 0.75, 0.5, 0.5, 0.75 },
                  { Type::Linear, 1.0, 0.5 } });
    // A vertical range reaches height * amount / 2 = 160 * 0.0625 = 10 units on each side of the
    // control, so normalising must count it as part of the shape's extent.
    SplineOscillatorPoint::Modulation wobble;
    wobble.kind = spline::modulateVertical;
    wobble.amount = 0.125f; // reaches 10 editor units below the control
    shape.at(3).setModulation(Handle::control1, wobble);
    normalizePoints(*shape.start);
    EXPECT_NEAR(shape.start->getHighestPoint(), 0.0, 1e-9);
    EXPECT_NEAR(shape.start->getLowestPoint(), height, 1e-4); // the amount is single precision
    EXPECT_NEAR(shape.at(1).getY(), 0.0, 1e-9);
    // After normalising, the control plus half its scaled range lands on the bottom, so the amount
    // is rescaled along with the points.
    EXPECT_NEAR(shape.at(3).getControl1Y() + height * shape.at(3).getModulation(1).amount / 2, height, 1e-4);
    // The stored y of record 1 is updated too, so normalizePoints writes the array as well.
    EXPECT_NEAR(shape.slot(1, spline::slot::y), 0.0, 1e-12);
}

TEST(SplineChain, HorizontalRangesShrinkUntilTheyFit)
{
    // Point 1 sits at x 160 and the next point at 0.6 * 320 = 192.
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.2 }, { Type::Linear, 0.6, 0.2 }, { Type::Linear, 1.0, 0.5 } });
    SplineOscillatorPoint::Modulation sway;
    sway.kind = spline::modulateHorizontal;
    sway.amount = 0.5f; // 80 units each way: the gap is 32 to the right
    chain.at(1).setModulation(Handle::point, sway);
    // The amount is multiplied by 0.8 until the range fits. 80 units needs several steps, and it
    // must end in the last step below the 32 units of room.
    chain.at(1).makeSureModulationWithinLimits();
    const float amount = chain.at(1).getModulation(0).amount;
    EXPECT_LT(width * amount / 2, 32.0);
    EXPECT_GT(width * amount / 2, 32.0 * 0.8 - 1e-9) << "shrunk in steps of 0.8, no further than needed";
    EXPECT_EQ(chain.at(1).getModulation(0).kind, spline::modulateHorizontal);

    // The Start point has no room at all: its range is switched off.
    chain.start->setModulation(Handle::point, sway);
    chain.start->makeSureModulationWithinLimits();
    EXPECT_EQ(chain.start->getModulation(0).kind, spline::modulateOff);
}

// Shrinking by 0.8 a step never makes an infinite range fit. Whether an amount comes from the
// editor or from a stored half-range, the limits are found in a few steps and the amount ends
// as a number within 0..2 (twice the width) whose range fits, or switched off.
TEST(SplineChain, ModulationRangesOfAnyAmountEndWithinTheirLimits)
{
    const double amounts[] = { inf, -inf, nan, 1e38, 5.0, -1.0, 0.5 };
    // The watchdog fails the test if any case hangs, which shows that a shrink loop never catches
    // a non-finite amount.
    testsupport::Watchdog watchdog;
    for (const double amount : amounts)
    {
        for (const bool stored : { false, true })
        {
            const std::string what = std::string(stored ? "stored" : "set") + " amount " + std::to_string(amount);
            watchdog.arm(what);
            // The end point's range is checked while the chain is read.
            shapes::Array array = shapes::make({ { Type::Start, 0.0, 0.5 }, { Type::Linear, 0.5, 0.2 }, { Type::Linear, 1.0, 0.5 } });
            for (int k : { 1, 2 })
            {
                // Both points 1 and 2 get the values. Slot 0 of the group holds the kind divided
                // by 100, and slot 1 holds half the amount.
                double* group = shapes::pointSlots(array, k) + spline::slot::modulationGroup(0);
                group[0] = stored ? spline::modulateHorizontal / 100.0 : 0.0;
                group[1] = amount / 2.0;
            }
            auto start = SplineOscillatorPoint::createStart(array.data(), width, height);
            ASSERT_TRUE(start->updateValuesFromParams()) << what;
            SplineOscillatorPoint& middle = *start->getNext();
            if (!stored)
            {
                SplineOscillatorPoint::Modulation sway;
                sway.kind = spline::modulateHorizontal;
                sway.amount = static_cast<float>(amount);
                middle.setModulation(Handle::point, sway);
            }
            middle.makeSureModulationWithinLimits();

            for (const SplineOscillatorPoint* p = start.get(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
            {
                const auto& m = p->getModulation(Handle::point);
                // This holds for every point, including the end point, which only the reading step
                // checks.
                EXPECT_TRUE(m.amount >= 0.0f && m.amount <= 2.0f) << what << ", point " << p->getIndex() << ": " << m.amount;
                if (m.kind == spline::modulateHorizontal && p == &middle)
                    EXPECT_LE(width * m.amount / 2, 160.0) << what;
            }
        }
    }
    watchdog.disarm();
}

// Coordinates a stranger stored outside the cycle, or no numbers at all, are brought into the
// editor when the chain is read, and written back in range.
TEST(SplineChain, ChainsReadFromStrangeArraysStayInsideTheEditor)
{
    // Each value is out of range or not a number, and each goes alone into one coordinate slot of
    // the middle record.
    const double values[] = { 1.5, 1e38, -1e30, inf, -inf, nan };
    const int slots[] = { spline::slot::x, spline::slot::y, spline::slot::control1X, spline::slot::control1Y,
                          spline::slot::control2X, spline::slot::control2Y };
    for (const double value : values)
    {
        for (const int s : slots)
        {
            const std::string what = "slot " + std::to_string(s) + " at " + std::to_string(value);
            shapes::Array array = shapes::make({ { Type::Start, 0.0, 0.5 }, { Type::Cubic, 0.5, 0.2, 0.2, 0.9, 0.4, 0.1 }, { Type::Linear, 1.0, 0.5 } });
            shapes::pointSlots(array, 1)[s] = value;
            auto start = SplineOscillatorPoint::createStart(array.data(), width, height);
            start->updateValuesFromParams();
            // Each point's coordinates and both of its controls must lie inside the editor after
            // reading.
            for (const SplineOscillatorPoint* p = start.get(); p != nullptr; p = p->getNext())
            {
                for (const double x : { p->getX(), p->getControl1X(), p->getControl2X() })
                    EXPECT_TRUE(x >= 0.0 && x <= width) << what << ", point " << p->getIndex() << ": " << x;
                for (const double y : { p->getY(), p->getControl1Y(), p->getControl2Y() })
                    EXPECT_TRUE(y >= 0.0 && y <= height) << what << ", point " << p->getIndex() << ": " << y;
            }
            start->updateParamsValues();
            // Every slot of the whole array, unused records included, must lie within 0..1 after
            // writing. Only the junction slot is exempt.
            for (int k = 0; k < spline::shapeSize; ++k)
                if (k % spline::slotsPerPoint != spline::slot::junction)
                    ASSERT_TRUE(array[static_cast<size_t>(k)] >= 0.0 && array[static_cast<size_t>(k)] <= 1.0) << what << ", slot " << k;
        }
    }

    // Setting all six at once clamps them into the editor.
    Chain chain({ { Type::Start, 0.0, 0.5 }, { Type::Cubic, 0.5, 0.2, 0.2, 0.9, 0.4, 0.1 }, { Type::Linear, 1.0, 0.5 } });
    // NaN and values below the range clamp to 0, while +inf and 1e38 clamp to the maximum. So x
    // becomes 0 and y becomes height, and control 2's NaN y becomes 0.
    chain.at(1).setPoints(nan, inf, -inf, 1e38, -5.0, nan);
    EXPECT_EQ(chain.at(1).getX(), 0.0);
    EXPECT_EQ(chain.at(1).getY(), height);
    EXPECT_EQ(chain.at(1).getControl1X(), 0.0);
    EXPECT_EQ(chain.at(1).getControl1Y(), height);
    EXPECT_EQ(chain.at(1).getControl2X(), 0.0);
    EXPECT_EQ(chain.at(1).getControl2Y(), 0.0);
}
} // namespace
