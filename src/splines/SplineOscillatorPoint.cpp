/*
 * Edits a spline shape as a chain of points in editor units (x in 0..width, y in 0..height) and
 * stores it as normalized slots in a flat double array. Each point owns its successor through
 * next; previous, first, end and index are non-owning bookkeeping, rebuilt by
 * ensureNextAndPreviousPoints and setEndPoint after every structural change. The coordinate
 * setters reject any move that would cross a neighbour or the swing of a horizontal modulation,
 * and leave the point unchanged instead. Inserting and deleting points go through
 * sanityCheckAndFixPoints and then updateParamsValues, which writes the slots and notifies the
 * listener. updateValuesFromParams rebuilds the chain from the array in the opposite direction.
 */
#include "splines/SplineOscillatorPoint.h"

#include "splines/ShapeBounds.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Shared by every chain and read with relaxed ordering in snapX and snapY. While it is set, x
// values snap to width/32 and y values to height/16.
std::atomic<bool> g_splineEditorGridLocked { false };

namespace
{
bool isCurve(SplinePointType type)
{
    return type == SplinePointType::Quadratic || type == SplinePointType::Cubic;
}

// Which coordinate groups a point of this type has: the point itself always, control 1 on
// curves, control 2 on cubics.
int groupsFor(SplinePointType type)
{
    return type == SplinePointType::Cubic ? 3 : type == SplinePointType::Quadratic ? 2 : 1;
}

// Strictly inside the interval where it can be: the ends are where neighbours already sit.
double uniformBetween(double low, double high)
{
    // nextDouble can return 0, which gives exactly low, and rounding can land on high. In either
    // case the midpoint is used, so low 2 and high 4 give 3. When low equals high, the result is
    // low.
    const double value = low + (high - low) * juce::Random::getSystemRandom().nextDouble();
    return value > low && value < high ? value : low + (high - low) * 0.5;
}

double snap(double value, double step)
{
    // A step of zero or below leaves the value as it is. With width 320 the step is 10, so 47
    // snaps to 50.
    return step > 0.0 ? std::round(value / step) * step : value;
}

// A coordinate in editor units within 0..size; NaN reads as 0.
double clampToSize(double value, double size)
{
    // The negated test also catches a NaN size, which yields 0.
    if (std::isnan(value) || !(size > 0.0))
        return 0.0;
    return std::clamp(value, 0.0, size);
}

// A modulation's full range: at most twice the width or height (the stored half-range is at
// most 1); anything that is no number is no range.
float boundedAmount(float amount)
{
    return std::isfinite(amount) ? std::clamp(amount, 0.0f, 2.0f) : 0.0f;
}
} // namespace

SplineOscillatorPoint::SplineOscillatorPoint(SplinePointType pointType) : type(pointType)
{
}

SplineOscillatorPoint::~SplineOscillatorPoint()
{
    // A long chain is released iteratively rather than through nested destructors.
    auto tail = std::move(next);
    // Each assignment releases tail->next before the old tail is deleted, so every node is
    // destroyed with an empty next and no recursion happens.
    while (tail != nullptr)
        tail = std::move(tail->next);
}

// The new Start point is its own first and end at index 0, so it forms a one-point chain with no
// segment. The returned pointer owns every point that is later linked after it.
std::unique_ptr<SplineOscillatorPoint> SplineOscillatorPoint::createStart(double* shapeArray, double w, double h, SplineChainListener* chainListener)
{
    std::unique_ptr<SplineOscillatorPoint> start(new SplineOscillatorPoint(SplinePointType::Start));
    start->array = shapeArray;
    start->width = w;
    start->height = h;
    start->listener = chainListener;
    start->first = start.get();
    start->end = start.get();
    start->index = 0;
    return start;
}

int SplineOscillatorPoint::countPoints() const
{
    int count = 0;
    // Counts every linked point from the chain's head to its tail, including any points linked
    // after end.
    for (const SplineOscillatorPoint* p = first != nullptr ? first : this; p != nullptr; p = p->next.get())
        ++count;
    return count;
}

// Chain-wide settings (size, listener, array, independentEnds) are copied from the Start point,
// and end from this point. Capacity is not checked here, and end is not moved. Renumbering starts
// from the head, so the indices after the insertion shift by one.
SplineOscillatorPoint* SplineOscillatorPoint::linkNewPointAfter(SplinePointType newType)
{
    std::unique_ptr<SplineOscillatorPoint> created(new SplineOscillatorPoint(newType));
    SplineOscillatorPoint* point = created.get();
    const SplineOscillatorPoint& start = first != nullptr ? *first : *this;
    point->width = start.width;
    point->height = start.height;
    point->listener = start.listener;
    point->array = start.array;
    point->independentEnds = start.independentEnds;
    point->end = end;
    created->next = std::move(next);
    next = std::move(created);
    ensureNextAndPreviousPoints();
    return point;
}

