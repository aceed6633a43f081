/*
 * Turns command-line text into parameter indices and values, modulation matrix entries, LFO and
 * oscillator shape settings, and annotated expression errors. Wrong input throws UsageError naming
 * the accepted names or ranges, while a shape that cannot be read throws CommandFailure. Numbers
 * pass through parseNumber, parameter names through findParameter, and shape names through
 * shapeDocument, which yields the document text the settings carry.
 */
#include "CommandLine.h"

#include "engine/ParameterInfo.h"
#include "parameters/ModulationNames.h"
#include "script/FunctionLibrary.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"
#include "splines/SplinePointData.h"
#include "splines/SplineShapeDocument.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>

// strtod must consume the whole text, so "0.5x" is refused; out-of-range results (ERANGE) and
// non-finite ones such as "inf" or "nan" are refused too.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end != begin + text.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace
{
std::optional<int> indexFromDigits(const std::string& digits)
{
    // At most four plain digits, so atoi cannot overflow and signs, spaces or decimal points are
    // never read as an index.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoi(digits.c_str());
}

std::string choiceList(int index)
{
    std::string list;
    const auto& choices = parameterChoices(index);
    const bool isSwitch = parameterKind(index) == ParameterKind::Switch;
    for (size_t i = 0; i < choices.size(); ++i)
    {
        char value[16];
        // A switch's options show their index as the value and a choice's show index times 0.01,
        // e.g. a choice's third option prints as 0.02.
        std::snprintf(value, sizeof(value), "%g", isSwitch ? static_cast<double>(i) : static_cast<double>(i) * 0.01);
        list += (list.empty() ? "" : ", ") + choices[i] + " (" + value + ")";
    }
    return list;
}
} // namespace

int findParameter(const std::string& nameOrIndex)
{
    // An all-digit string is always an index, never looked up as a name; an index out of range is
    // refused rather than tried as a name.
    if (const auto index = indexFromDigits(nameOrIndex))
    {
        if (isValidParameterIndex(*index))
            return *index;
        throw UsageError("unknown parameter '" + nameOrIndex + "' (indices run from 0 to " + std::to_string(kNumParameters - 1) + ")");
    }
    for (int index = 0; index < kNumParameters; ++index)
        if (parameterName(index) == nameOrIndex)
            return index;
    // The names of the first naming rule, which scripts may still use.
    for (const auto& [prefix, first] : { std::pair<std::string, int> { "param_", 0 }, { "bogus ", params::compressor_mix } })
        if (nameOrIndex.rfind(prefix, 0) == 0)
            if (const auto index = indexFromDigits(nameOrIndex.substr(prefix.size())); index && isValidParameterIndex(first + *index))
                return first + *index;
    throw UsageError("unknown parameter '" + nameOrIndex + "' (see 'ondrel params' for the names)");
}

std::pair<int, float> parseParameterSetting(const std::string& setting)
{
    // Split at the first '=', so the value may itself contain '=' but the name cannot.
    const auto equals = setting.find('=');
    if (equals == std::string::npos)
        throw UsageError("--set expects NAME_OR_INDEX=VALUE, got '" + setting + "'");
    const std::string name = setting.substr(0, equals);
    const std::string valueText = setting.substr(equals + 1);
    const int index = findParameter(name);
    // Parameters with options take an option by its name through choiceValueFor, or are refused
    // with their options listed; only those without options take a plain number.
    if (!parameterChoices(index).empty())
    {
        if (const auto value = choiceValueFor(index, valueText))
            return { index, static_cast<float>(*value) };
        throw UsageError("'" + valueText + "' is not a value of '" + parameterName(index) + "', a " + parameterKindName(parameterKind(index))
                         + " of: " + choiceList(index));
    }
    const auto value = parseNumber(valueText);
    if (!value)
        throw UsageError("value '" + valueText + "' for '" + name + "' is not a number");
    if (*value < 0.0 || *value > 1.0)
        throw UsageError("value " + valueText + " for '" + name + "' is outside 0..1");
    return { index, static_cast<float>(*value) };
}

