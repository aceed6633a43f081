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

std::optional<ShapeHistory::Shape> ShapeHistory::undo(const Shape& current)
{
    if (undoStack.empty())
        return std::nullopt;
    Shape previous = undoStack.back();
    undoStack.pop_back();
    push(redoStack, current);
    return previous;
}

std::optional<ShapeHistory::Shape> ShapeHistory::redo(const Shape& current)
{
    if (redoStack.empty())
        return std::nullopt;
    Shape next = redoStack.back();
    redoStack.pop_back();
    push(undoStack, current);
    return next;
}

void ShapeHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
}