SplineOscillatorPoint* SplineOscillatorPoint::insertAfter(SplinePointType newType)
{
    // A full chain refuses the insertion with nullptr, so the array's spline::numPoints records
    // always cover every point.
    if (countPoints() >= spline::numPoints)
        return nullptr;
    const bool appending = this == end;
    SplineOscillatorPoint* point = linkNewPointAfter(newType);
    // Inserting after the end point makes the new point the end for every point in the chain.
    if (appending)
        setEndPoint(point);
    return point;
}

void SplineOscillatorPoint::ensureNextAndPreviousPoints()
{
    // First walks previous links back to the head. It then rewrites previous, first and index on
    // every point from there, so this can be called on any point whose previous chain is still
    // intact.
    SplineOscillatorPoint* start = this;
    while (start->previous != nullptr)
        start = start->previous;
    int number = 0;
    SplineOscillatorPoint* before = nullptr;
    for (SplineOscillatorPoint* p = start; p != nullptr; p = p->next.get())
    {
        p->previous = before;
        p->first = start;
        p->index = number++;
        before = p;
    }
}

void SplineOscillatorPoint::setEndPoint(SplineOscillatorPoint* endPoint)
{
    for (SplineOscillatorPoint* p = first != nullptr ? first : this; p != nullptr; p = p->next.get())
        p->end = endPoint;
}

// Only the sizes change. Coordinates are not rescaled, so a shape in editor units keeps its
// absolute positions.
void SplineOscillatorPoint::setSize(double w, double h)
{
    for (SplineOscillatorPoint* p = first != nullptr ? first : this; p != nullptr; p = p->next.get())
    {
        p->width = w;
        p->height = h;
    }
}

void SplineOscillatorPoint::setIndependentEnds(bool independent)
{
    for (SplineOscillatorPoint* p = first != nullptr ? first : this; p != nullptr; p = p->next.get())
        p->independentEnds = independent;
}

void SplineOscillatorPoint::setModulation(int which, const Modulation& settings)
{
    // Indices outside the group range are ignored. The stored amount is always limited to 0..2,
    // and anything that is not finite becomes 0.
    if (which >= 0 && which < spline::numModulationGroups)
    {
        modulation[static_cast<size_t>(which)] = settings;
        modulation[static_cast<size_t>(which)].amount = boundedAmount(settings.amount);
    }
}

void SplineOscillatorPoint::setModulationAmount(int which, float amount)
{
    if (which >= 0 && which < spline::numModulationGroups)
        modulation[static_cast<size_t>(which)].amount = boundedAmount(amount);
}

// Sets a handle with no clamping, no ordering check and no repair. Any value other than control1
// or control2 moves the point itself.
void SplineOscillatorPoint::placeHandle(int which, double newX, double newY)
{
    if (which == control1)
    {
        control1X = newX;
        control1Y = newY;
    }
    else if (which == control2)
    {
        control2X = newX;
        control2Y = newY;
    }
    else
    {
        x = newX;
        y = newY;
    }
}

bool SplineOscillatorPoint::hasHandle(int which) const
{
    // True for the point on every type, for control1 on curves, and for control2 on cubics only.
    return which >= point && which < groupsFor(type);
}

double SplineOscillatorPoint::getHandleX(int which) const
{
    return which == control1 ? control1X : which == control2 ? control2X : x;
}

double SplineOscillatorPoint::getHandleY(int which) const
{
    return which == control1 ? control1Y : which == control2 ? control2Y : y;
}

void SplineOscillatorPoint::notifyListener() const
{
    if (listener != nullptr)
        listener->splineChainChanged();
}

// ---------------------------------------------------------------------------------------------
// Geometry

double SplineOscillatorPoint::horizontalReach(int which) const
{
    const Modulation& m = modulation[static_cast<size_t>(which)];
    // Half of the full range, in editor units, on either side of the handle. With width 400 and
    // amount 0.5, the handle swings 100 each way.
    return m.kind == spline::modulateHorizontal ? width * m.amount / 2.0 : 0.0;
}

double SplineOscillatorPoint::verticalReach(int which) const
{
    const Modulation& m = modulation[static_cast<size_t>(which)];
    return m.kind == spline::modulateVertical ? height * m.amount / 2.0 : 0.0;
}

double SplineOscillatorPoint::leftGuard() const
{
    // The farthest right the predecessor can swing. A point with no predecessor gets 0.
    return previous != nullptr ? previous->x + previous->horizontalReach(point) : 0.0;
}

