#include "script/FunctionLibrary.h"

namespace MirlScript
{
const std::array<const char*, kNumFunctions> knownFunctions = {
    "sin", "cos", "tan", "abs", "sign", "sqrt", "rint", "atan", "tfold", "tri", "saw", "wrap", "square",
};

const std::array<std::pair<const char*, double>, 2> knownConstans = { {
    { "pi", 3.141592653589793 },
    { "e", 2.718281828459045 },
} };

const std::array<std::pair<const char*, const char*>, 3> macros = { {
    { "window1", "((-cos(2*pi*w)/2)+0.5)" },
    { "window2", "(sin(w*pi))" },
    { "window3", "(1-((-cos(2*pi*cos(-(pi/3)+(8/3)*0.25*pi*w))/2)+0.5))" },
} };
} // namespace MirlScript
