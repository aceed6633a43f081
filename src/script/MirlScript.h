#pragma once

// The wavetable expression language: a script of comma- or line-separated expressions over the
// variables x, y, z and w (see Variables.h), whose value is the sum of its expressions.
//
//   MirlScript::Variables variables;
//   MirlScript::MirlScript script("sin(2*pi*w)*(1-z), 0.1*saw(w*3)", variables);
//   variables.getVar("w") = 0.25;
//   double value = script.getValue();
//
// Parsing and evaluation raise MirlScriptError subclasses (ScriptErrors.h). ExpressionTable.h
// builds wavetable frames from a script.

#include "script/ScriptErrors.h"
#include "script/ScriptLimits.h"
#include "script/Tokens.h"
#include "script/Variables.h"

#include <memory>
#include <string>
#include <vector>

namespace MirlScript
{
class MirlScript
{
public:
    // Splits text at every newline and comma, skips empty parts and parts starting with "//",
    // expands the macros in each part and parses it. A text longer than kMaxScriptLength is
    // refused. variables must outlive the script.
    MirlScript(const std::string& text, Variables& variables);

    // The sum of the expressions' values, evaluated in text order.
    double getValue() const;

    const std::vector<std::shared_ptr<MirlExpression>>& getExpressions() const { return expressions; }
    Variables& getVariables() const { return *variables; }

private:
    std::vector<std::shared_ptr<MirlExpression>> expressions;
    Variables* variables;
};
} // namespace MirlScript