double SplineOscillatorPoint::rightGuard() const
{
    const SplineOscillatorPoint* n = following();
    // A jump sits at this point's x, so the limit comes from the first real handle after it.
    if (n != nullptr && n->type == SplinePointType::Discontinuity)
        n = n->following();
    if (n == nullptr)
        return width;
    // For a following curve the limit is its control1, the first handle of that segment, minus its
    // swing. When there is no following point, the limit is the width.
    return isCurve(n->type) ? n->control1X - n->horizontalReach(control1) : n->x - n->horizontalReach(point);
}

double SplineOscillatorPoint::snapX(double value) const
{
    return g_splineEditorGridLocked.load(std::memory_order_relaxed) ? snap(value, width / 32.0) : value;
}

double SplineOscillatorPoint::snapY(double value) const
{
    return g_splineEditorGridLocked.load(std::memory_order_relaxed) ? snap(value, height / 16.0) : value;
}

bool SplineOscillatorPoint::endsLinked() const
{
    return !independentEnds;
}

void SplineOscillatorPoint::followPredecessor()
{
    // The predecessor's x plus its horizontal swing. Discontinuities are placed here so the
    // vertical jump stays to the right of anything the predecessor can reach.
    if (previous != nullptr)
        x = previous->x + previous->horizontalReach(point);
}

// ---------------------------------------------------------------------------------------------
// Setters

void SplineOscillatorPoint::setPoints(double newX, double newY, double c1x, double c1y, double c2x, double c2y)
{
    x = clampToSize(newX, width);
    // When the ends are linked, the end point takes the first point's y so the cycle closes
    // without a jump. The repair that follows starts at this point and runs forward.
    y = (this == end && endsLinked() && first != nullptr && first != this) ? first->y : clampToSize(newY, height);
    control1X = clampToSize(c1x, width);
    control1Y = clampToSize(c1y, height);
    control2X = clampToSize(c2x, width);
    control2Y = clampToSize(c2y, height);
    sanityCheckAndFixPoints();
}

void SplineOscillatorPoint::setX(double value, int which)
{
    // NaN and infinite values are ignored outright. Every rejected move below returns silently and
    // leaves the coordinates unchanged.
    if (!std::isfinite(value))
        return;
    if (which == control1)
    {
        setControlX(value);
        return;
    }
    if (which == control2)
    {
        if (type != SplinePointType::Cubic)
            return;
        const double v = snapX(value);
        // control2's swing must stay right of control1's swing, inside 0..width, and strictly
        // between control1X and x.
        if (modulation[1].kind == spline::modulateHorizontal && v < control1X + horizontalReach(control1))
            return;
        const double r2 = horizontalReach(control2);
        if (v - r2 >= 0.0 && v + r2 <= width && v + r2 < x && v - r2 > control1X)
        {
            control2X = v;
            sanityCheckAndFixPoints();
        }
        return;
    }

    const double v = snapX(value);
    const double r0 = horizontalReach(point);
    const double lo = v - r0;
    const double hi = v + r0;
    // The Start point, the end point and any point without a predecessor keep their x, because the
    // cycle's ends are pinned to 0 and to the width.
    if (lo < 0.0 || hi > width || previous == nullptr || type == SplinePointType::Start || this == end)
        return;
    if (type == SplinePointType::Discontinuity)
    {
        // A jump ignores the requested value and sticks to its predecessor.
        followPredecessor();
        return;
    }
    // The point's swing must stay right of its predecessor and of its own control handles, and
    // between the guards of both neighbours.
    if (lo <= previous->x)
        return;
    if (isCurve(type)
        && (lo <= control1X || lo <= control1X + horizontalReach(control1) || lo <= control1X + horizontalReach(control2)))
        return;
    if (type == SplinePointType::Cubic && lo <= control2X)
        return;
    if (hi >= rightGuard() || lo <= leftGuard())
        return;

    x = v;
    // A jump that follows this point moves along with it. This point's x changes without a repair
    // pass.
    if (SplineOscillatorPoint* n = following(); n != nullptr && n->type == SplinePointType::Discontinuity)
        n->followPredecessor();
}

void SplineOscillatorPoint::setControlX(double value)
{
    // Only curves that have a predecessor own a control1. Non-finite values are ignored.
    if (!isCurve(type) || previous == nullptr || !std::isfinite(value))
        return;
    const double v = snapX(value);
    const double r1 = horizontalReach(control1);
    const double lo = v - r1;
    const double hi = v + r1;
    // control1's swing has to fit strictly between the predecessor's x and this point's x, before
    // control2 and its swing, and before this point's own swing.
    if (lo < 0.0 || hi > width || hi >= x || lo <= previous->x)
        return;
    if (type == SplinePointType::Cubic
        && (hi >= control2X || (modulation[2].kind == spline::modulateHorizontal && hi >= control2X - horizontalReach(control2))))
        return;
    if (modulation[0].kind == spline::modulateHorizontal && hi >= x - horizontalReach(point))
        return;
    if (lo <= leftGuard())
        return;
    control1X = v;
    sanityCheckAndFixPoints();
}

