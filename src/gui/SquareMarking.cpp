/*
 * Keeps a rectangular selection over a spline chain's handles and moves or stretches the caught
 * handles with it. A new box rubber-bands from its anchor and catches the handles inside it. When
 * a box being created is released, it grows to the caught handles plus a one-pixel margin and the
 * full height of their column, takes its limits from the nearest handles on either side, and
 * catches handles again by column. drag and stretchTo propose a box inside those limits, and
 * scalePoints accepts it only when mapping every caught handle from the old box to the new one
 * keeps the chain in order and keeps equal end heights equal.
 */
#include "gui/SquareMarking.h"

#include "splines/SplineOscillatorPoint.h"

#include <algorithm>
#include <limits>

namespace
{
using Handle = SplineOscillatorPoint::Handle;

// Unlike std::clamp, a range that closed up (low above high) gives low instead of undefined
// behaviour.
double clampBetween(double value, double low, double high)
{
    return std::max(low, std::min(high, value));
}

bool between(double value, double low, double high)
{
    return value >= low && value <= high;
}

// The points of a chain from its Start point to its end point.
template <typename Point, typename Visit>
void forEachPoint(Point& start, Visit&& visit)
{
    // The walk stops at the end point instead of following getNext any further.
    for (Point* p = &start; p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
        visit(*p);
}

bool wanted(const SquareMarking::Entry& entry, int which)
{
    // Handle::point selects main; any other value except control1 selects control2.
    return which == Handle::point ? entry.main : which == Handle::control1 ? entry.control1 : entry.control2;
}
} // namespace

// A chain is in order when it starts at x 0, ends at its width, and keeps every handle's height
// within 0..height. Each point's control 1, control 2 and point must also not go left of what came
// before, starting from the previous point's x. For a previous point at x 10, controls at 12 and
// 12 and a point at 20 pass, but control 1 at 8 fails.
bool isChainInOrder(const SplineOscillatorPoint& start)
{
    if (start.getX() != 0.0)
        return false;
    // The visitor cannot stop the walk, so a failure is recorded and the remaining points are
    // still visited.
    bool inOrder = true;
    const double height = start.getHeight();
    forEachPoint(start, [&](const SplineOscillatorPoint& p) {
        for (int which = Handle::point; which <= Handle::control2; ++which)
            if (p.hasHandle(which) && !between(p.getHandleY(which), 0.0, height))
                inOrder = false;
        if (p.isEndPoint() && p.getX() != p.getWidth())
            inOrder = false;
        const SplineOscillatorPoint* previous = p.getPrevious();
        // The Start point has no previous point, so only the range checks apply to it.
        if (previous == nullptr)
            return;
        // A curve's control points lie between its ends, control 1 before control 2; equal
        // places are a vertical step, which the renderers take.
        double last = previous->getX();
        for (int which : { Handle::control1, Handle::control2, Handle::point })
        {
            if (!p.hasHandle(which))
                continue;
            if (p.getHandleX(which) < last)
                inOrder = false;
            last = p.getHandleX(which);
        }
    });
    return inOrder;
}

SquareMarking::SquareMarking(SplineOscillatorPoint& startPoint, double x, double y)
    : start(&startPoint), box(x, y, 0.0, 0.0), anchor(x, y)
{
}

double SquareMarking::width() const
{
    return start->getWidth();
}

double SquareMarking::height() const
{
    return start->getHeight();
}

int SquareMarking::numContainedHandles() const
{
    int count = 0;
    for (const auto& entry : contained)
        count += static_cast<int>(entry.main) + static_cast<int>(entry.control1) + static_cast<int>(entry.control2);
    return count;
}

bool SquareMarking::containsStartHandle() const
{
    // The Start point counts only when its main handle is caught, not when only one of its
    // controls is.
    return std::any_of(contained.begin(), contained.end(), [this](const Entry& e) { return e.point == start && e.main; });
}

bool SquareMarking::containsEndHandle() const
{
    return std::any_of(contained.begin(), contained.end(), [](const Entry& e) { return e.point->isEndPoint() && e.main; });
}

bool SquareMarking::contains(double x, double y) const
{
    return between(x, box.getX(), box.getRight()) && between(y, box.getY(), box.getBottom());
}

SquareMarking::Box SquareMarking::cornerZoneRect(int which) const
{
    // Each zone is a cornerZone square just outside its corner. For a box from x 100 with width
    // 40, the top-left zone runs from 100 minus cornerZone to 100, and the bottom-right zone runs
    // from 140 to 140 plus cornerZone.
    const double left = which == topLeft || which == bottomLeft ? box.getX() - cornerZone : box.getRight();
    const double top = which == topLeft || which == topRight ? box.getY() - cornerZone : box.getBottom();
    return { left, top, cornerZone, cornerZone };
}

int SquareMarking::cornerAt(double x, double y) const
{
    // The first zone that holds the point wins; -1 means no corner.
    for (int which = topLeft; which <= bottomRight; ++which)
    {
        const Box zone = cornerZoneRect(which);
        if (between(x, zone.getX(), zone.getRight()) && between(y, zone.getY(), zone.getBottom()))
            return which;
    }
    return -1;
}

void SquareMarking::startScaling(int which)
{
    scaling = true;
    corner = which;
}

void SquareMarking::rubberBandTo(double x, double y)
{
    // Building the box from two corners lets the user drag left or up from the anchor; handles are
    // caught by both x and y here.
    box = Box(juce::Point<double>(anchor.x, anchor.y), juce::Point<double>(x, y));
    findAndAddContainedPoints(false);
}

bool SquareMarking::insideLimits(const Box& candidate, bool checkX) const
{
    const bool yInside = candidate.getY() >= limits.getY() && candidate.getBottom() <= limits.getBottom();
    const bool xInside = candidate.getX() >= limits.getX() && candidate.getRight() <= limits.getRight();
    // With checkX false, only the vertical limits apply, for a box that cannot move sideways
    // anyway.
    return yInside && (xInside || !checkX);
}

void SquareMarking::drag(double x, double y)
{
    if (!dragging)
    {
        // The first call only records where inside the box the grab happened and moves nothing.
        dragOffset = { x - box.getX(), y - box.getY() };
        dragging = true;
        return;
    }
    // The ends of the shape never move sideways, so neither does a box that holds one.
    const bool fixedX = containsStartHandle() || containsEndHandle();
    Box moved = box;
    // The clamp keeps the whole width inside the limits: with limits 20..200 and a box 40 wide, a
    // wanted x of 180 becomes 160.
    moved.setX(fixedX ? box.getX() : clampBetween(x - dragOffset.x, limits.getX(), limits.getRight() - box.getWidth()));
    moved.setY(clampBetween(y - dragOffset.y, limits.getY(), limits.getBottom() - box.getHeight()));
    // The box moves only when scalePoints accepts; after a refusal the next drag starts again from
    // the unchanged box and the same offset.
    if (moved != box && insideLimits(moved, !fixedX) && scalePoints(box, moved))
        box = moved;
}

void SquareMarking::stretchTo(double x, double y)
{
    const double mx = clampBetween(x, limits.getX(), limits.getRight());
    const double my = clampBetween(y, limits.getY(), limits.getBottom());
    double left = box.getX(), top = box.getY(), right = box.getRight(), bottom = box.getBottom();
    // A moving edge follows the mouse only while it stays at least minimumSize from the opposite
    // edge; otherwise that edge stays put, while the other axis may still change.
    if (corner == topLeft || corner == topRight)
    {
        if (my <= bottom - minimumSize)
            top = my;
    }
    else if (my >= top + minimumSize)
        bottom = my;
    if (corner == topLeft || corner == bottomLeft)
    {
        if (mx <= right - minimumSize)
            left = mx;
    }
    else if (mx >= left + minimumSize)
        right = mx;

    const Box stretched(left, top, right - left, bottom - top);
    if (stretched != box && insideLimits(stretched, true) && scalePoints(box, stretched))
        box = stretched;
}

bool SquareMarking::release()
{
    const bool wasCreating = creating;
    creating = scaling = dragging = false;
    // Releasing a box that already existed only reports whether at least two handles are caught.
    if (!wasCreating || numContainedHandles() < 2)
        return numContainedHandles() >= 2;

    const auto caught = getContainedSubPoints();
    // At least two handles are caught here, so front() exists.
    double left = caught.front().x, right = left, top = caught.front().y, bottom = top;
    for (const auto& p : caught)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Handles at x 30 and 50 with heights 10 to 40 give a box from 29 to 51 across and 9 to 41
    // down.
    left -= 1.0;
    right += 1.0;
    top -= 1.0;
    bottom += 1.0;

    // The box takes in the whole column, and is limited by the nearest handles on either side.
    const auto all = getAllPoints();
    double leftNeighbour = -std::numeric_limits<double>::infinity();
    double rightNeighbour = std::numeric_limits<double>::infinity();
    // Handles in the box's column and within 0..height stretch it up or down. Handles at or past
    // its edges set the neighbours; the caught handles lie strictly inside the margin, so they
    // never become neighbours.
    for (const auto& p : all)
    {
        if (between(p.x, left, right) && between(p.y, 0.0, height()))
        {
            top = std::min(top, p.y - 1.0);
            bottom = std::max(bottom, p.y + 1.0);
        }
        if (p.x <= left)
            leftNeighbour = std::max(leftNeighbour, p.x);
        if (p.x >= right)
            rightNeighbour = std::min(rightNeighbour, p.x);
    }
    box = Box(left, top, right - left, bottom - top);
    // Without a neighbour, the box's own one-pixel margin around the end of the shape.
    const double limitLeft = std::isfinite(leftNeighbour) ? leftNeighbour - 1.0 : -1.0;
    const double limitRight = std::isfinite(rightNeighbour) ? rightNeighbour + 1.0 : width() + 1.0;
    // Vertically the limits run from -1 to height+1, matching the one-pixel margin.
    limits = Box(limitLeft, -1.0, limitRight - limitLeft, height() + 2.0);
    // Catching by column takes in every handle between the box's sides, including ones above or
    // below the first rubber band.
    findAndAddContainedPoints(true);
    return numContainedHandles() >= 2;
}

void SquareMarking::findAndAddContainedPoints(bool fullHeight)
{
    contained.clear();
    const auto inside = [&](const SplineOscillatorPoint& p, int which) {
        return p.hasHandle(which) && between(p.getHandleX(which), box.getX(), box.getRight())
               && (fullHeight || between(p.getHandleY(which), box.getY(), box.getBottom()));
    };
    forEachPoint(*start, [&](SplineOscillatorPoint& p) {
        Entry entry { &p, inside(p, Handle::point), inside(p, Handle::control1), inside(p, Handle::control2) };
        if (entry.main || entry.control1 || entry.control2)
            contained.push_back(entry);
    });
}

std::vector<juce::Point<double>> SquareMarking::getContainedSubPoints() const
{
    std::vector<juce::Point<double>> positions;
    for (const auto& entry : contained)
        for (int which = Handle::point; which <= Handle::control2; ++which)
            if (wanted(entry, which))
                positions.emplace_back(entry.point->getHandleX(which), entry.point->getHandleY(which));
    return positions;
}

std::vector<juce::Point<double>> SquareMarking::getAllPoints() const
{
    std::vector<juce::Point<double>> positions;
    forEachPoint(*start, [&](const SplineOscillatorPoint& p) {
        for (int which = Handle::point; which <= Handle::control2; ++which)
            if (p.hasHandle(which))
                positions.emplace_back(p.getHandleX(which), p.getHandleY(which));
    });
    return positions;
}

bool SquareMarking::scalePoints(const Box& from, const Box& to)
{
    // A box with no width or height has no scale to map from, so the move is refused.
    if (from.getWidth() <= 0.0 || from.getHeight() <= 0.0)
        return false;
    struct Saved
    {
        SplineOscillatorPoint* point;
        int which;
        double x, y;
    };
    std::vector<Saved> saved;
    // Order is required afterwards only when the chain was in order before, so a chain that is
    // already out of order can still be edited.
    const bool wasInOrder = isChainInOrder(*start);
    SplineOscillatorPoint* end = start->getEnd();
    const double startY = start->getY(), endY = end->getY();

    for (const auto& entry : contained)
        for (int which = Handle::point; which <= Handle::control2; ++which)
        {
            if (!wanted(entry, which))
                continue;
            SplineOscillatorPoint* p = entry.point;
            const double x = p->getHandleX(which), y = p->getHandleY(which);
            saved.push_back({ p, which, x, y });
            // The ends of the shape stay at its ends; only their height follows the box.
            const bool pinned = which == Handle::point && (p == start || p->isEndPoint());
            // The map is linear in the box: from x 100 and width 40 to x 100 and width 80, a
            // handle at 120 goes to 100 + 20 / 40 * 80 = 140.
            const double newX = pinned ? x : to.getX() + (x - from.getX()) / from.getWidth() * to.getWidth();
            const double newY = to.getY() + (y - from.getY()) / from.getHeight() * to.getHeight();
            p->placeHandle(which, newX, newY);
        }
    // Once more through the setters, so that the grid and the linked ends apply.
    for (const auto& s : saved)
    {
        const double x = s.point->getHandleX(s.which), y = s.point->getHandleY(s.which);
        s.point->setX(x, s.which);
        s.point->setY(y, s.which);
    }

    const bool broken = wasInOrder && !isChainInOrder(*start);
    // Ends that had equal heights before must still have equal heights.
    const bool endsApart = startY == endY && end->getY() != start->getY();
    if (broken || endsApart)
    {
        // The saved positions go back through placeHandle, without the setters.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->point->placeHandle(it->which, it->x, it->y);
        // Linked ends follow each other through the setters: both go back as they were.
        start->placeHandle(Handle::point, start->getX(), startY);
        end->placeHandle(Handle::point, end->getX(), endY);
        return false;
    }
    // Only an accepted move reaches sanityCheckAndFixPoints and updateParamsValues; a refused one
    // leaves the chain as it was saved.
    start->sanityCheckAndFixPoints();
    start->updateParamsValues();
    return true;
}
