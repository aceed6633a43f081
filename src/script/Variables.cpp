/*
 * Keeps the four named values in a fixed list. It looks them up by name, by prefix for the
 * tokeniser, or by address.
 */
#include "script/Variables.h"

#include "script/ScriptErrors.h"

namespace MirlScript
{
Variables::Variables() : values { { "x", 0.0 }, { "y", 0.0 }, { "z", 0.0 }, { "w", 0.0 } } {}

double& Variables::getVar(const std::string& name)
{
    return *getVarAsPtr(name);
}

double* Variables::getVarAsPtr(const std::string& name)
{
    for (auto& entry : values)
        if (entry.first == name)
            return &entry.second;
    // This ParseError carries no position.
    throw ParseError("error at variable " + name);
}

const std::pair<std::string, double>* Variables::findPrefixOf(const std::string& text, size_t position) const
{
    for (const auto& entry : values)
        if (text.compare(position, entry.first.size(), entry.first) == 0)
            return &entry;
    return nullptr;
}

int Variables::indexOf(const double* value) const
{
    for (size_t i = 0; i < values.size(); ++i)
        if (&values[i].second == value)
            return static_cast<int>(i);
    return -1;
}
} // namespace MirlScript
