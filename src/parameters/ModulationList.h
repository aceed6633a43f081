#pragma once

#include "parameters/ModulationTypes.h"

#include <juce_core/juce_core.h>

namespace modulation
{
// A voice's modulation matrix: per target, the sum of its sources' signals with signed amounts.
class ModulationList
{
public:
    // n samples of modulation for the target (clamped to -1..1 when clip is set), or null
    // when nothing modulates it.
    const float* getModulationFor(int target, int n, bool clip);
    bool isTargetModulated(int target) const;
    // True when any slot of the list uses the source.
    bool isSourceUsed(int source) const;

    // Held by a slot render for its whole block and by every change to the list.
    juce::CriticalSection& getLock() { return listLock; }

private:
    juce::CriticalSection listLock;
};
} // namespace modulation