void SplineOscillatorPoint::setY(double value, int which)
{
    const double v = snapY(value);
    // The range test on the snapped value also rejects NaN.
    if (!(v >= 0.0 && v <= height))
        return;
    if (which == control1)
    {
        control1Y = v;
        sanityCheckAndFixPoints();
        return;
    }
    if (which == control2)
    {
        control2Y = v;
        sanityCheckAndFixPoints();
        return;
    }
    y = v;
    // With linked ends, the first and end points share y. Setting the Start's y to 30 also sets
    // the end's y to 30, and the reverse.
    if (endsLinked() && first != nullptr && end != nullptr && first != end)
    {
        if (this == first)
            end->y = v;
        else if (this == end)
            first->y = v;
    }
}

// ---------------------------------------------------------------------------------------------
// Adding and removing points

void SplineOscillatorPoint::randomValues()
{
    // Handles are drawn from left to right in the order control1 < control2 < x, each strictly
    // between its neighbours, so the new segment passes the ordering checks.
    const double low = previous != nullptr ? previous->x : 0.0;
    // The Start point stays at 0 and the end point at the width.
    if (type != SplinePointType::Start && this != end)
        x = uniformBetween(low, rightGuard());
    if (type == SplinePointType::Cubic)
    {
        control2X = uniformBetween(low, x);
        control1X = uniformBetween(low, control2X);
    }
    else if (type == SplinePointType::Quadratic)
    {
        control1X = uniformBetween(low, x);
    }
    // y goes through setY so that linked ends stay mirrored. The control heights are set directly.
    setY(uniformBetween(0.0, height), point);
    control2Y = uniformBetween(0.0, height);
    control1Y = uniformBetween(0.0, height);
}

SplineOscillatorPoint* SplineOscillatorPoint::addRandomPointAfterThis(SplinePointType newType)
{
    // Nothing can follow the end point. insertAfter refuses once the chain is full.
    if (this == end)
        return nullptr;
    SplineOscillatorPoint* created = insertAfter(newType);
    if (created == nullptr)
        return nullptr;
    created->randomValues();
    // The new point narrows the room for its neighbours, so every horizontal swing in the chain is
    // shrunk to fit again.
    for (SplineOscillatorPoint* p = first; p != nullptr; p = p->next.get())
        p->makeSureModulationWithinLimits();
    return created;
}

SplineOscillatorPoint* AddSplinePointAfterPoint(SplineOscillatorPoint* point, SplinePointType type)
{
    if (point == nullptr)
        return nullptr;
    SplineOscillatorPoint* created = point->addRandomPointAfterThis(type);
    if (created == nullptr)
        return nullptr;
    // Renumbers the chain, spreads the end pointer to every point and repairs from the Start point
    // before returning the new point.
    point->ensureNextAndPreviousPoints();
    point->setEndPoint(point->getEnd());
    point->getFirst()->sanityCheckAndFixPoints();
    if (type == SplinePointType::Discontinuity)
        created->setX(point->getX(), SplineOscillatorPoint::point);
    return created;
}

void SplineOscillatorPoint::deleteAllNextPoints()
{
    auto tail = std::move(next);
    while (tail != nullptr)
        tail = std::move(tail->next);
    // Every point after this one is released iteratively, and this point becomes the end.
    setEndPoint(this);
}

// Needs a predecessor; callers check this first. The returned pointer keeps this point alive while
// the chain is tidied. Its next was moved to the predecessor, so freeing it releases only this
// point.
std::unique_ptr<SplineOscillatorPoint> SplineOscillatorPoint::unlink()
{
    std::unique_ptr<SplineOscillatorPoint> self = std::move(previous->next);
    previous->next = std::move(next);
    if (previous->next != nullptr)
        previous->next->previous = previous;
    previous = nullptr;
    return self;
}

void SplineOscillatorPoint::afterDeletion()
{
    // A jump sits at its predecessor's x; when the point before it moved or went away, it
    // follows, or the shape would no longer render.
    for (SplineOscillatorPoint* p = first; p != nullptr; p = p->next.get())
        if (p->type == SplinePointType::Discontinuity)
            p->followPredecessor();
    // Repairs, writes the array from the Start point, renumbers, then notifies the listener.
    first->sanityCheckAndFixPoints();
    first->updateParamsValues();
    first->ensureNextAndPreviousPoints();
    notifyListener();
}

