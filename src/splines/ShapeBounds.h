#pragma once

// The range every stored spline value is used in. Shapes come from patches, shape files and
// the editor; whatever a stranger wrote is brought into these bounds where it enters, so that
// no renderer, chain or editor sees a coordinate outside the cycle.
namespace spline
{
// A normalised value (coordinate, control point, modulation setting) as the engine takes it:
// clamped to 0..1, infinities to their end, NaN read as 0.
double clampToUnit(double value);

// Brings the 480 slots of a shape array into range: every slot into 0..1 except the junction
// value (slot 23 of each point), which keeps any finite value a float holds; NaN reads as 0.
// A shape already in range is left bit for bit as it was.
void clampShapeArray(double* values);

// True when clampShapeArray would leave the shape as it is: for readers that refuse a shape
// out of range instead of bending it (the editor, which then starts from its default shape).
bool isShapeArrayInRange(const double* values);

// The same for a whole stored block of 1024 values: the shape's slots as above, and the slots
// beyond the shape (unused, but stored and restored) finite.
void clampShapeBlock(double* block);
} // namespace spline
