#pragma once

#include <string>
#include <utility>
#include <vector>

namespace MirlScript
{
// The named inputs of a script, in lookup order: "x" (2w - 1), "y" (2z - 1), "z" (position in
// the table, 0..1) and "w" (position in the cycle, 0..1), all 0 at first.
//
// Parsed expressions keep the addresses of these values, so the list never grows or moves: set a
// value between evaluations and the next evaluation sees it. A Variables object must outlive
// every script parsed against it, and it is not copyable for the same reason.
class Variables
{
public:
    Variables();
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    // The value of the variable with exactly this name; ParseError "error at variable " + name
    // when there is none.
    double& getVar(const std::string& name);
    double* getVarAsPtr(const std::string& name);

    // The first variable whose name begins text at position (the tokeniser's rule), or null.
    const std::pair<std::string, double>* findPrefixOf(const std::string& text, size_t position) const;

    const std::vector<std::pair<std::string, double>>& entries() const { return values; }

    // Position of a value's address in entries(), or -1 when it belongs to another list.
    int indexOf(const double* value) const;

private:
    std::vector<std::pair<std::string, double>> values;
};
} // namespace MirlScript
