/*
 * Keeps undo and redo stacks of whole shapes in deques capped at capacity. push drops the oldest
 * entry once a stack grows past the cap, recordEdit empties redo, and step moves one shape across
 * while keeping the current one on the other stack.
 */
#include "gui/ShapeHistory.h"

void ShapeHistory::push(std::deque<Shape>& stack, const Shape& shape)
{
    stack.push_back(shape);
    if (stack.size() > capacity)
        stack.pop_front();
}

void ShapeHistory::recordEdit(const Shape& before)
{
    push(undoStack, before);
    redoStack.clear();
}

std::optional<ShapeHistory::Shape> ShapeHistory::step(std::deque<Shape>& from, std::deque<Shape>& to, const Shape& current)
{
    if (from.empty())
        return std::nullopt;
    Shape shown = from.back();
    from.pop_back();
    push(to, current);
    return shown;
}

std::optional<ShapeHistory::Shape> ShapeHistory::undo(const Shape& current)
{
    return step(undoStack, redoStack, current);
}

std::optional<ShapeHistory::Shape> ShapeHistory::redo(const Shape& current)
{
    return step(redoStack, undoStack, current);
}

void ShapeHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
}
