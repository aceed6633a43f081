/*
 * Tables the parser looks names up in: function names with their one-line descriptions, named
 * constants, and text macros.
 */
#include "script/FunctionLibrary.h"

namespace MirlScript
{
// The order must match FunctionId, because a function token stores its index in this list and
// evaluation casts that index back to a FunctionId.
const std::array<const char*, kNumFunctions> knownFunctions = {
    "sin", "cos", "tan", "abs", "sign", "sqrt", "rint", "atan", "tfold", "tri", "saw", "wrap", "square",
};

// Indexed like knownFunctions.
const std::array<const char*, kNumFunctions> functionDescriptions = {
    "sine of u (radians): sin(2*pi*w) is one cycle",
    "cosine of u (radians)",
    "tangent of u (radians)",
    "absolute value",
    "1 for u >= 0, else -1",
    "square root (NaN, heard as silence, below 0)",
    "u rounded to the nearest whole number, halves away from 0",
    "arc tangent, -pi/2..pi/2",
    "u folded back into -1..1 at the walls +1 and -1",
    "triangle of period 1 rising from 0: tri(w) is one cycle, -1..1",
    "saw of period 1 rising through 0, falling from 1 to -1 at half: saw(w) is one cycle",
    "u wrapped into -1..1 by whole steps of 2",
    "square of period 1: 1 for the first half of each period, -1 for the second",
};

const std::array<std::pair<const char*, double>, 2> knownConstans = { {
    { "pi", 3.141592653589793 },
    { "e", 2.718281828459045 },
} };

// Each replacement is parenthesised so that it stays one operand where it is substituted:
// 2*window2 becomes 2*((sin(w*pi))). All three read w, so they vary along the cycle.
const std::array<std::pair<const char*, const char*>, 3> macros = { {
    { "window1", "((-cos(2*pi*w)/2)+0.5)" },
    { "window2", "(sin(w*pi))" },
    { "window3", "(1-((-cos(2*pi*cos(-(pi/3)+(8/3)*0.25*pi*w))/2)+0.5))" },
} };
} // namespace MirlScript
