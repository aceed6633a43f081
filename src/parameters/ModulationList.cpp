#include "parameters/ModulationList.h"

namespace modulation
{
const float* ModulationList::getModulationFor(int, int, bool)
{
    return nullptr;
}

bool ModulationList::isTargetModulated(int) const
{
    return false;
}

bool ModulationList::isSourceUsed(int) const
{
    return false;
}
} // namespace modulation
