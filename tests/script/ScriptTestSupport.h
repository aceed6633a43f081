/*
 * Helpers shared by the script tests. valueOf parses a text, sets the position variables and
 * evaluates it. outcomeOf runs an action and reports which kind of script exception it threw,
 * along with its message.
 */
#pragma once

#include "script/MirlScript.h"

#include <functional>
#include <string>

namespace scripttest
{
// Sets the positions as the table builder does: x = 2w - 1, y = 2z - 1.
inline void setPositions(MirlScript::Variables& variables, double w, double z)
{
    // For example, w = 0.25 gives x = -0.5.
    variables.getVar("w") = w;
    variables.getVar("x") = 2.0 * w - 1.0;
    variables.getVar("z") = z;
    variables.getVar("y") = 2.0 * z - 1.0;
}

inline double valueOf(const std::string& text, double w = 0.0, double z = 0.0)
{
    MirlScript::Variables variables;
    // The script is built over this same Variables object before the positions are written, so
    // getValue reads the positions set on the next line.
    const MirlScript::MirlScript script(text, variables);
    setPositions(variables, w, z);
    return script.getValue();
}

enum class Raised
{
    Nothing,
    ParseError,
    RunTimeError,
    OtherError,
};

struct Outcome
{
    Raised raised = Raised::Nothing;
    std::string message;
};

inline Outcome outcomeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const MirlScript::ParseError& error)
    {
        // Handlers are tried in order, so ParseError and RunTimeError are checked before the
        // general MirlScriptError.
        return { Raised::ParseError, error.message };
    }
    catch (const MirlScript::RunTimeError& error)
    {
        return { Raised::RunTimeError, error.message };
    }
    catch (const MirlScript::MirlScriptError& error)
    {
        return { Raised::OtherError, error.message };
    }
    // No exception gives Raised::Nothing with an empty message. Exceptions of other types pass
    // through to the caller.
    return {};
}

inline const char* toString(Raised raised)
{
    switch (raised)
    {
    case Raised::Nothing: return "nothing";
    case Raised::ParseError: return "ParseError";
    case Raised::RunTimeError: return "RunTimeError";
    case Raised::OtherError: return "another MirlScriptError";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}
} // namespace scripttest
