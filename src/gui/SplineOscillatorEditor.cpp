/*
 * An editor for a spline shape held in a flat array of doubles owned by the caller. init builds a
 * linked chain of SplineOscillatorPoint objects from that array, or a default chain. The mouse,
 * key and menu handlers move, add and delete points in pixel coordinates, and writeArray turns the
 * chain back into the array. publishIfChanged calls callbacks.change only when the array differs
 * from the last sent copy. beginGesture and endGesture bracket each action and record the array
 * from before it in history. Undo, redo, loads and reloads write values into the array and rebuild
 * the chain from them. A settle timer republishes during drags.
 */
#include "gui/SplineOscillatorEditor.h"

#include "gui/AsyncMenu.h"
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"
#include "splines/ShapeBounds.h"

#include <algorithm>
#include <cmath>

namespace
{
using Type = SplinePointType;

constexpr juce::uint32 mouseOverFill = 0x08FFFFFF;
constexpr juce::uint32 dragOverDark = 0x08000000;
constexpr juce::uint32 controlLineColour = 0x80C8C8C8;
constexpr juce::uint32 hoveredHandleFill = 0xFFC8FFC8;
// While something is dragged over, each paint flips the blink tint once more than this many
// milliseconds have passed.
constexpr juce::uint32 blinkIntervalMs = 350;

// The tolerance is inclusive: a distance equal to it still counts as near.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

bool isCurve(Type type)
{
    return type == Type::Quadratic || type == Type::Cubic;
}

bool anyOf(const std::array<bool, 3>& flags)
{
    // The three slots are the point, control 1 and control 2.
    return flags[0] || flags[1] || flags[2];
}

// The segment that ends at q, drawn from wherever the path stands.
void addSegment(juce::Path& path, const SplineOscillatorPoint& q)
{
    const auto x = static_cast<float>(q.getX()), y = static_cast<float>(q.getY());
    const auto c1x = static_cast<float>(q.getControl1X()), c1y = static_cast<float>(q.getControl1Y());
    // Only Quadratic and Cubic use control points. Every other type, Discontinuity included, draws
    // a straight line to q.
    if (q.getType() == Type::Quadratic)
        path.quadraticTo(c1x, c1y, x, y);
    else if (q.getType() == Type::Cubic)
        path.cubicTo(c1x, c1y, static_cast<float>(q.getControl2X()), static_cast<float>(q.getControl2Y()), x, y);
    else
        path.lineTo(x, y);
}

juce::Rectangle<float> squareAround(double x, double y, float size)
{
    // A size 10 square around (50, 20) spans 45 to 55 across and 15 to 25 down.
    return { static_cast<float>(x) - size / 2.0f, static_cast<float>(y) - size / 2.0f, size, size };
}

ShapeHistory::Shape copyOf(const double* values)
{
    ShapeHistory::Shape shape {};
    // A null array gives an all-zero shape.
    if (values != nullptr)
        std::copy_n(values, shape.size(), shape.begin());
    return shape;
}
} // namespace

SplineOscillatorEditor::SplineOscillatorEditor(const juce::String& name, std::shared_ptr<EventAggregator> bus, double* shapeArray,
                                               ComponentRepaintTimer* timer)
    : Colorable(name, std::move(bus)), array(shapeArray), repaintTimer(timer), published(copyOf(shapeArray))
{
    setWantsKeyboardFocus(true);
    // Repaints are asked for in the mouse handlers themselves.
    setRepaintsOnMouseActivity(false);
}

SplineOscillatorEditor::~SplineOscillatorEditor()
{
    stopTimer();
    if (repaintTimer != nullptr)
        repaintTimer->remove(this);
}