void SplineOscillatorPoint::deletePoint(int which)
{
    // Turns off modulation for every group from the given index upward. These are the groups of
    // handles that no longer exist.
    auto groupsOff = [this](int from) {
        for (int g = from; g < spline::numModulationGroups; ++g)
            modulation[static_cast<size_t>(g)].kind = spline::modulateOff;
    };

    std::unique_ptr<SplineOscillatorPoint> removed;
    if (which == point)
    {
        SplineOscillatorPoint* n = following();
        // The Start point, the end point and the last linked point cannot be removed.
        if (this == end || previous == nullptr || n == nullptr)
            return;
        switch (type)
        {
            case SplinePointType::Linear:
            case SplinePointType::Discontinuity:
                removed = unlink();
                break;
            // Removing a curve's point hands its control handles to the next segment so the curve
            // keeps its shape. A following Linear becomes Quadratic with this control1. A
            // following Quadratic becomes Cubic: its own control moves to control2 and this
            // control1 takes its place.
            case SplinePointType::Quadratic:
                if (n->type == SplinePointType::Linear)
                {
                    n->type = SplinePointType::Quadratic;
                    n->control1X = control1X;
                    n->control1Y = control1Y;
                    removed = unlink();
                }
                else if (n->type == SplinePointType::Quadratic)
                {
                    n->type = SplinePointType::Cubic;
                    n->control2X = n->control1X;
                    n->control2Y = n->control1Y;
                    n->control1X = control1X;
                    n->control1Y = control1Y;
                    removed = unlink();
                }
                else if (n->type == SplinePointType::Cubic)
                {
                    // A following cubic has no room for another handle. Instead of being removed,
                    // this point moves onto its control handle and becomes Linear.
                    x = control1X;
                    y = control1Y;
                    type = SplinePointType::Linear;
                    groupsOff(1);
                }
                else
                {
                    groupsOff(1);
                }
                break;
            case SplinePointType::Cubic:
                if (n->type == SplinePointType::Linear)
                {
                    n->type = SplinePointType::Cubic;
                    n->control1X = control1X;
                    n->control1Y = control1Y;
                    n->control2X = control2X;
                    n->control2Y = control2Y;
                    removed = unlink();
                }
                else
                {
                    // The next segment already has handles. This point moves onto control2 and
                    // drops to Quadratic, keeping control1.
                    x = control2X;
                    y = control2Y;
                    type = SplinePointType::Quadratic;
                    groupsOff(2);
                }
                break;
            default:
                return;
        }
    }
    else
    {
        switch (type)
        {
            case SplinePointType::Linear:
            case SplinePointType::Discontinuity:
                groupsOff(1);
                break;
            case SplinePointType::Quadratic:
                if (which == control1)
                    type = SplinePointType::Linear;
                groupsOff(1);
                break;
            case SplinePointType::Cubic:
                if (which == control1)
                {
                    control1X = control2X;
                    control1Y = control2Y;
                }
                type = SplinePointType::Quadratic;
                groupsOff(2);
                break;
            default:
                return;
        }
    }

    // The rest of the chain is tidied from its Start point; a removed point goes last.
    SplineOscillatorPoint* start = first;
    if (removed != nullptr)
        start->ensureNextAndPreviousPoints();
    start->afterDeletion();
}

// ---------------------------------------------------------------------------------------------
// Modulation ranges

void SplineOscillatorPoint::makeSureModulationWithinLimits()
{
    // Only the groups for handles this type has are checked. Each horizontal swing shrinks by a
    // factor of 0.8 until it fits between its limits, and is turned off once the amount drops
    // below 0.001.
    const int groups = groupsFor(type);
    for (int g = 0; g < groups; ++g)
    {
        Modulation& m = modulation[static_cast<size_t>(g)];
        // Shrinking an infinite range never makes it fit.
        if (m.kind == spline::modulateHorizontal && !std::isfinite(m.amount))
            m.kind = spline::modulateOff;
        while (m.kind == spline::modulateHorizontal)
        {
            double low = leftGuard();
            double high = rightGuard();
            double coordinate = x;
            if (g == control1)
            {
                coordinate = control1X;
                if (modulation[0].kind == spline::modulateHorizontal)
                    high = std::min(high, x - horizontalReach(point));
                else
                    high = std::min(high, type == SplinePointType::Cubic ? control2X : x);
                if (type == SplinePointType::Cubic && modulation[2].kind == spline::modulateHorizontal)
                    high = std::min(high, x - horizontalReach(control2));
            }
            else if (g == control2)
            {
                coordinate = control2X;
                low = std::max(low, control1X + horizontalReach(control1));
            }
            // With width 100, amount 1 and x at 40 in a 20..60 interval, the swing needs r ≤ 20.
            // After five shrinks, amount 0.32768 gives r 16.4, which fits.
            const double r = width * m.amount / 2.0;
            if (!(coordinate + r > high || coordinate - r < low))
                break;
            if (m.amount < 0.001f)
                m.kind = spline::modulateOff;
            else
                m.amount *= 0.8f;
        }
    }
}

