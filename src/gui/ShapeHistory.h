#pragma once

#include "splines/SplinePointData.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

// Undo and redo of one spline shape: the shape's whole array from before each edit, newest
// last, up to a fixed number of steps (the oldest are forgotten first).
class ShapeHistory
{
public:
    using Shape = std::array<double, spline::shapeBlockSize>;
    static constexpr size_t capacity = 100;

    // An edit changed the shape from `before`: one step to undo, and nothing left to redo.
    void recordEdit(const Shape& before);
    // The shape to show instead of current, which is kept for redo; nothing when there is no
    // step to undo.
    std::optional<Shape> undo(const Shape& current);
    std::optional<Shape> redo(const Shape& current);
    void clear();

    size_t undoSteps() const { return undoStack.size(); }
    size_t redoSteps() const { return redoStack.size(); }

private:
    static void push(std::deque<Shape>& stack, const Shape& shape);
    // Takes the newest shape off one stack, keeping current on the other.
    static std::optional<Shape> step(std::deque<Shape>& from, std::deque<Shape>& to, const Shape& current);

    std::deque<Shape> undoStack;
    std::deque<Shape> redoStack;
};