template <typename Visit>
void SplineOscillatorEditor::forEachPoint(Visit&& visit) const
{
    // The walk stops at the point that reports isEndPoint, so no link beyond the end point is
    // followed.
    for (SplineOscillatorPoint* p = start.get(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
        visit(*p);
}

void SplineOscillatorEditor::setIndependentEnds(bool independent)
{
    independentEnds = independent;
    // Before init there is no chain. init applies independentEnds to the start point it creates.
    if (start != nullptr)
        start->setIndependentEnds(independent);
}

// ---------------------------------------------------------------------------------------------
// Building the chain

void SplineOscillatorEditor::init()
{
    // The chain holds pixels, so it needs a size. It runs once per chain; rebuildChain clears
    // start to make it run again.
    if (getWidth() == 0 || getHeight() == 0 || start != nullptr)
        return;

    // A shape out of range is not bent into range here: the user gets the default shape.
    const bool usable = array != nullptr && spline::isShapeArrayInRange(array)
                        && !std::all_of(array, array + spline::shapeSize, [](double value) { return value == 0.0; });
    // An array out of range, or whose first spline::shapeSize values are all zero, gets the
    // default chain.
    if (!usable)
        buildDefaultChain();
    else
    {
        // The stored values are kept to compare after the round trip through the chain.
        const ShapeHistory::Shape original = copyOf(array);
        start = SplineOscillatorPoint::createStart(array, getWidth(), getHeight(), this);
        start->setIndependentEnds(independentEnds);
        // A chain that cannot be rebuilt (it would end where it starts) is replaced as a whole.
        if (!start->updateValuesFromParams())
            buildDefaultChain();
        else
        {
            // Each point's modulation is pulled within its limits before the chain is written
            // back.
            forEachPoint([](SplineOscillatorPoint& p) { p.makeSureModulationWithinLimits(); });
            start->updateParamsValues();
            // A good shape reads back the same but for rounding (the chain holds pixels, and
            // a few values in single precision) and for the junction values, which depend on
            // the size of the editor that wrote them and which no renderer reads: it keeps its
            // stored values exactly, so opening an editor or loading a shape changes nothing
            // else than the shape.
            bool same = true;
            // Each slot gets a relative tolerance of 1e-6, or 1e-6 times the value above 1 in
            // size. For example, an original of 200 allows a difference of 0.0002. Junction slots
            // (index modulo slotsPerPoint equal to slot::junction) are skipped.
            for (size_t i = 0; i < original.size() && same; ++i)
                same = static_cast<int>(i) % spline::slotsPerPoint == spline::slot::junction
                       || std::abs(original[i] - array[i]) <= 1e-6 * std::max(1.0, std::abs(original[i]));
            // Otherwise the repaired values stay in the array, and publishIfChanged below sends
            // them.
            if (same)
                std::copy(original.begin(), original.end(), array);
        }
    }
    // paint draws nothing until this is set.
    initialised = true;
    publishIfChanged();
    repaint();
}

void SplineOscillatorEditor::buildDefaultChain()
{
    const double w = getWidth(), h = getHeight();
    start = SplineOscillatorPoint::createStart(array, w, h, this);
    start->setIndependentEnds(independentEnds);
    auto* middle = start->insertAfter(Type::Linear);
    auto* last = middle->insertAfter(Type::Cubic);
    start->setPoints(0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // With a 400 by 200 editor: start at (0, 0), middle at (200, 10), end at (400, 200) with
    // controls at (280, 20) and (320, 190).
    middle->setPoints(0.5 * w, 0.05 * h, 0.0, 0.0, 0.0, 0.0);
    // The end point takes the Start point's height: the ends are linked.
    last->setPoints(w, h, 0.7 * w, 0.1 * h, 0.8 * w, 0.95 * h);
    // The points are linked before updateParamsValues writes them into the array.
    start->ensureNextAndPreviousPoints();
    start->updateParamsValues();
}

void SplineOscillatorEditor::rebuildChain(const double* values)
{
    // When values is the array itself there is nothing to copy.
    if (array != nullptr && values != nullptr && values != array)
        std::copy_n(values, spline::shapeBlockSize, array);
    // The box holds points of the old chain, so it goes before the chain does.
    selection.reset();
    start.reset();
    initialised = false;
    init();
}

void SplineOscillatorEditor::resized()
{
    // The first size builds the chain. A later size change rebuilds it from the array, since the
    // chain's coordinates are pixels of the old size.
    if (start == nullptr)
        init();
    else if (start->getWidth() != getWidth() || start->getHeight() != getHeight())
        rebuildChain(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Flags and hit tests

void SplineOscillatorEditor::clearFlags(bool hover, bool selected, bool grabbed)
{
    forEachPoint([&](SplineOscillatorPoint& p) {
        auto& flags = p.editorFlags();
        // Each flag set is an array of three, one per handle, and {} clears all three.
        if (hover)
            flags.hover = {};
        if (selected)
            flags.selected = {};
        if (grabbed)
            flags.grabbed = {};
    });
}

SplineOscillatorPoint* SplineOscillatorEditor::updateStates(double x, double y)
{
    // Hover is cleared everywhere first, so only the hit point keeps a hover flag.
    clearFlags(true, false, false);
    for (SplineOscillatorPoint* p = start.get(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
    {
        auto& hover = p->editorFlags().hover;
        hover[Handle::point] = near(x, p->getX(), pointTolerance) && near(y, p->getY(), pointTolerance);
        for (int which : { Handle::control1, Handle::control2 })
            hover[static_cast<size_t>(which)] = p->hasHandle(which) && near(x, p->getHandleX(which), controlTolerance)
                                                && near(y, p->getHandleY(which), controlTolerance);
        // The first point hit in chain order wins, even if a later point's handle is nearer.
        if (anyOf(hover))
            return p;
    }
    return nullptr;
}

SplineOscillatorPoint* SplineOscillatorEditor::pointAt(int index) const
{
    // null when no point has the index, for example after a menu's point was deleted.
    SplineOscillatorPoint* found = nullptr;
    forEachPoint([&](SplineOscillatorPoint& p) {
        if (p.getIndex() == index)
            found = &p;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void SplineOscillatorEditor::mouseEnter(const juce::MouseEvent& e)
{
    mouseOver = true;
    updateStates(e.position.x, e.position.y);
    repaint();
}

void SplineOscillatorEditor::mouseExit(const juce::MouseEvent&)
{
    mouseOver = false;
    clearFlags(true, false, false);
    repaint();
}

void SplineOscillatorEditor::mouseMove(const juce::MouseEvent& e)
{
    mouseOver = true;
    updateStates(e.position.x, e.position.y);
    repaint();
}

bool SplineOscillatorEditor::grabModulationRange(const juce::MouseEvent& e)
{
    const double x = e.position.x, y = e.position.y;
    SplineOscillatorPoint* grabbed = nullptr;
    forEachPoint([&](SplineOscillatorPoint& p) {
        // Once a range is grabbed, the loop condition ends the loop for every later point too, so
        // one press grabs at most one range.
        for (int which = Handle::point; which <= Handle::control2 && grabbed == nullptr; ++which)
        {
            if (!p.hasHandle(which) || !p.editorFlags().selected[static_cast<size_t>(which)])
                continue;
            const auto& m = p.getModulation(which);
            const double hx = p.getHandleX(which), hy = p.getHandleY(which);
            // Horizontally the press must lie within amount times width on either side and
            // pointTolerance vertically. Amount 0.1 on a 400-pixel editor gives ±40 pixels. The
            // vertical case is the same with height.
            const bool hit = (m.kind == spline::modulateHorizontal && near(x, hx, m.amount * getWidth()) && near(y, hy, pointTolerance))
                             || (m.kind == spline::modulateVertical && near(x, hx, pointTolerance) && near(y, hy, m.amount * getHeight()));
            if (!hit)
                continue;
            grabbed = &p;
            // A right click only opens the menu: the menu takes the release that would let
            // go of the range, and a range left grabbed would ignore every later click.
            if (e.mods.isPopupMenu())
                showPointMenu(p, which);
            else
                p.editorFlags().grabbed[static_cast<size_t>(which)] = true;
        }
    });
    return grabbed != nullptr;
}

void SplineOscillatorEditor::mouseDown(const juce::MouseEvent& e)
{
    mouseOver = true;
    // Before the chain exists, a press does nothing.
    if (start == nullptr)
        return;
    if (isShowing())
        grabKeyboardFocus();
    // Every press opens a gesture; mouseUp's endGesture records it only if the array changed.
    beginGesture();
    const double x = e.position.x, y = e.position.y;
    const bool rightClick = e.mods.isPopupMenu();

    bool anyGrabbed = false;
    forEachPoint([&](SplineOscillatorPoint& p) { anyGrabbed = anyGrabbed || anyOf(p.editorFlags().grabbed); });
    // While any range is still grabbed, a press does nothing more.
    if (anyGrabbed)
        return;
    if (grabModulationRange(e))
    {
        repaint();
        return;
    }

    // The selection box is only touched on the message thread (mouse, keys, paint), so it
    // needs no lock of its own.
    if (selection != nullptr && selection->contains(x, y))
    {
        if (!rightClick)
        {
            // The box moves; handles hovered before the press stay where they are.
            clearFlags(true, false, false);
            selection->drag(x, y);
        }
        repaint();
        return;
    }

    // A hit on a point or handle drops any box and selects that handle alone. When several are
    // hovered, the point wins over control 1, and control 1 over control 2.
    if (SplineOscillatorPoint* hit = updateStates(x, y))
    {
        selection.reset();
        clearFlags(false, true, true);
        const auto& hover = hit->editorFlags().hover;
        const int handle = hover[Handle::point] ? Handle::point : hover[Handle::control1] ? Handle::control1 : Handle::control2;
        hit->editorFlags().selected[static_cast<size_t>(handle)] = true;
        if (rightClick)
            showPointMenu(*hit, handle);
        else
            repaint();
        return;
    }

    // A press on empty ground clears every selection and grab.
    clearFlags(false, true, true);
    // A right click opens the menu and leaves any box as it is: the menu takes the release
    // that would otherwise end a rubber band.
    if (rightClick)
    {
        showBackgroundMenu();
        repaint();
        return;
    }
    // A left press on a corner zone of the present box starts scaling it. Anywhere else it starts
    // a new rubber band at the press, replacing the old box.
    const int corner = selection != nullptr ? selection->cornerAt(x, y) : -1;
    if (corner >= 0)
        selection->startScaling(corner);
    else
        selection = std::make_unique<SquareMarking>(*start, x, y);
    repaint();
}

void SplineOscillatorEditor::dragHandles(SplineOscillatorPoint& p, double x, double y)
{
    const auto& hover = p.editorFlags().hover;
    if (hover[Handle::point])
    {
        // The point's height always follows the mouse.
        p.setY(y, Handle::point);
        // A jump sits at its predecessor's place: moving it sideways moves the predecessor.
        SplineOscillatorPoint* moved = p.getType() == Type::Discontinuity ? p.getPrevious() : &p;
        if (moved != nullptr)
            moved->setX(x, Handle::point);
    }
    for (int which : { Handle::control1, Handle::control2 })
    {
        if (!hover[static_cast<size_t>(which)])
            continue;
        p.setX(x, which);
        // A control's height follows only while the mouse is between 0 and the editor's height;
        // outside it keeps its last value.
        if (y >= 0.0 && y <= getHeight())
            p.setY(y, which);
    }
}

void SplineOscillatorEditor::dragModulationRange(SplineOscillatorPoint& p, int which, double x, double y)
{
    const auto& m = p.getModulation(which);
    const double hx = p.getHandleX(which), hy = p.getHandleY(which);
    if (m.kind == spline::modulateHorizontal)
    {
        // amount is the full range width as a share of the editor width. A mouse 30 pixels from
        // the handle on a 400-pixel editor gives 2 × 30 / 400 = 0.15. The amount is taken only if
        // the whole range fits inside the limits.
        const double amount = 2.0 * std::abs(x - hx) / getWidth();
        double low = 0.0, high = 0.0;
        p.getHorizontalModulationLimits(which, low, high);
        if (hx - amount * getWidth() / 2.0 >= low && hx + amount * getWidth() / 2.0 <= high)
            p.setModulationAmount(which, static_cast<float>(amount));
    }
    else if (m.kind == spline::modulateVertical)
    {
        // Vertical ranges never go below minimumVerticalRange and must fit between 0 and the
        // editor's height.
        const double amount = std::max(static_cast<double>(minimumVerticalRange), 2.0 * std::abs(y - hy) / getHeight());
        if (hy - amount * getHeight() / 2.0 >= 0.0 && hy + amount * getHeight() / 2.0 <= getHeight())
            p.setModulationAmount(which, static_cast<float>(amount));
    }
}

void SplineOscillatorEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (start == nullptr)
        return;
    const double x = e.position.x, y = e.position.y;
    if (selection != nullptr && selection->isDragging())
    {
        // The box moves what it holds, and nothing else.
        selection->drag(x, y);
        publishIfChanged();
        startSettleTimer();
        repaint();
        return;
    }

    bool dragged = false;
    // Only the first point with a hovered or grabbed handle moves. On that point, hovered handles
    // win over grabbed ranges.
    for (SplineOscillatorPoint* p = start.get(); p != nullptr && !dragged; p = p->isEndPoint() ? nullptr : p->getNext())
    {
        const auto& flags = p->editorFlags();
        if (anyOf(flags.hover))
        {
            // Moving handles releases every grabbed range.
            clearFlags(false, false, true);
            dragHandles(*p, x, y);
            dragged = true;
        }
        else if (anyOf(flags.grabbed))
        {
            for (int which = Handle::point; which <= Handle::control2; ++which)
                if (flags.grabbed[static_cast<size_t>(which)])
                    dragModulationRange(*p, which, x, y);
            dragged = true;
        }
    }
    // The chain is checked after every drag step, box drags included.
    start->sanityCheckAndFixPoints();

    if (!dragged && selection != nullptr)
    {
        if (selection->isCreating())
            selection->rubberBandTo(x, y);
        else if (selection->isScaling())
            selection->stretchTo(x, y);
    }
    // A drag that only draws a box leaves the shape's values as they are.
    if (dragged)
        writeArray();
    publishIfChanged();
    // Each step restarts or marks the settle timer, so the array is also republished shortly after
    // the drag stops.
    startSettleTimer();
    repaint();
}

void SplineOscillatorEditor::mouseUp(const juce::MouseEvent& e)
{
    if (start != nullptr)
    {
        // Hover is recomputed at the release point, and all grabs are let go.
        updateStates(e.position.x, e.position.y);
        clearFlags(false, false, true);
    }
    mouseOver = true;
    // A box whose release returns false is dropped.
    if (selection != nullptr && !selection->release())
        selection.reset();
    repaint();
    // The whole press-drag-release becomes one undo step if the array changed.
    endGesture();
}

void SplineOscillatorEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (start == nullptr)
        return;
    beginGesture();
    // Clamped to the editor: a double-click at x = -5 acts at 0.
    const double x = juce::jlimit(0.0, static_cast<double>(getWidth()), static_cast<double>(e.position.x));
    const double y = juce::jlimit(0.0, static_cast<double>(getHeight()), static_cast<double>(e.position.y));
    // A box being dragged is dropped when the double-click falls outside it.
    if (selection != nullptr && selection->isDragging() && !selection->contains(x, y))
        selection.reset();

    SplineOscillatorPoint* hit = nullptr;
    int handle = Handle::point;
    for (SplineOscillatorPoint* p = start.get(); p != nullptr && hit == nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
    {
        const bool onPoint = near(x, p->getX(), pointTolerance) && near(y, p->getY(), pointTolerance);
        const bool onControl1 = p->hasHandle(Handle::control1) && near(x, p->getControl1X(), controlTolerance)
                                && near(y, p->getControl1Y(), controlTolerance);
        const bool onControl2 = p->hasHandle(Handle::control2) && near(x, p->getControl2X(), controlTolerance)
                                && near(y, p->getControl2Y(), controlTolerance);
        if (onPoint || onControl1 || onControl2)
        {
            hit = p;
            // Here control 1 wins over the point, and the point over control 2.
            handle = onControl1 ? Handle::control1 : onPoint ? Handle::point : Handle::control2;
        }
    }
    // Selections are cleared, because the handle or point may be deleted.
    clearFlags(false, true, false);
    if (hit != nullptr)
    {
        // The hit point's hover is cleared before it may go away.
        hit->editorFlags().hover = {};
        deleteHandleAt(*hit, handle, x, y);
    }
    else
        addDetailAt(x, y);
    publishIfChanged();
    startSettleTimer();
    repaint();
    endGesture();
}

void SplineOscillatorEditor::deleteHandleAt(SplineOscillatorPoint& p, int handle, double x, double y)
{
    // Points may go away: a box must not keep them.
    selection.reset();
    // A start point has no previous point.
    SplineOscillatorPoint* previous = p.getPrevious();
    if (handle == Handle::point || previous == nullptr)
    {
        // Deleting the point itself, or any handle of the start point, is left to deletePoint.
        p.deletePoint(handle);
        return;
    }
    if (handle == Handle::control1)
    {
        // The control point becomes a corner of its own.
        p.deletePoint(Handle::control1);
        // The new linear point goes after previous, so it sits before p at the double-click
        // position.
        if (auto* corner = AddSplinePointAfterPoint(previous, Type::Linear))
        {
            corner->setX(x, Handle::point);
            corner->setY(y, Handle::point);
        }
    }
    else if (p.getType() == Type::Cubic)
    {
        // Control 2 becomes a point, and the curve before it keeps control 1: the two halves
        // of the old curve, placed where its handles were.
        const double c1x = p.getControl1X(), c1y = p.getControl1Y(), c2x = p.getControl2X(), c2y = p.getControl2Y();
        p.setType(Type::Linear);
        if (auto* corner = AddSplinePointAfterPoint(previous, Type::Quadratic))
        {
            corner->placeHandle(Handle::point, c2x, c2y);
            corner->placeHandle(Handle::control1, c1x, c1y);
        }
    }
    start->sanityCheckAndFixPoints();
    writeArray();
}

void SplineOscillatorEditor::addDetailAt(double x, double y)
{
    bool changed = false;
    // New detail only on a chain that passes the check and has room: at most numPoints - 1 points
    // leaves space for one more.
    if (start->sanityCheckAndFixPoints() && start->countPoints() <= spline::numPoints - 1)
    {
        SplineOscillatorPoint* p = nullptr;
        // p is the first point at or to the right of x, so x lies on the segment that ends at p.
        for (SplineOscillatorPoint* q = start.get(); q != nullptr && p == nullptr; q = q->isEndPoint() ? nullptr : q->getNext())
            if (q->getX() >= x)
                p = q;
        if (p != nullptr && p->sanityCheckAndFixPoints())
        {
            const double c1x = p->getControl1X(), c1y = p->getControl1Y(), c2x = p->getControl2X(), c2y = p->getControl2Y();
            // A new point before p, placed at the mouse as it is (no grid).
            const auto insertBefore = [&](Type type) {
                auto* inserted = p->getPrevious() != nullptr ? AddSplinePointAfterPoint(p->getPrevious(), type) : nullptr;
                if (inserted != nullptr)
                    inserted->placeHandle(Handle::point, x, y);
                return inserted;
            };
            // On a cubic segment, x against the control points' x decides. Right of control 2 adds
            // a cubic ending at the mouse and leaves p linear. Between the controls it adds a
            // quadratic over control 1, and p becomes quadratic over control 2. Left of control 1
            // it adds a linear point. Exactly at control 1's x it adds nothing.
            if (p->getType() == Type::Cubic)
            {
                if (x > c2x)
                {
                    if (auto* inserted = insertBefore(Type::Cubic))
                    {
                        inserted->placeHandle(Handle::control1, c1x, c1y);
                        inserted->placeHandle(Handle::control2, c2x, c2y);
                        p->setType(Type::Linear);
                        changed = true;
                    }
                }
                else if (x > c1x)
                {
                    if (auto* inserted = insertBefore(Type::Quadratic))
                    {
                        inserted->placeHandle(Handle::control1, c1x, c1y);
                        p->placeHandle(Handle::control1, c2x, c2y);
                        p->setType(Type::Quadratic);
                        changed = true;
                    }
                }
                else if (x < c1x)
                    changed = insertBefore(Type::Linear) != nullptr;
            }
            else if (p->getType() == Type::Quadratic)
            {
                // A quadratic becomes cubic. The mouse becomes control 2 when right of control 1,
                // otherwise control 1, with the old control moved to control 2.
                p->setType(Type::Cubic);
                if (x > c1x)
                {
                    // Control 2 starts on control 1, then goes to the mouse as far as the
                    // rules let it.
                    p->placeHandle(Handle::control2, c1x, c1y);
                    p->setX(x, Handle::control2);
                    p->setY(y, Handle::control2);
                }
                else
                {
                    p->placeHandle(Handle::control2, c1x, c1y);
                    p->placeHandle(Handle::control1, x, y);
                }
                changed = true;
            }
            else if (p->getType() == Type::Linear)
            {
                // A linear segment becomes quadratic with its control at the mouse.
                p->setType(Type::Quadratic);
                p->placeHandle(Handle::control1, x, y);
                changed = true;
            }
        }
    }
    // The chain is checked whether or not anything was added.
    start->sanityCheckAndFixPoints();
    if (changed)
    {
        selection.reset();
        writeArray();
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

void SplineOscillatorEditor::deleteSelection()
{
    // Only a resting box can be deleted; one being dragged or scaled stays.
    if (selection == nullptr || selection->isDragging() || selection->isScaling())
        return;
    // The contents are copied out before the box is reset.
    const auto entries = selection->getContained();
    selection.reset();
    for (const auto& entry : entries)
    {
        // Control handles go before any point, so no point is deleted while its handles are still
        // listed.
        if (entry.control2)
            entry.point->deletePoint(Handle::control2);
        if (entry.control1)
            entry.point->deletePoint(Handle::control1);
    }
    // Each deletion removes at most the point it is asked about, so the others stay valid.
    for (const auto& entry : entries)
        if (entry.main)
            entry.point->deletePoint(Handle::point);
}

bool SplineOscillatorEditor::keyPressed(const juce::KeyPress& key)
{
    // Delete and Backspace remove the box's contents as one undoable gesture.
    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        beginGesture();
        deleteSelection();
        publishIfChanged();
        endGesture();
        repaint();
        return true;
    }
    if (key.getModifiers().isCommandDown())
    {
        // Lowered so that Command+Shift+Z matches 'z'. Command+Z undoes; Command+Shift+Z or
        // Command+Y redoes.
        const auto code = juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
        if (code == 'z')
        {
            if (key.getModifiers().isShiftDown())
                redo();
            else
                undo();
            return true;
        }
        if (code == 'y')
        {
            redo();
            return true;
        }
    }
    // Other keys are passed on.
    return false;
}

// ---------------------------------------------------------------------------------------------
// The array, the owner and the history

void SplineOscillatorEditor::writeArray()
{
    // The chain's pixels are converted into the array. Without a chain the array stays as it is.
    if (start != nullptr)
        start->updateParamsValues();
}

void SplineOscillatorEditor::publishIfChanged()
{
    // The whole block is compared with the last copy sent, so calling this after every step costs
    // only a comparison when nothing changed.
    if (array == nullptr || std::equal(published.begin(), published.end(), array))
        return;
    published = copyOf(array);
    if (callbacks.change)
        callbacks.change(array);
}

void SplineOscillatorEditor::beginGesture()
{
    // A nested begin keeps the first snapshot, so the gesture spans the whole action.
    if (gestureOpen || array == nullptr)
        return;
    gestureStart = copyOf(array);
    gestureOpen = true;
}

void SplineOscillatorEditor::endGesture()
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    // A gesture that left the array unchanged adds no undo step.
    if (!std::equal(gestureStart.begin(), gestureStart.end(), array))
        history.recordEdit(gestureStart);
}

void SplineOscillatorEditor::startSettleTimer()
{
    // While the timer runs, another drag step only marks settlePending. The callback then starts
    // it again with settleAgainMs, so republishing happens at most once per period during a drag.
    if (isTimerRunning())
        settlePending = true;
    else
        startTimer(settleFirstMs);
}

void SplineOscillatorEditor::timerCallback()
{
    stopTimer();
    // A hidden editor neither writes nor publishes on a tick.
    if (isVisible())
    {
        writeArray();
        publishIfChanged();
    }
    if (settlePending)
    {
        settlePending = false;
        startTimer(settleAgainMs);
    }
}

void SplineOscillatorEditor::restore(const ShapeHistory::Shape& shape)
{
    // The restored values are the shape; the chain is rebuilt from them, never the other way.
    stopTimer();
    // A pending settle tick would rewrite the array from the chain; stopping it keeps the restored
    // values exact.
    settlePending = false;
    rebuildChain(shape.data());
    publishIfChanged();
    repaint();
}

bool SplineOscillatorEditor::undo()
{
    // An open gesture is closed first, so a change in progress becomes its own step before the
    // undo.
    endGesture();
    if (array == nullptr)
        return false;
    // The current array goes to the redo stack in exchange for the previous shape.
    const auto previous = history.undo(copyOf(array));
    if (previous)
        restore(*previous);
    return previous.has_value();
}

bool SplineOscillatorEditor::redo()
{
    endGesture();
    if (array == nullptr)
        return false;
    const auto next = history.redo(copyOf(array));
    if (next)
        restore(*next);
    return next.has_value();
}

void SplineOscillatorEditor::loadValues(const double* values)
{
    // The load is one gesture, so undo brings back the shape from before it.
    beginGesture();
    stopTimer();
    settlePending = false;
    rebuildChain(values);
    publishIfChanged();
    endGesture();
}

void SplineOscillatorEditor::reloadValues(const double* values)
{
    // A reload drops the open gesture and the whole history, so undo cannot return to the shape
    // before the patch.
    gestureOpen = false;
    history.clear();
    stopTimer();
    settlePending = false;
    // The engine holds these values already; only a repair made while rebuilding goes back.
    published = copyOf(values);
    rebuildChain(values);
    publishIfChanged();
}

// ---------------------------------------------------------------------------------------------
// Menus

juce::PopupMenu SplineOscillatorEditor::buildBackgroundMenu()
{
    // The list is kept so the menu callback can map a chosen id back to a path after the menu
    // closes.
    const bool quickLoading = callbacks.quickLoadPaths && callbacks.quickLoad;
    quickLoadList = quickLoading ? callbacks.quickLoadPaths() : juce::StringArray();
    juce::PopupMenu menu;
    // Undo and Redo are greyed out when there is no step.
    menu.addItem(undoItem, "Undo", history.undoSteps() > 0);
    menu.addItem(redoItem, "Redo", history.redoSteps() > 0);
    menu.addSeparator();
    if (callbacks.saveShape)
        menu.addItem(saveShapeItem, "Save shape");
    if (callbacks.loadShape)
        menu.addItem(loadShapeItem, "Load shape");
    if (quickLoading && !quickLoadList.isEmpty())
    {
        juce::PopupMenu files;
        for (int i = 0; i < quickLoadList.size(); ++i)
            files.addItem(firstQuickLoadItem + i, shapefiles::displayName(quickLoadList[i]));
        menu.addSubMenu("Quick load", files);
    }
    // The item is ticked while the grid is locked.
    menu.addItem(gridLockItem, "Grid lock", true, g_splineEditorGridLocked.load());
    return menu;
}

juce::PopupMenu SplineOscillatorEditor::buildPointMenu(const SplineOscillatorPoint& point, int handle) const
{
    juce::PopupMenu menu;
    const bool isStart = point.getPrevious() == nullptr;
    const bool isEnd = point.isEndPoint();
    // Start and end points cannot be deleted, though their control handles can.
    if (handle != Handle::point || (!isStart && !isEnd))
        menu.addItem(deleteItem, "Delete");
    // The add items need a point that is not the end and a chain with room for one more.
    if (!isEnd && point.countPoints() < spline::numPoints)
    {
        menu.addSeparator();
        menu.addItem(addLinearAfter, "Add Linear after");
        menu.addItem(addQuadraticAfter, "Add Quadratic after");
        menu.addItem(addCubicAfter, "Add Cubic after");
        const SplineOscillatorPoint* next = point.getNext();
        // No discontinuity after a discontinuity, after the last point, or at the start when the
        // next point is already one.
        if (point.getType() != Type::Discontinuity && next != nullptr && !(isStart && next->getType() == Type::Discontinuity))
            menu.addItem(addDiscontinuityAfter, "Add Discontinuity after");
    }
    return menu;
}

void SplineOscillatorEditor::showBackgroundMenu()
{
    showMenuAsync(*this, buildBackgroundMenu(), &SplineOscillatorEditor::pointPopupMenuCallback);
}

void SplineOscillatorEditor::showPointMenu(SplineOscillatorPoint& point, int handle)
{
    // The menu answers later, so the point is remembered by index and found again with pointAt,
    // which returns null if it is gone.
    menuPointIndex = point.getIndex();
    menuHandle = handle;
    showMenuAsync(*this, buildPointMenu(point, handle), &SplineOscillatorEditor::pointPopupMenuCallback);
}

void SplineOscillatorEditor::pointPopupMenuCallback(int id)
{
    // Id 0 means the menu was dismissed.
    if (id == 0 || start == nullptr)
        return;
    beginGesture();
    bool edited = false;
    const auto addAfter = [&](Type type) {
        if (auto* p = pointAt(menuPointIndex))
        {
            selection.reset();
            edited = AddSplinePointAfterPoint(p, type) != nullptr;
        }
    };
    switch (id)
    {
        case deleteItem:
            if (auto* p = pointAt(menuPointIndex))
            {
                selection.reset();
                p->deletePoint(menuHandle);
                edited = true;
            }
            break;
        case addLinearAfter: addAfter(Type::Linear); break;
        case addQuadraticAfter: addAfter(Type::Quadratic); break;
        case addCubicAfter: addAfter(Type::Cubic); break;
        case addDiscontinuityAfter: addAfter(Type::Discontinuity); break;
        case saveShapeItem:
            if (callbacks.saveShape)
                callbacks.saveShape();
            break;
        case loadShapeItem:
            if (callbacks.loadShape)
                callbacks.loadShape();
            break;
        case gridLockItem:
        {
            const bool locked = !g_splineEditorGridLocked.load();
            g_splineEditorGridLocked = locked;
            if (callbacks.gridLockChanged)
                callbacks.gridLockChanged(locked);
            break;
        }
        case undoItem: undo(); break;
        case redoItem: redo(); break;
        default:
        {
            // Quick load items start at firstQuickLoadItem, so firstQuickLoadItem + 2 loads
            // quickLoadList[2].
            const int index = id - firstQuickLoadItem;
            if (index >= 0 && index < quickLoadList.size() && callbacks.quickLoad)
                callbacks.quickLoad(quickLoadList[index]);
            break;
        }
    }
    // Edits are written from the chain; the other items leave the values as they are, so
    // that a restored or loaded shape keeps its values to the last digit.
    if (edited)
        writeArray();
    // Publishing also runs for items that are not edits. It sends only if the array differs from
    // the last copy.
    publishIfChanged();
    endGesture();
    repaint();
}

// ---------------------------------------------------------------------------------------------
// Dropped shapes

bool SplineOscillatorEditor::isInterestedInDragSource(const SourceDetails& details)
{
    // A draggable source carries a shape file path or a built-in shape name as its component name.
    const auto* source = details.sourceComponent.get();
    if (source == nullptr)
        return false;
    const auto name = source->getName();
    return name.contains(shapefiles::extension) || hasInitShape(name);
}

void SplineOscillatorEditor::itemDragEnter(const SourceDetails&)
{
    dragOver = true;
    // The repaint timer drives the blink while something is over the editor.
    if (repaintTimer != nullptr)
        repaintTimer->add(this);
    repaint();
}

void SplineOscillatorEditor::itemDragExit(const SourceDetails&)
{
    dragOver = false;
    // An LFO's editor stays with the timer for its position marker.
    if (repaintTimer != nullptr && !playPosition)
        repaintTimer->remove(this);
    if (getEventBus() != nullptr)
        getEventBus()->sendEvent(LookChanged, 1);
    repaint();
}

void SplineOscillatorEditor::itemDropped(const SourceDetails& details)
{
    // A drop first ends the drag-over state.
    itemDragExit(details);
    const auto* source = details.sourceComponent.get();
    if (source == nullptr || !callbacks.quickLoad)
        return;
    const auto name = source->getName();
    // Only an existing absolute file or a built-in shape name is passed to quickLoad.
    const bool file = juce::File::isAbsolutePath(name) && juce::File(name).existsAsFile();
    if (hasInitShape(name) || file)
        callbacks.quickLoad(name);
}

// ---------------------------------------------------------------------------------------------
// The LFO's position

void SplineOscillatorEditor::setPlayPositionSource(std::function<float()> source)
{
    playPosition = std::move(source);
    // With a source, the repaint timer polls it. Without one, the editor leaves the timer unless a
    // drag is over it.
    if (repaintTimer == nullptr)
        return;
    if (playPosition)
        repaintTimer->add(this);
    else if (!dragOver)
        repaintTimer->remove(this);
}

void SplineOscillatorEditor::safeRepaintIfNeedRepaint()
{
    if (playPosition)
    {
        // A negative position means no marker; paintPlayPosition draws nothing then.
        const float position = playPosition();
        const float w = static_cast<float>(getWidth());
        // Only a move of half a pixel or more, or a start or stop, is drawn.
        if ((position < 0.0f) != (shownPosition < 0.0f) || std::abs(position - shownPosition) * w >= 0.5f)
        {
            // On a 400-pixel editor, a move from 0.25 to 0.2512 is 0.48 pixels and is skipped. A
            // drawn move repaints 6-pixel strips around the old and the new x.
            for (float shown : { shownPosition, position })
                if (shown >= 0.0f)
                    repaint(juce::roundToInt(shown * w) - 3, 0, 6, getHeight());
            shownPosition = position;
        }
    }
    // While dragged over, the whole editor repaints on every tick for the blink.
    if (dragOver)
        repaint();
    Colorable::safeRepaintIfNeedRepaint();
}

// ---------------------------------------------------------------------------------------------
// Painting

void SplineOscillatorEditor::paint(juce::Graphics& g)
{
    // Nothing is drawn before init has built a chain.
    if (!initialised || start == nullptr)
        return;
    const ColorSet& colours = getColors();
    const auto bounds = getLocalBounds().toFloat();

    // The drawing area, and the grid while it holds the points.
    g.setColour(colours.get(ColorSet::track).withAlpha(0.55f));
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(colours.get(ColorSet::text).withAlpha(0.12f));
    g.drawHorizontalLine(getHeight() / 2, 0.0f, bounds.getWidth());
    // The locked grid has 32 columns and 16 rows. On a 400 by 200 editor, lines fall every 12.5
    // pixels across and every 12.5 down, rounded to whole pixels.
    if (g_splineEditorGridLocked.load())
    {
        g.setColour(colours.get(ColorSet::text).withAlpha(0.07f));
        for (int i = 1; i < 32; ++i)
            g.drawVerticalLine(juce::roundToInt(bounds.getWidth() * static_cast<float>(i) / 32.0f), 0.0f, bounds.getHeight());
        for (int i = 1; i < 16; ++i)
            g.drawHorizontalLine(juce::roundToInt(bounds.getHeight() * static_cast<float>(i) / 16.0f), 0.0f, bounds.getWidth());
    }

    if (mouseOver)
        g.fillAll(juce::Colour(mouseOverFill));
    if (dragOver)
    {
        g.fillAll(juce::Colour(blinkPhase ? mouseOverFill : dragOverDark));
        g.setColour(colours.get(ColorSet::accent));
        g.drawRect(juce::Rectangle<float>(2.0f, 2.0f, bounds.getWidth() - 2.0f, bounds.getHeight() - 2.0f), 4.0f);
        const auto now = juce::Time::getMillisecondCounter();
        // The blink flips only when paint runs, after more than blinkIntervalMs since the last
        // flip.
        if (now - lastBlinkMs > blinkIntervalMs)
        {
            blinkPhase = !blinkPhase;
            lastBlinkMs = now;
        }
    }
    // Ranges and the position marker are drawn first, so the curve and handles lie on top.
    paintModulationRanges(g, colours);
    paintPlayPosition(g, colours);
    paintCurve(g, colours);
    paintHoveredSegments(g, colours);
    paintSelectionBox(g, colours);
}

void SplineOscillatorEditor::paintModulationRanges(juce::Graphics& g, const ColorSet& colours) const
{
    forEachPoint([&](const SplineOscillatorPoint& p) {
        for (int which = Handle::point; which <= Handle::control2; ++which)
        {
            const auto& m = p.getModulation(which);
            // Only handles with a horizontal or vertical modulation get a bar.
            if (!p.hasHandle(which) || (m.kind != spline::modulateHorizontal && m.kind != spline::modulateVertical))
                continue;
            const auto hx = static_cast<float>(p.getHandleX(which)), hy = static_cast<float>(p.getHandleY(which));
            const bool horizontal = m.kind == spline::modulateHorizontal;
            // The bar is amount times width (or height) long, centred on the handle and 10 pixels
            // thick.
            const float length = m.amount * static_cast<float>(horizontal ? getWidth() : getHeight());
            const auto range = horizontal ? juce::Rectangle<float>(hx - length / 2.0f, hy - 5.0f, length, 10.0f)
                                          : juce::Rectangle<float>(hx - 5.0f, hy - length / 2.0f, 10.0f, length);
            const bool selected = p.editorFlags().selected[static_cast<size_t>(which)];
            g.setColour(colours.get(selected ? ColorSet::accent : ColorSet::knobBody));
            g.fillRoundedRectangle(range, 3.0f);
            g.setColour(colours.get(selected ? ColorSet::pointer : ColorSet::boxHighlight));
            g.drawRoundedRectangle(range, 3.0f, 1.0f);
        }
    });
}

void SplineOscillatorEditor::paintCurve(juce::Graphics& g, const ColorSet& colours) const
{
    const auto handleFill = [&](bool hovered) { return hovered ? juce::Colour(hoveredHandleFill) : colours.get(ColorSet::accent); };
    juce::Path curve;
    forEachPoint([&](const SplineOscillatorPoint& p) {
        const auto& hover = p.editorFlags().hover;
        const SplineOscillatorPoint* previous = p.getPrevious();
        // The start point opens the path; every later point adds the segment that ends at it.
        if (previous == nullptr)
            curve.startNewSubPath(static_cast<float>(p.getX()), static_cast<float>(p.getY()));
        else
        {
            addSegment(curve, p);
            if (isCurve(p.getType()))
            {
                // The control lines: from the segment's start to control 1, and from the last
                // control point to the point.
                const bool cubic = p.getType() == Type::Cubic;
                g.setColour(juce::Colour(controlLineColour));
                g.drawLine(static_cast<float>(previous->getX()), static_cast<float>(previous->getY()), static_cast<float>(p.getControl1X()),
                           static_cast<float>(p.getControl1Y()), 0.5f);
                g.drawLine(static_cast<float>(cubic ? p.getControl2X() : p.getControl1X()),
                           static_cast<float>(cubic ? p.getControl2Y() : p.getControl1Y()), static_cast<float>(p.getX()),
                           static_cast<float>(p.getY()), 0.5f);
                for (int which : { Handle::control1, Handle::control2 })
                {
                    if (!p.hasHandle(which))
                        continue;
                    g.setColour(handleFill(hover[static_cast<size_t>(which)]));
                    g.fillRect(squareAround(p.getHandleX(which), p.getHandleY(which), 8.0f));
                    g.setColour(juce::Colours::black);
                    g.drawRect(squareAround(p.getHandleX(which), p.getHandleY(which), 8.5f), 0.5f);
                }
            }
        }
        // Point squares are drawn after their control squares.
        g.setColour(handleFill(hover[Handle::point]));
        g.fillRect(squareAround(p.getX(), p.getY(), 10.0f));
        g.setColour(juce::Colours::black);
        g.drawRect(squareAround(p.getX(), p.getY(), 11.0f), 1.0f);
    });
    g.setColour(colours.get(ColorSet::pointer));
    // The curve is stroked once after all squares, over them.
    g.strokePath(curve, juce::PathStrokeType(2.0f));
}

void SplineOscillatorEditor::paintHoveredSegments(juce::Graphics& g, const ColorSet& colours) const
{
    // While a box exists, hovered segments are not highlighted.
    if (selection != nullptr)
        return;
    forEachPoint([&](const SplineOscillatorPoint& p) {
        if (!p.editorFlags().hover[Handle::point])
            return;
        const SplineOscillatorPoint* after = p.isEndPoint() ? nullptr : p.getNext();
        // The two segments that meet at the hovered point are highlighted: the one ending at it
        // and the one ending at its successor.
        for (const SplineOscillatorPoint* segmentEnd : { &p, after })
        {
            if (segmentEnd == nullptr || segmentEnd->getPrevious() == nullptr)
                continue;
            juce::Path segment;
            segment.startNewSubPath(static_cast<float>(segmentEnd->getPrevious()->getX()), static_cast<float>(segmentEnd->getPrevious()->getY()));
            addSegment(segment, *segmentEnd);
            g.setColour(colours.get(ColorSet::accent));
            g.strokePath(segment, juce::PathStrokeType(5.0f));
            g.setColour(colours.get(ColorSet::pointer));
            g.strokePath(segment, juce::PathStrokeType(3.0f));
        }
    });
}

void SplineOscillatorEditor::paintSelectionBox(juce::Graphics& g, const ColorSet& colours) const
{
    if (selection == nullptr)
        return;
    const auto box = selection->getBox().toFloat();
    g.setColour(colours.get(ColorSet::pointer).withAlpha(static_cast<juce::uint8>(0x40)));
    g.fillRect(box);
    g.setColour(colours.get(ColorSet::accent).withAlpha(static_cast<juce::uint8>(0x80)));
    g.drawRect(box, 1.0f);
    // Three rings of different size and strength mark each handle inside the box.
    const std::pair<float, juce::uint8> rings[] = { { 7.0f, 0x60 }, { 9.0f, 0x80 }, { 11.0f, 0x40 } };
    for (const auto& handle : selection->getContainedSubPoints())
        for (const auto& [radius, alpha] : rings)
        {
            g.setColour(colours.get(ColorSet::accent).withAlpha(alpha));
            g.drawEllipse(static_cast<float>(handle.x) - radius, static_cast<float>(handle.y) - radius, 2.0f * radius, 2.0f * radius, 1.0f);
        }
    // A box still being drawn shows no corners or limits.
    if (selection->isCreating())
        return;
    for (int corner = SquareMarking::topLeft; corner <= SquareMarking::bottomRight; ++corner)
    {
        const auto zone = selection->cornerZoneRect(corner).toFloat();
        g.setColour(colours.get(ColorSet::knobBody).withAlpha(static_cast<juce::uint8>(0xC4)));
        g.fillRect(zone);
        g.setColour(colours.get(ColorSet::accent));
        g.drawRect(zone, 1.0f);
    }
    // The dashed rectangle shows the limits reported by the selection.
    const auto limits = selection->getLimits().toFloat();
    const float dashes[] = { 4.0f, 3.0f };
    g.setColour(colours.get(ColorSet::text));
    const juce::Line<float> edges[] = {
        { limits.getTopLeft(), limits.getTopRight() },
        { limits.getTopRight(), limits.getBottomRight() },
        { limits.getBottomRight(), limits.getBottomLeft() },
        { limits.getBottomLeft(), limits.getTopLeft() },
    };
    for (const auto& edge : edges)
        g.drawDashedLine(edge, dashes, 2, 1.0f);
}

void SplineOscillatorEditor::paintPlayPosition(juce::Graphics& g, const ColorSet& colours) const
{
    // A negative position draws no marker.
    if (shownPosition < 0.0f)
        return;
    const float x = shownPosition * static_cast<float>(getWidth());
    g.setColour(colours.get(ColorSet::accent).withAlpha(0.7f));
    g.drawLine(x, 0.0f, x, static_cast<float>(getHeight()), 1.5f);
}