std::string describeExpressionProblem(const std::string& expression, const MirlScript::ExpressionProblem& problem)
{
    // Without a position, with one past the end, or with a multi-line expression the caret cannot
    // line up, so the plain message is returned.
    if (!problem.position || *problem.position > expression.size() || expression.find('\n') != std::string::npos)
        return problem.message;
    const size_t at = *problem.position;
    std::string what = problem.message;
    const auto isNameCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The message is replaced by one chosen from the character at the caret; at the very end of
    // the expression the original message is kept, with the caret just past the last character.
    if (at < expression.size() && expression[at] == '(')
        what = "no matching parenthesis: this one is never closed";
    else if (at < expression.size() && std::isalpha(static_cast<unsigned char>(expression[at])))
    {
        size_t end = at;
        while (end < expression.size() && isNameCharacter(expression[end]))
            ++end;
        const std::string name = expression.substr(at, end - at);
        const auto& functions = MirlScript::knownFunctions;
        // A name among the known functions gets the hint to put its argument in parentheses, e.g.
        // "sin(w)"; any other name is reported as unknown.
        if (std::find(functions.begin(), functions.end(), name) != functions.end())
            what = "'" + name + "' takes its argument in parentheses right after its name, e.g. " + name + "(w)";
        else
            what = "'" + name + "' is not a function, constant or variable (see 'ondrel wavetable --functions')";
    }
    else if (at < expression.size())
        what = std::string("unexpected '") + expression[at] + "'";
    // The caret line is indented by at spaces after the same two-space margin as the expression
    // line, so it points at the character where reading stopped.
    return what + "\n  " + expression + "\n  " + std::string(at, ' ') + "^";
}

namespace
{
std::string builtInShapeList()
{
    return getInitShapeNames().joinIntoString(", ").toStdString();
}

// The document of a built-in shape, or of a shape file when name is the path of a file.
std::string shapeDocument(const std::string& option, const std::string& name, const std::string& choices)
{
    const juce::String shape(name);
    // A name that is an existing file, resolved against the working directory, is taken as a file;
    // a name that is neither a file nor a built-in is refused before any reading.
    const bool file = !shape.isEmpty() && juce::File::getCurrentWorkingDirectory().getChildFile(shape).exists();
    if (!file && !initShapesMap().count(shape))
        throw UsageError(option + ": unknown shape '" + name + "' (" + choices + ", or a " + shapefiles::extension + " file)");
    juce::String error;
    std::array<double, spline::shapeBlockSize> values {};
    // Built-in names and file paths both go to readShape as given; failing there is a
    // CommandFailure, since the name itself was accepted.
    if (!shapefiles::readShape(shape, values.data(), error))
        throw CommandFailure(option + ": cannot read shape file '" + name + "': " + error.toStdString());
    return splineShapeDocument(values.data()).toStdString();
}

// "K=REST" with K a whole number in 1..count.
std::pair<int, std::string> numberedSetting(const std::string& option, const std::string& setting, int count, const char* what)
{
    const auto equals = setting.find('=');
    if (equals == std::string::npos)
        throw UsageError(option + " expects " + what + "=SHAPE, got '" + setting + "'");
    const std::string number = setting.substr(0, equals);
    // Exactly one digit from 1 to count, so count can be at most 9; the result is zero-based, e.g.
    // "3=..." gives 2.
    const bool digits = number.size() == 1 && number[0] >= '1' && number[0] < '1' + count;
    if (!digits)
        throw UsageError(option + ": " + what + " must be 1 to " + std::to_string(count) + ", got '" + number + "'");
    return { number[0] - '1', setting.substr(equals + 1) };
}
} // namespace

