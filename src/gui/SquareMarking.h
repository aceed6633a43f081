#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class SplineOscillatorPoint;

// The spline editor's selection box, in editor pixels. It is drawn as a rubber band, then
// snaps to the handles it caught (widened to their whole column), and can be dragged or
// stretched by its corners within the gap between its neighbouring handles. Moving it moves
// the handles it holds; a move the chain cannot take is refused as a whole.
class SquareMarking
{
public:
    using Box = juce::Rectangle<double>;

    // The corner zones are squares of this size just outside each corner; a stretched box
    // keeps at least this width and height.
    static constexpr double cornerZone = 15.0;
    static constexpr double minimumSize = 15.0;

    enum Corner
    {
        topLeft = 0,
        topRight = 1,
        bottomLeft = 2,
        bottomRight = 3,
    };

    // The handles of one point inside the box.
    struct Entry
    {
        SplineOscillatorPoint* point = nullptr;
        bool main = false;
        bool control1 = false;
        bool control2 = false;
    };

    // A rubber band starting at (x, y) over the chain that start begins.
    SquareMarking(SplineOscillatorPoint& start, double x, double y);

    const Box& getBox() const { return box; }
    const Box& getLimits() const { return limits; }
    const std::vector<Entry>& getContained() const { return contained; }
    int numContainedHandles() const;
    bool containsStartHandle() const;
    bool containsEndHandle() const;

    bool isCreating() const { return creating; }
    bool isScaling() const { return scaling; }
    bool isDragging() const { return dragging; }

    // Inside the box, edges included.
    bool contains(double x, double y) const;
    // The corner whose zone holds (x, y), or -1.
    int cornerAt(double x, double y) const;
    Box cornerZoneRect(int corner) const;
    void startScaling(int corner);

    // The rubber band follows the mouse and catches the handles inside it.
    void rubberBandTo(double x, double y);
    // First call: remembers where the box was taken. Later calls move it there, within the
    // limits; a box holding the Start or the end point does not move sideways.
    void drag(double x, double y);
    // The corner being stretched follows the mouse, within the limits and the minimum size.
    void stretchTo(double x, double y);
    // The mouse is released: a new box that caught at least two handles becomes their
    // bounding box and takes in their whole column. False when the box should go.
    bool release();

    // Every handle inside the box; with fullHeight, every handle whose x lies in it.
    void findAndAddContainedPoints(bool fullHeight);
    // Positions of the contained handles, and of every handle of the chain, Start to end.
    std::vector<juce::Point<double>> getContainedSubPoints() const;
    std::vector<juce::Point<double>> getAllPoints() const;
    // Maps the contained handles from one box onto another and writes the shape. Refused
    // (nothing moves, false) when the chain would lose its order.
    bool scalePoints(const Box& from, const Box& to);

private:
    double width() const;
    double height() const;
    bool insideLimits(const Box& candidate, bool checkX) const;

    SplineOscillatorPoint* start;
    Box box;
    Box limits;
    juce::Point<double> anchor;
    juce::Point<double> dragOffset;
    int corner = topLeft;
    bool creating = true;
    bool scaling = false;
    bool dragging = false;
    std::vector<Entry> contained;
};

// Whether a chain keeps the order the renderers rely on: the Start point at 0, the end point
// at the width, x rising along the chain with each curve's control points between its ends
// and jumps at their predecessor's x, every y inside the editor.
bool isChainInOrder(const SplineOscillatorPoint& start);
