/*
 * Sorts each parameter index into a kind (continuous, choice, switch or reserved) by where it
 * falls in the parameter table's blocks, and turns values in 0..1 into text and back.
 * parameterKind works out the oscillator, envelope and LFO blocks by index arithmetic and names
 * the other parameters one by one. parameterChoices builds on the kind to give menu labels.
 * choiceValueFor and parameterDisplayText then map between those labels and stored values: a
 * choice's option i is stored as i * 0.01, a switch as 0 or 1. parameterRangeText combines them
 * into a one-line summary.
 */
#include "engine/ParameterInfo.h"

#include "dsp/EnvelopeTexts.h"
#include "oscillators/PhaseModulation.h"
#include "parameters/LFOHelper.h"
#include "parameters/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Offsets inside an oscillator's block of 50.
constexpr int oscTune = 0, oscFine = 2, oscPulseWidth = 3, oscVolume = 4, oscSyncTo0 = 5, oscSyncTo1 = 6, oscSync = 10, oscType = 11,
              oscMod = 12, oscWtPos = 13, oscModType = 14;

// The caller must pass an index at or above oscillatorBlockStart; the slot number is relative /
// oscillatorUnitSize, so any unit past the last slot is reserved as a whole.
ParameterKind oscillatorKind(int index)
{
    const int relative = index - params::oscillatorBlockStart;
    if (relative / params::oscillatorUnitSize >= params::numOscillatorSlots)
        return ParameterKind::Reserved;
    switch (relative % params::oscillatorUnitSize)
    {
        case oscTune:
        case oscFine:
        case oscPulseWidth:
        case oscVolume:
        case oscSync:
        case oscMod:
        case oscWtPos: return ParameterKind::Continuous;
        case oscSyncTo0:
        case oscSyncTo1: return ParameterKind::Switch;
        case oscType:
        case oscModType: return ParameterKind::Choice;
        default: return ParameterKind::Reserved; // "sync to 2" among them: no slot follows it
    }
}

int oscillatorOffset(int index)
{
    return (index - params::oscillatorBlockStart) % params::oscillatorUnitSize;
}

bool isOscillatorField(int index, int offset)
{
    // The range is checked first because oscillatorOffset alone would also match indices outside
    // the oscillator block.
    return index >= params::oscillatorBlockStart && index < params::oscillatorBlockStart + params::numOscillatorSlots * params::oscillatorUnitSize
           && oscillatorOffset(index) == offset;
}

bool isEnvelopeTime(int index)
{
    if (index < params::envelopeBlockStart || index >= params::oscillatorBlockStart)
        return false;
    // Each envelope unit uses offsets 0, 1, 2 and 4 as times and offset 5 as curvyness; the block
    // ends where the oscillators begin.
    const int stage = (index - params::envelopeBlockStart) % params::envelopeUnitSize;
    return stage == 0 || stage == 1 || stage == 2 || stage == 4;
}

bool isEnvelopeCurvyness(int index)
{
    return index >= params::envelopeBlockStart && index < params::oscillatorBlockStart
           && (index - params::envelopeBlockStart) % params::envelopeUnitSize == 5;
}

bool isLfoRate(int index)
{
    return index >= params::lfoBlockStart && index < params::auxBlockStart && (index - params::lfoBlockStart) % params::lfoUnitSize == 0;
}

std::vector<std::string> numberNames(int first, int last)
{
    std::vector<std::string> names;
    // Both ends are included: numberNames(1, 5) gives "1" to "5".
    for (int n = first; n <= last; ++n)
        names.push_back(std::to_string(n));
    return names;
}

