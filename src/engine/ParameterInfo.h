#pragma once

#include <optional>
#include <string>
#include <vector>

// What a parameter is, for the people and programs that set it by hand: the host's automation
// list, the command line and the editor's value texts. The table itself (indices, names,
// defaults) is parameters/ParameterTable.h.
enum class ParameterKind
{
    Continuous, // a value in 0..1, mapped by its consumer
    Choice,     // one of a few options, stored as index × 0.01
    Switch,     // off at 0, on above 0
    Reserved,   // stored and restored, but nothing in the engine reads it
};

ParameterKind parameterKind(int index);
const char* parameterKindName(ParameterKind kind);

// Reserved slots do nothing, so hosts are told to leave them out of their automation lists.
inline bool isAutomatableParameter(int index) { return parameterKind(index) != ParameterKind::Reserved; }

// A choice's options in index order (option i is the value i × 0.01); a switch's "off" and
// "on"; empty for the rest.
const std::vector<std::string>& parameterChoices(int index);

// The value a text names: an option of a choice or switch ("wavetable", "5", "on"), or a
// number that is one of its values. Nothing when the text names none.
std::optional<double> choiceValueFor(int index, const std::string& text);

// The value as the editor shows it, in its unit: "5512 hz", "1.000 sec", "+12.00 semitones",
// "50% dark", or the option's name for a choice.
std::string parameterDisplayText(int index, double value);

// The span of values in the editor's unit ("0 hz .. 22050 hz"), or the options of a choice
// ("classic | spline | wavetable"), or "does nothing" for a reserved slot.
std::string parameterRangeText(int index);
