#pragma once

#include "script/ExpressionTable.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command-line mistake: printed as one line, exits with status 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Something the command could not do (unreadable input, unwritable output): status 1.
struct CommandFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// "cutoff", "reverb size" or "1": the parameter's host name or its index. Names a parameter
// had before it was given one of its own ("param_402", "bogus 0") still find it.
int findParameter(const std::string& nameOrIndex);

// "NAME_OR_INDEX=VALUE": VALUE a number in 0..1 or, for a choice or a switch, the name of one
// of its options ("71=wavetable", "368=5", "osc 0 sync to 1=on"). A number that is not one of
// a choice's values is refused with the list of its options.
std::pair<int, float> parseParameterSetting(const std::string& setting);

// A parse error shown under the expression: the message, the expression, a caret at the
// place reading stopped and the name there that was not understood.
std::string describeExpressionProblem(const std::string& expression, const MirlScript::ExpressionProblem& problem);

// A whole-string number, or nothing.
std::optional<double> parseNumber(const std::string& text);

// "SOURCE>TARGET=AMOUNT" by the matrix's display names, e.g. "lfo 1>filter cutoff=0.5": a
// matrix entry for every voice. Sources are the LFOs, envelopes and oscillators, and how each
// note is played: velocity, release velocity, key, pressure, slide, random.
struct ModulationSetting
{
    int source = 0;
    int target = 0;
    float amount = 0.0f;
};
ModulationSetting parseModulationSetting(const std::string& setting);

// "K=SHAPE[,MODE][,hz]": spline LFO K (1..5) plays SHAPE (a built-in shape, or the path of a
// shape file the editor saved), cycling by MODE (host, loop, oneshot, free), at a free rate in
// hertz with "hz" (else locked to the tempo).
struct LfoSetting
{
    int lfo = 0; // 0..4
    std::string shape;
    std::string document; // the shape document to load
    int cycleMode = -1; // -1: as it was
    bool freeRate = false;
};
LfoSetting parseLfoSetting(const std::string& setting);

// "S=SHAPE": oscillator slot S (1..3) takes "saw", a built-in shape or a shape file.
struct OscillatorShapeSetting
{
    int slot = 0; // 0..2
    std::string shape;
    std::string document; // the shape document to load
};
OscillatorShapeSetting parseOscillatorShapeSetting(const std::string& setting);
