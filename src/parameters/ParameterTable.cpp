/*
 * Turns parameter indices into host-facing names and value text, and holds the default patch.
 * parameterName tries the fixed name table first, then derives a name from the block the index
 * falls in, and otherwise falls back to "param_N". defaultParameterValue searches the default
 * list, whose values are pre-rounded through float.
 */
#include "parameters/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int choiceIndex(double value)
{
    // Rounding absorbs floating error: 0.07 * 100 is 7.000000000000001, which still gives 7.
    return static_cast<int>(std::lround(value * 100.0));
}

bool isSmoothedParameter(int index)
{
    // Linear search over the 30 entries; any index not listed, negative ones included, gives
    // false.
    return std::find(kSmoothedParameters.begin(), kSmoothedParameters.end(), index) != kSmoothedParameters.end();
}

namespace
{
const char* envelopeStageName(int offset)
{
    static const char* const names[] = { "attack", "hold", "decay", "sustain", "release", "curvyness" };
    // Offsets 6 to 9 of an envelope unit have no name, so those indices fall through to "param_N".
    return offset < 6 ? names[offset] : nullptr;
}

const char* oscillatorFieldName(int offset)
{
    switch (offset)
    {
        case 0: return "tune";
        case 2: return "fine tune";
        case 3: return "pulse width";
        case 4: return "volume";
        case 5: return "sync to 0";
        case 6: return "sync to 1";
        case 7: return "sync to 2";
        case 10: return "sync";
        case 13: return "wt pos";
        default: return nullptr;
    }
}

// Live fields the original naming rule left as "param_N", named in the same style. Only the
// three played slots have them.
const char* playedOscillatorFieldName(int offset)
{
    // Consulted only after oscillatorFieldName finds nothing, and parameterName uses it only for
    // slots below numOscillatorSlots.
    switch (offset)
    {
        case 11: return "type";
        case 12: return "mod";
        case 14: return "mod type";
        default: return nullptr;
    }
}

const char* fixedName(int index)
{
    // Checked before any block rule, so these names win over derived ones: 403 reads "compressor
    // mix", never "bogus 0".
    switch (index)
    {
        case 0: return "decimate";
        case 1: return "cutoff";
        case 2: return "resonance";
        case 3: return "overdrive";
        case 5: return "type";
        case 6: return "key track";
        case 365: return "volume";
        case 366: return "glide";
        case 367: return "pitch bend range";
        case 375: return "reverb size";
        case 376: return "reverb color";
        case 377: return "reverb gate";
        case 378: return "reverb ducking";
        case 379: return "reverb mix";
        case 385: return "echo feedback";
        case 386: return "echo time";
        case 387: return "echo stereo";
        case 388: return "echo color";
        case 389: return "echo mix";
        case 390: return "echo flutter";
        case 391: return "echo saturation";
        case 395: return "saturation amount";
        case 396: return "saturation type";
        case 397: return "chorus mix";
        case 398: return "chorus flange depth";
        // Live settings the original naming rule left as "param_N" or "bogus 0".
        case 368: return "unison voices";
        case 369: return "unison spread";
        case 399: return "compressor attack";
        case 400: return "compressor release";
        case 401: return "compressor hold";
        case 402: return "compressor threshold";
        case 403: return "compressor mix";
        default: return nullptr;
    }
}
} // namespace

std::string parameterName(int index)
{
    if (const char* name = fixedName(index))
        return name;

    if (index >= params::envelopeBlockStart && index < params::oscillatorBlockStart)
    {
        // Index 23 gives relative 13, envelope 13 / 10 = 1 and offset 3, so "env 1 sustain".
        const int relative = index - params::envelopeBlockStart;
        if (const char* stage = envelopeStageName(relative % params::envelopeUnitSize))
            return "env " + std::to_string(relative / params::envelopeUnitSize) + " " + stage;
    }
    else if (index >= params::oscillatorBlockStart && index < params::lfoBlockStart)
    {
        const int relative = index - params::oscillatorBlockStart;
        // Index 71 gives relative 11, slot 0 and offset 11, which only the played-slot names
        // cover, so "osc 0 type". The same offset in slot 3 (index 221) ends as "param_221".
        const int slot = relative / params::oscillatorUnitSize;
        const int offset = relative % params::oscillatorUnitSize;
        if (const char* field = oscillatorFieldName(offset))
            return "osc " + std::to_string(slot) + " " + field;
        if (const char* field = playedOscillatorFieldName(offset); field != nullptr && slot < params::numOscillatorSlots)
            return "osc " + std::to_string(slot) + " " + field;
    }
    else if (index >= params::lfoBlockStart && index < params::auxBlockStart)
    {
        const int relative = index - params::lfoBlockStart;
        // Only the first index of each 10-wide LFO unit is named: 320 gives "lfo 1 tempo", and 321
        // falls through to "param_321".
        if (relative % params::lfoUnitSize == 0)
            return "lfo " + std::to_string(relative / params::lfoUnitSize) + " tempo";
    }
    else if (index >= params::auxBlockStart && index < params::auxBlockStart + params::numAuxControllers)
    {
        // Numbering starts at 1: 360 gives "aux 1", and the mod wheel at 364 gives "aux 5".
        return "aux " + std::to_string(index - 359);
    }
    else if (index >= params::compressor_mix && index < kNumParameters)
    {
        // Reached only from 404 on, since 403 has a fixed name: 404 gives "bogus 1".
        return "bogus " + std::to_string(index - params::compressor_mix);
    }
    return "param_" + std::to_string(index);
}

