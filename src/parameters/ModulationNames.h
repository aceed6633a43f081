#pragma once

#include <string>

namespace modulation
{
// Display names: "lfo 1", "env 2", "osc 3", "aux 4", "m. wh.", "velocity", "release velocity",
// "key", "pressure", "slide", "random", "nosource", "unknown".
std::string ModulationSourceToName(int source);
// Display names: "osc 1 tune", "filter cutoff", "lfo 2 tempo", "env 1 attack", "unknown" ...
std::string ModulationTargetToName(int target);
// The parameter a target modulates, or -1.
int ModulationTargetToParamNr(int target);

constexpr int numTargets = 160;
} // namespace modulation
