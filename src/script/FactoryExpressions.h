#pragma once

#include <array>
#include <optional>
#include <string>

namespace MirlScript
{
struct FactoryExpression
{
    const char* menuText;
    const char* expression;
};

// The expressions offered under "factory expression tables", in menu order. "init" is also
// the table every wavetable oscillator starts with.
extern const std::array<FactoryExpression, 12> factoryExpressions;

// The expression of the factory entry with this menu text, or nothing.
std::optional<std::string> factoryExpression(const std::string& menuText);
} // namespace MirlScript