std::string parameterText(int index, double value)
{
    if (index == params::filter_cutoff)
        return std::to_string(value * value * 22050.0) + " hz";

    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

// Stored in single precision by the patch format, so the table holds the rounded values.
#define ONDREL_DEFAULT(index, value) ParameterDefault { index, static_cast<double>(static_cast<float>(value)) }

// Lookup goes by the index field, not by position; if an index appeared twice,
// defaultParameterValue would return the first entry.
const std::array<ParameterDefault, 51> kDefaultPatchValues { {
    ONDREL_DEFAULT(1, 1.0),
    ONDREL_DEFAULT(10, 0.092), ONDREL_DEFAULT(12, 0.28), ONDREL_DEFAULT(13, 0.508), ONDREL_DEFAULT(14, 0.072), ONDREL_DEFAULT(15, 0.516),
    ONDREL_DEFAULT(20, 0.06), ONDREL_DEFAULT(22, 0.216), ONDREL_DEFAULT(23, 0.5), ONDREL_DEFAULT(24, 0.028), ONDREL_DEFAULT(25, 0.34),
    ONDREL_DEFAULT(30, 0.108), ONDREL_DEFAULT(33, 0.5), ONDREL_DEFAULT(34, 0.136),
    ONDREL_DEFAULT(40, 0.144), ONDREL_DEFAULT(43, 0.5), ONDREL_DEFAULT(44, 0.144),
    ONDREL_DEFAULT(50, 0.112), ONDREL_DEFAULT(53, 0.5), ONDREL_DEFAULT(54, 0.132),
    ONDREL_DEFAULT(60, 0.5), ONDREL_DEFAULT(62, 0.5), ONDREL_DEFAULT(63, 0.5), ONDREL_DEFAULT(64, 0.972),
    ONDREL_DEFAULT(110, 0.5), ONDREL_DEFAULT(112, 0.5), ONDREL_DEFAULT(113, 0.5),
    ONDREL_DEFAULT(160, 0.5), ONDREL_DEFAULT(162, 0.5), ONDREL_DEFAULT(163, 0.5),
    ONDREL_DEFAULT(310, 0.3), ONDREL_DEFAULT(320, 0.256), ONDREL_DEFAULT(330, 0.164), ONDREL_DEFAULT(340, 0.204), ONDREL_DEFAULT(350, 0.264),
    ONDREL_DEFAULT(365, 1.0),
    ONDREL_DEFAULT(375, 0.5), ONDREL_DEFAULT(376, 0.423),
    ONDREL_DEFAULT(385, 0.5), ONDREL_DEFAULT(386, 0.5), ONDREL_DEFAULT(387, 0.246), ONDREL_DEFAULT(388, 0.311),
    ONDREL_DEFAULT(390, 0.338), ONDREL_DEFAULT(391, 0.156),
    ONDREL_DEFAULT(398, 0.671),
    ONDREL_DEFAULT(399, 0.315), ONDREL_DEFAULT(400, 0.609), ONDREL_DEFAULT(401, 0.178), ONDREL_DEFAULT(402, 0.415),
    ONDREL_DEFAULT(414, 0.5), ONDREL_DEFAULT(415, 0.248),
} };

#undef ONDREL_DEFAULT

double defaultParameterValue(int index)
{
    // Linear scan of the 51 entries on every call; an index outside the table, negative included,
    // returns 0.0.
    for (const auto& entry : kDefaultPatchValues)
        if (entry.index == index)
            return entry.value;
    return 0.0;
}