std::string formatted(const char* format, double value)
{
    char text[48];
    // snprintf truncates at 48 characters rather than overflowing.
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// The reverb's and the echo's colour: dark below the middle, bright above.
std::string colourText(double v)
{
    if (v == 0.5)
        return "neutral";
    // The distance from the middle, scaled to a percentage: 0.25 gives "50% dark" and 0.9 gives
    // "80% bright". Only an exact 0.5 reads "neutral", so 0.501 gives "0% bright".
    const long n = std::lround(std::abs(2.0 * v - 1.0) * 100.0);
    return std::to_string(n) + (v < 0.5 ? "% dark" : "% bright");
}

std::string lowercase(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

ParameterKind parameterKind(int index)
{
    if (!isValidParameterIndex(index))
        return ParameterKind::Reserved;
    if (index >= params::oscillatorBlockStart && index < params::lfoBlockStart)
        return oscillatorKind(index);
    if (index >= params::envelopeBlockStart && index < params::oscillatorBlockStart)
        return (index - params::envelopeBlockStart) % params::envelopeUnitSize <= 5 ? ParameterKind::Continuous : ParameterKind::Reserved;
    if (index >= params::lfoBlockStart && index < params::auxBlockStart)
        return isLfoRate(index) ? ParameterKind::Continuous : ParameterKind::Reserved;
    switch (index)
    {
        case params::filter_cutoff:
        case params::filter_resonance:
        case params::filter_overdrive:
        case params::filter_key_track:
        case params::glide:
        case params::unison_spread:
        case params::saturation_amount:
        case params::chorus_mix:
        case params::chorus_depth: return ParameterKind::Continuous;
        case params::pitch_bend_range:
        case params::unison_voices:
        case params::saturation_type: return ParameterKind::Choice;
        default: break;
    }
    // Both ends of each span are included.
    const auto within = [index](int first, int last) { return index >= first && index <= last; };
    if (within(params::auxBlockStart, params::mod_wheel) || within(params::reverb_size, params::reverb_mix)
        || within(params::echo_feedback, params::echo_saturation) || within(params::compressor_attack, params::compressor_mix))
        return ParameterKind::Continuous;
    return ParameterKind::Reserved;
}

const char* parameterKindName(ParameterKind kind)
{
    switch (kind)
    {
        case ParameterKind::Continuous: return "continuous";
        case ParameterKind::Choice: return "choice";
        case ParameterKind::Switch: return "switch";
        case ParameterKind::Reserved: return "reserved";
    }
    return "reserved";
}

const std::vector<std::string>& parameterChoices(int index)
{
    static const std::vector<std::string> none;
    static const std::vector<std::string> oscillatorTypes { "classic", "spline", "wavetable" };
    // Built once, in enum order, so label i names PhaseModulation i.
    static const std::vector<std::string> phaseModulations = [] {
        std::vector<std::string> names;
        for (int kind = 0; kind < kNumPhaseModulations; ++kind)
            names.push_back(phaseModulationMenuLabel(static_cast<PhaseModulation>(kind)));
        return names;
    }();
    // The editor offers bends of 1 to 25 semitones and 1 to 5 unison voices.
    static const std::vector<std::string> bendRanges = numberNames(1, 25);
    static const std::vector<std::string> unisonCounts = numberNames(1, 5);
    static const std::vector<std::string> saturationTypes { "dist 1", "dist 2", "tube", "crush", "quad tube" };
    static const std::vector<std::string> offOn { "off", "on" };

    // Only choice parameters go on to the lookups below; a switch always gets "off"/"on", and
    // every other kind gets an empty list.
    switch (parameterKind(index))
    {
        case ParameterKind::Switch: return offOn;
        case ParameterKind::Choice: break;
        default: return none;
    }
    if (index == params::pitch_bend_range)
        return bendRanges;
    if (index == params::unison_voices)
        return unisonCounts;
    if (index == params::saturation_type)
        return saturationTypes;
    // The only choices left come from oscillatorKind: the type or the modulation type, told apart
    // by the offset.
    return oscillatorOffset(index) == oscType ? oscillatorTypes : phaseModulations;
}

std::optional<double> choiceValueFor(int index, const std::string& text)
{
    const auto& choices = parameterChoices(index);
    const bool isSwitch = parameterKind(index) == ParameterKind::Switch;
    // Labels match case-insensitively. "Tube" for saturation_type is option 2, stored as 0.02; a
    // switch's "on" gives 1.
    for (size_t i = 0; i < choices.size(); ++i)
        if (lowercase(text) == choices[i])
            return isSwitch ? static_cast<double>(i) : static_cast<double>(i) * 0.01;

    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // Otherwise the whole text must be a number from 0 to 1; the negated test also rejects NaN.
    if (text.empty() || end != text.c_str() + text.size() || !(number >= 0.0 && number <= 1.0))
        return std::nullopt;
    if (isSwitch)
        return number;
    // A choice's number must lie within 1e-6 of a multiple of 0.01 and name an existing option.
    // For unison_voices, "0.04" gives 0.04 (5 voices), while "0.05" and "0.025" are rejected. A
    // continuous or reserved index has no choices, so every number is rejected for it.
    const double position = number * 100.0;
    const double nearest = std::round(position);
    if (std::abs(position - nearest) > 1e-6 || nearest >= static_cast<double>(choices.size()))
        return std::nullopt;
    return nearest * 0.01;
}

std::string parameterDisplayText(int index, double value)
{
    const auto& choices = parameterChoices(index);
    if (parameterKind(index) == ParameterKind::Switch)
        return value > 0.0 ? "on" : "off";
    if (!choices.empty())
    {
        // Rounded and clamped into the list: for pitch_bend_range, 0.024 gives option 2, "3
        // semitones". Option 0 is the singular form because the names start at 1.
        const long option = std::clamp(std::lround(value * 100.0), 0L, static_cast<long>(choices.size()) - 1);
        const std::string& name = choices[static_cast<size_t>(option)];
        if (index == params::pitch_bend_range)
            return name + (option == 0 ? " semitone" : " semitones");
        if (index == params::unison_voices)
            return name + (option == 0 ? " voice" : " voices");
        return name;
    }
    if (index == params::filter_cutoff)
        return std::to_string(static_cast<int>(value * value * 22050.0)) + " hz";
    if (isEnvelopeTime(index))
        return envelopeStageTimeText(value);
    if (isEnvelopeCurvyness(index))
        return envelopeCurvynessText(value);
    if (isOscillatorField(index, oscTune))
        return std::to_string(std::lround(36.0 * (2.0 * value - 1.0))) + " semitones";
    if (isOscillatorField(index, oscFine))
        return formatted("%+.3f semitones", 2.0 * value - 1.0);
    if (isLfoRate(index))
        return LFOHelper::instance().toString(value, true, LFOHelper::defaultBpm);
    if (index == params::reverb_color || index == params::echo_color)
        return colourText(value);
    return formatted("%.3f", value);
}

std::string parameterRangeText(int index)
{
    const auto& choices = parameterChoices(index);
    // Reserved is tested before the choice list, which is empty for it anyway.
    if (parameterKind(index) == ParameterKind::Reserved)
        return "does nothing";
    if (!choices.empty())
    {
        std::string text;
        for (const auto& choice : choices)
            text += (text.empty() ? "" : " | ") + choice;
        return text;
    }
    // The span shows the display texts of both ends, so tune reads "-36 semitones .. 36
    // semitones".
    const std::string span = parameterDisplayText(index, 0.0) + " .. " + parameterDisplayText(index, 1.0);
    if (isLfoRate(index))
    {
        const auto& lfo = LFOHelper::instance();
        // An LFO rate also lists its tempo-locked ends, formatted at LFOHelper's default tempo.
        return span + " free, or " + lfo.toString(0.0, false, LFOHelper::defaultBpm) + " .. " + lfo.toString(1.0, false, LFOHelper::defaultBpm)
               + " locked to the tempo";
    }
    return span;
}