ModulationSetting parseModulationSetting(const std::string& setting)
{
    const auto arrow = setting.find('>');
    // The first '>' and the last '=' split the setting, so a source name cannot contain '>', and
    // the '=' must follow the '>'.
    const auto equals = setting.rfind('=');
    if (arrow == std::string::npos || equals == std::string::npos || equals < arrow)
        throw UsageError("--mod expects SOURCE>TARGET=AMOUNT, e.g. \"lfo 1>filter cutoff=0.5\", got '" + setting + "'");
    const std::string sourceName = setting.substr(0, arrow);
    const std::string targetName = setting.substr(arrow + 1, equals - arrow - 1);
    const std::string amountText = setting.substr(equals + 1);

    ModulationSetting result;
    result.source = -1;
    std::string sources;
    // The loop never stops at a match, so sources lists every matrix source for the error message;
    // sources outside the matrix are never chosen.
    for (int source = 0; source < modulation::numSources; ++source)
    {
        if (!modulation::isMatrixSource(source))
            continue;
        const std::string name = modulation::ModulationSourceToName(source);
        sources += (sources.empty() ? "" : ", ") + name;
        if (name == sourceName)
            result.source = source;
    }
    if (result.source < 0)
        throw UsageError("--mod: unknown source '" + sourceName + "' (sources: " + sources + ")");

    result.target = -1;
    // The first target with that display name wins, and the name "unknown" is never accepted even
    // if a target reports it.
    for (int target = 0; target < modulation::numTargets && result.target < 0; ++target)
        if (modulation::ModulationTargetToName(target) == targetName && targetName != "unknown")
            result.target = target;
    if (result.target < 0)
        throw UsageError("--mod: unknown target '" + targetName + "' (e.g. \"filter cutoff\", \"osc 1 tune\", \"lfo 2 tempo\")");

    const auto amount = parseNumber(amountText);
    if (!amount)
        throw UsageError("--mod: amount '" + amountText + "' is not a number");
    if (*amount < -1.0 || *amount > 1.0)
        throw UsageError("--mod: amount " + amountText + " is outside -1..1");
    result.amount = static_cast<float>(*amount);
    return result;
}

LfoSetting parseLfoSetting(const std::string& setting)
{
    const auto [lfo, rest] = numberedSetting("--lfo", setting, 5, "K");
    LfoSetting result;
    result.lfo = lfo;
    const juce::StringArray parts = juce::StringArray::fromTokens(juce::String(rest), ",", "");
    result.shape = parts[0].toStdString();
    result.document = shapeDocument("--lfo", result.shape, "built-in shapes: " + builtInShapeList());

    static const char* const modes[] = { "host", "loop", "oneshot", "free" };
    for (int i = 1; i < parts.size(); ++i)
    {
        const std::string part = parts[i].toStdString();
        if (part == "hz")
        {
            result.freeRate = true;
            continue;
        }
        const auto mode = std::find(std::begin(modes), std::end(modes), part);
        // cycleMode starts at -1, so a second mode is refused as well as an unknown word; the mode
        // stored is its position in modes, e.g. "oneshot" is 2.
        if (mode == std::end(modes) || result.cycleMode >= 0)
            throw UsageError("--lfo: unknown mode '" + part + "' (modes: host, loop, oneshot, free; add ',hz' for a rate in hertz)");
        result.cycleMode = static_cast<int>(mode - std::begin(modes));
    }
    return result;
}

namespace
{
// None of the built-in shapes is a saw, the first thing one draws to hear an oscillator's
// shape: a straight line from the top of the editor (+1) down to its bottom (-1).
juce::String sawShapeDocument()
{
    std::array<double, spline::shapeBlockSize> values {};
    const auto setPoint = [&](int k, SplinePointType type, double x, double y)
    {
        // Each point takes slotsPerPoint doubles of values; its type is stored as the enum value
        // divided by 100.
        double* point = values.data() + k * spline::slotsPerPoint;
        point[spline::slot::x] = x;
        point[spline::slot::y] = y;
        point[spline::slot::type] = static_cast<int>(type) / 100.0;
    };
    setPoint(0, SplinePointType::Start, 0.0, 0.0);
    setPoint(1, SplinePointType::Linear, 1.0, 1.0);
    for (int k = 2; k < spline::numPoints; ++k)
        setPoint(k, SplinePointType::EndMarker, 0.0, 0.0);
    return splineShapeDocument(values.data());
}
} // namespace

OscillatorShapeSetting parseOscillatorShapeSetting(const std::string& setting)
{
    const auto [slot, shape] = numberedSetting("--osc-shape", setting, 3, "S");
    // "saw" is matched first, so it never reaches the file or built-in lookup, even when a file of
    // that name exists.
    if (shape == "saw")
        return { slot, shape, sawShapeDocument().toStdString() };
    return { slot, shape, shapeDocument("--osc-shape", shape, "saw or a built-in shape: " + builtInShapeList()) };
}
