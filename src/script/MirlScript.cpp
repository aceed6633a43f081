#include "script/MirlScript.h"

#include "script/FunctionLibrary.h"
#include "script/TextTools.h"

namespace MirlScript
{
MirlScript::MirlScript(const std::string& text, Variables& variableList) : variables(&variableList)
{
    if (text.size() > kMaxScriptLength)
        throw ParseError("script longer than " + std::to_string(kMaxScriptLength) + " characters");

    const std::string whole = trimmed(text);
    size_t start = 0;
    while (start <= whole.size())
    {
        const size_t end = std::min(whole.find_first_of("\n,", start), whole.size());
        std::string part = trimmed(whole.substr(start, end - start));
        start = end + 1;

        if (part.empty() || part.compare(0, 2, "//") == 0)
            continue;
        for (const auto& [pattern, replacement] : macros)
            part = replacedAll(std::move(part), pattern, replacement);
        expressions.push_back(std::make_shared<MirlExpression>(part, variableList));
    }
}

double MirlScript::getValue() const
{
    double sum = 0.0;
    for (const auto& expression : expressions)
        sum += expression->getValue();
    return sum;
}
} // namespace MirlScript