void SplineOscillatorPoint::getHorizontalModulationLimits(int which, double& low, double& high) const
{
    // A Start point has no horizontal range, so both limits are 0.
    if (type == SplinePointType::Start)
    {
        low = high = 0.0;
        return;
    }
    if (which == point)
    {
        // A point's range runs from its last control handle, or from its predecessor's x, to the
        // first handle of the next segment minus that handle's swing.
        low = type == SplinePointType::Quadratic ? control1X
            : type == SplinePointType::Cubic     ? control2X
            : previous != nullptr                ? previous->x
                                                 : 0.0;
        const SplineOscillatorPoint* n = following();
        if (n == nullptr)
            high = width;
        else
            high = isCurve(n->type) ? n->control1X - n->horizontalReach(control1) : n->x - n->horizontalReach(point);
        return;
    }
    if (which == control1)
    {
        low = leftGuard();
        high = type == SplinePointType::Cubic ? control2X - horizontalReach(control2) : x - horizontalReach(point);
        return;
    }
    low = control1X;
    high = x;
    if (modulation[2].kind == spline::modulateHorizontal)
        high -= width * modulation[0].amount / 2.0;
}

// ---------------------------------------------------------------------------------------------
// Repair

bool SplineOscillatorPoint::sanityCheckAndFixPoints()
{
    // Walks forward from this point and makes at most one repair per call, returning true as soon
    // as it does. A chain with several faults needs repeated calls. It returns false, without
    // repairing, when a coordinate lies outside the size or points are out of x order.
    for (SplineOscillatorPoint* p = this; p != nullptr;)
    {
        // An unknown type on the chain's head is read as the Start point.
        if (p->previous == nullptr && p->index == 0 && !isKnownSplinePointType(static_cast<int32_t>(p->type)))
            p->type = SplinePointType::Start;
        if (std::isnan(p->x))
            p->x = 0.0;
        if (std::isnan(p->y))
            p->y = 0.0;

        // The end point is pinned to the right edge.
        if (p == p->end && p->x != p->width)
            p->x = p->width;

        if (p->x < 0.0 || p->x > p->width || p->y < 0.0 || p->y > p->height || p->control1X < 0.0 || p->control1X > p->width)
            return false;

        if (p->control1Y < 0.0 || p->control1Y > p->height)
        {
            if (p->control1Y < 0.0)
            {
                p->control1Y = 0.0;
                return true;
            }
        }
        else if (p->control1X > p->x)
        {
            p->control1X = p->x;
            return true;
        }

        if (p->type == SplinePointType::Cubic && (p->control2X < p->control1X || p->control2X < 0.0 || p->control2X > p->width))
        {
            p->type = SplinePointType::Quadratic;
            return true;
        }
        if (p->control2Y < 0.0 || p->control2Y > p->height)
        {
            p->control2Y = std::clamp(p->control2Y, 0.0, p->height);
            return true;
        }

        SplineOscillatorPoint* n = p->next.get();
        if (p == p->end || n == nullptr)
        {
            p->makeSureModulationWithinLimits();
            return true;
        }

        if (n->index != p->index + 1)
            n->index = p->index + 1;
        if (p->x > n->x)
            return false;
        if (p->x == p->width && p->previous != nullptr)
        {
            // A point other than the end that sits on the right edge moves halfway between its
            // predecessor and the edge. With the predecessor at 300 and width 400, it moves to
            // 350.
            p->x = (p->previous->x + p->width) / 2.0;
            return true;
        }
        p = n;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The parameter array

float SplineOscillatorPoint::getStartInclination() const
{
    const SplineOscillatorPoint* q = previous;
    // Slope of the segment's first leg, from the predecessor's point to control1 on curves or to
    // this point on lines. Jumps, the first point and segments with no width give 0. From (0,10)
    // to (20,30) the slope is 1.
    if (q == nullptr || type == SplinePointType::Discontinuity || !(x > q->x))
        return 0.0f;
    const auto qx = static_cast<float>(q->x);
    const auto qy = static_cast<float>(q->y);
    if (isCurve(type))
    {
        const float dx = static_cast<float>(control1X) - qx;
        return dx != 0.0f ? (static_cast<float>(control1Y) - qy) / dx : 0.0f;
    }
    return (static_cast<float>(y) - qy) / (static_cast<float>(x) - qx);
}

float SplineOscillatorPoint::endInclination() const
{
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    if (type == SplinePointType::Quadratic || type == SplinePointType::Cubic)
    {
        const bool quadratic = type == SplinePointType::Quadratic;
        const auto cx = static_cast<float>(quadratic ? control1X : control2X);
        const auto cy = static_cast<float>(quadratic ? control1Y : control2Y);
        // Slope of the last leg, from the last control to the point. It is 0 when that control is
        // not left of the point.
        return cx < px ? (py - cy) / (px - cx) : 0.0f;
    }
    return getStartInclination();
}

float SplineOscillatorPoint::junctionValue() const
{
    const SplineOscillatorPoint* q = previous;
    if (q == nullptr || type == SplinePointType::Start || type == SplinePointType::Discontinuity)
        return 0.0f;
    // After a jump, the stored value is the jump's height as twice a fraction of the height. With
    // height 200 and a jump from y 50 to 150, the value is 1.0.
    if (q->type == SplinePointType::Discontinuity && q->previous != nullptr)
        return static_cast<float>(2.0 * (q->y - q->previous->y) / height);
    // Into the Start point comes the segment that closes the cycle.
    const SplineOscillatorPoint* incoming = q->type == SplinePointType::Start && end != nullptr ? end : q;
    // Half the change in slope where two segments meet. An incoming slope of 2 and an outgoing
    // slope of 1 give 0.5.
    return (incoming->endInclination() - getStartInclination()) * 0.5f;
}

void SplineOscillatorPoint::writeSlots() const
{
    // The array must hold spline::numPoints records of slotsPerPoint doubles. Coordinates are
    // stored as fractions of the size, and integer fields divided by 100.
    double* p = array + index * spline::slotsPerPoint;
    p[0] = 0.0;
    p[spline::slot::x] = x / width;
    p[spline::slot::y] = y / height;
    p[spline::slot::control1X] = control1X / width;
    p[spline::slot::control1Y] = control1Y / height;
    p[spline::slot::control2X] = control2X / width;
    p[spline::slot::control2Y] = control2Y / height;
    p[spline::slot::type] = static_cast<int32_t>(type) / 100.0;
    for (int g = 0; g < spline::numModulationGroups; ++g)
    {
        const Modulation& m = modulation[static_cast<size_t>(g)];
        double* group = p + spline::slot::modulationGroup(g);
        group[0] = m.kind / 100.0;
        // The amount is stored halved, so 0..2 becomes 0..1. readSlots doubles it back.
        group[1] = m.amount * 0.5;
        group[2] = m.source / 100.0;
        group[3] = m.speed;
        group[4] = m.shape / 100.0;
    }
    p[spline::slot::junction] = junctionValue();
    const bool afterJump = previous != nullptr && previous->type == SplinePointType::Discontinuity && previous->previous != nullptr;
    p[spline::slot::followsDiscontinuity] = afterJump ? 1.0 : 0.0;
    // Trailing slots are zeroed so that nothing from an earlier shape remains.
    for (int s = spline::slot::followsDiscontinuity + 1; s < spline::slotsPerPoint; ++s)
        p[s] = 0.0;
}

void SplineOscillatorPoint::updateParamsValues()
{
    const bool fromStart = this == first;
    for (SplineOscillatorPoint* p = this; p != nullptr;)
    {
        p->sanityCheckAndFixPoints();
        // Without an array, with an index outside the records or with a zero size, writing stops
        // silently and the listener is not notified.
        if (p->array == nullptr || p->index < 0 || p->index >= spline::numPoints || p->width == 0.0 || p->height == 0.0)
            return;

        Modulation& speedGroup = p->modulation[1];
        // A zero control1 speed is replaced on the point itself by the default, not only in the
        // slot.
        const bool defaultSpeed = speedGroup.speed == 0.0f;
        if (defaultSpeed)
            speedGroup.speed = static_cast<float>(spline::defaultControl1Speed);
        p->writeSlots();
        if (defaultSpeed)
            p->array[p->index * spline::slotsPerPoint + spline::slot::modulationGroup(1) + 3] = spline::defaultControl1Speed;

        if (p == p->end || p->next == nullptr)
        {
            // Every record after the last point is marked EndMarker, so a reader knows where the
            // shape ends.
            for (int k = p->index + 1; k < spline::numPoints; ++k)
                p->array[k * spline::slotsPerPoint + spline::slot::type] = static_cast<int32_t>(SplinePointType::EndMarker) / 100.0;
            p->notifyListener();
            break;
        }
        p = p->next.get();
    }

    // Only a write that started at the Start point has covered the whole array, so the final clamp
    // runs only then.
    if (fromStart && array != nullptr)
        spline::clampShapeArray(array);
}

void SplineOscillatorPoint::readSlots()
{
    // The array may hold anything a stranger stored: the chain starts inside its bounds.
    const double* p = array + index * spline::slotsPerPoint;
    // The inverse of writeSlots: fractions become editor units, the amount is doubled back to 0..2
    // and the speed is limited to 0..1.
    x = spline::clampToUnit(p[spline::slot::x]) * width;
    y = spline::clampToUnit(p[spline::slot::y]) * height;
    control1X = spline::clampToUnit(p[spline::slot::control1X]) * width;
    control1Y = spline::clampToUnit(p[spline::slot::control1Y]) * height;
    control2X = spline::clampToUnit(p[spline::slot::control2X]) * width;
    control2Y = spline::clampToUnit(p[spline::slot::control2Y]) * height;
    type = static_cast<SplinePointType>(spline::storedInteger(p[spline::slot::type]));
    for (int g = 0; g < spline::numModulationGroups; ++g)
    {
        const double* group = p + spline::slot::modulationGroup(g);
        Modulation& m = modulation[static_cast<size_t>(g)];
        m.kind = spline::storedInteger(group[0]);
        m.amount = static_cast<float>(spline::clampToUnit(group[1]) * 2.0);
        m.source = spline::storedInteger(group[2]);
        m.speed = static_cast<float>(spline::clampToUnit(group[3]));
        m.shape = spline::storedInteger(group[4]);
    }
}

bool SplineOscillatorPoint::updateValuesFromParams()
{
    if (array == nullptr || index < 0 || index >= spline::numPoints)
        return false;
    // An array of only zeros is refused, and the chain is left unchanged.
    if (std::all_of(array, array + spline::shapeSize, [](double v) { return v == 0.0; }))
        return false;

    deleteAllNextPoints();
    SplineOscillatorPoint* p = this;
    p->readSlots();
    // Points are appended until one reaches the right edge or the records run out. With width 400,
    // x slots of 0, 0.5 and 1.0 read as 0, 200 and 400, and reading stops after the third.
    while (p->x < p->width && p->index + 1 < spline::numPoints)
    {
        p = p->linkNewPointAfter(SplinePointType::EndMarker);
        p->readSlots();
    }

    SplineOscillatorPoint* last = first;
    // The shape ends at the last point before the first EndMarker record.
    for (SplineOscillatorPoint* q = first; q != nullptr && q->type != SplinePointType::EndMarker; q = q->next.get())
        last = q;
    // A shape needs a segment: a chain that would end at its Start point cannot be rebuilt.
    if (last == first)
    {
        deleteAllNextPoints();
        setEndPoint(this);
        return false;
    }
    setEndPoint(last);
    first->sanityCheckAndFixPoints();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Vertical extent

double SplineOscillatorPoint::getHighestPoint() const
{
    // Smallest y reached by any handle, including its vertical swing. Smaller y counts as higher.
    double highest = y - verticalReach(point);
    for (const SplineOscillatorPoint* p = this; p != nullptr; p = p->following())
    {
        highest = std::min(highest, p->y - p->verticalReach(point));
        if (isCurve(p->type))
            highest = std::min(highest, p->control1Y - p->verticalReach(control1));
        if (p->type == SplinePointType::Cubic)
            highest = std::min(highest, p->control2Y - p->verticalReach(control2));
    }
    return highest;
}

double SplineOscillatorPoint::getLowestPoint() const
{
    // Largest y reached by any handle, including its vertical swing.
    double lowest = y + verticalReach(point);
    for (const SplineOscillatorPoint* p = this; p != nullptr; p = p->following())
    {
        lowest = std::max(lowest, p->y + p->verticalReach(point));
        if (isCurve(p->type))
            lowest = std::max(lowest, p->control1Y + p->verticalReach(control1));
        if (p->type == SplinePointType::Cubic)
            lowest = std::max(lowest, p->control2Y + p->verticalReach(control2));
    }
    return lowest;
}

void SplineOscillatorPoint::moveYValues(double dy)
{
    // Shifts every y coordinate without clamping.
    for (SplineOscillatorPoint* p = this; p != nullptr; p = p->following())
    {
        p->y += dy;
        p->control1Y += dy;
        p->control2Y += dy;
    }
}

void normalizePoints(SplineOscillatorPoint& start)
{
    const double highest = start.getHighestPoint();
    const double lowest = start.getLowestPoint();
    // A flat shape cannot be stretched, so it is left untouched.
    if (highest == lowest)
        return;

    // Scales the shape so its extent, swings included, spans the full height, and then moves its
    // top to 0. An extent of 50..150 at height 200 gives a factor of 2 and a range of 100..300,
    // which the shift by -100 turns into 0..200.
    const double factor = start.height / (lowest - highest);
    for (SplineOscillatorPoint* p = &start; p != nullptr; p = p->following())
    {
        for (auto& m : p->modulation)
            if (m.kind == spline::modulateVertical)
                m.amount = static_cast<float>(m.amount * factor);
        p->y *= factor;
        p->control1Y *= factor;
        p->control2Y *= factor;
    }
    start.moveYValues(-start.getHighestPoint());
    start.updateParamsValues();
}
