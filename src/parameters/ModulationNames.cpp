/*
 * Turns matrix source and target numbers into the names the editor shows, and maps a target back
 * to the parameter it modulates. The target-to-parameter map is built once, on first use. It runs
 * every parameter through targetOfParameter and keeps the first parameter that lands on each
 * target.
 */
#include "parameters/ModulationNames.h"

#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"

#include <array>

namespace modulation
{
std::string ModulationSourceToName(int source)
{
    if (source == -1)
        return "nosource";
    if (source >= 0 && source <= 4)
        return "lfo " + std::to_string(source + 1);
    // Envelopes 5..9 are numbered from 1, so source 7 gives "env 3".
    if (source >= 5 && source <= 9)
        return "env " + std::to_string(source - 4);
    if (source >= 10 && source <= 12)
        return "osc " + std::to_string(source - 9);
    if (source >= 13 && source <= 16)
        return "aux " + std::to_string(source - 12);
    if (source == 17)
        return "m. wh.";
    static const char* const perNote[] = { "velocity", "release velocity", "key", "pressure", "slide", "random" };
    // Sources 18..23 index the per-note names in order, so 21 gives "pressure".
    if (isPerNoteSource(source))
        return perNote[source - firstPerNoteSource];
    return "unknown";
}

std::string ModulationTargetToName(int target)
{
    if (target < 0)
        return "unknown";
    if (target < 50)
    {
        static const char* const fields[] = { "tune", "finetune", "pulse width", "volume", "sync", "mod", "w.t. pos" };
        // Each oscillator has ten targets, with the field in the last digit: 23 gives "osc 3
        // volume", and fields 7..9 give "BAD TARGET".
        const int field = target % 10;
        return "osc " + std::to_string(target / 10 + 1) + " " + (field < 7 ? fields[field] : "BAD TARGET");
    }
    if (target < 60)
    {
        switch (target)
        {
            case 51: return "filter cutoff";
            case 52: return "filter resonance";
            case 53: return "filter overdrive";
            case 56: return "filter key track";
            default: return "filter BAD TARGET";
        }
    }
    if (target < 110)
        return (target - 60) % 10 == 0 ? "lfo " + std::to_string((target - 60) / 10 + 1) + " tempo" : "unknown";
    if (target < numTargets)
    {
        static const char* const stages[] = { "attack", "hold", "decay", "sustain", "release" };
        // From 110 each envelope has ten targets: 143 gives "env 4 sustain", and fields 5..9 fall
        // through to "unknown".
        const int field = (target - 110) % 10;
        if (field < 5)
            return "env " + std::to_string((target - 110) / 10 + 1) + " " + stages[field];
    }
    return "unknown";
}

namespace
{
// The target a parameter is modulated through, by the inverse of the table below.
int targetOfParameter(int p)
{
    if (p < 10)
        return p + 50;
    if (p < 60)
        return p + 110;
    if (p < 310)
    {
        static const int fieldOfOffset[] = { 0, -1, 1, 2, 3, -1, -1, -1, -1, -1, 4, -1, 5, 6 };
        // From 60 the parameters come in blocks of 50, one per oscillator, and the offset inside a
        // block picks the field: parameter 72 is offset 12, field 5, target 5.
        const int offset = (p - 60) % 50;
        return 10 * ((p - 60) / 50) + (offset <= 13 ? fieldOfOffset[offset] : -1);
    }
    return p - 250;
}
} // namespace

int ModulationTargetToParamNr(int target)
{
    static const std::array<int, numTargets> table = [] {
        std::array<int, numTargets> result {};
        result.fill(-1);
        for (int p = 0; p < kNumParameters; ++p)
        {
            const int t = targetOfParameter(p);
            // When several parameters map to one target, the lowest-numbered one keeps it; results
            // outside 0..numTargets are skipped.
            if (t >= 0 && t < numTargets && result[static_cast<size_t>(t)] < 0)
                result[static_cast<size_t>(t)] = p;
        }
        return result;
    }();
    // Out-of-range targets, and targets no parameter maps to, give -1.
    return target >= 0 && target < numTargets ? table[static_cast<size_t>(target)] : -1;
}
} // namespace modulation
