/*
 * Splits a script's text into expressions, parses each one against the shared Variables, and sums
 * their values when evaluated. Each part carries a table of origins through trimming and macro
 * expansion, so that a ParseError raised inside an expression is reported at an offset in the
 * whole text.
 */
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
    const size_t wholeStart = leadingWhiteSpace(text);
    size_t start = 0;
    // The <= lets a last empty part through: for "a," the parts are "a" and an empty one at the
    // end, which is skipped, and an empty whole gives one empty part.
    while (start <= whole.size())
    {
        const size_t end = std::min(whole.find_first_of("\n,", start), whole.size());
        const std::string untrimmed = whole.substr(start, end - start);
        std::string part = trimmed(untrimmed);
        // Where each character of the part stood in text, so that an error points into text.
        std::vector<size_t> origins(part.size() + 1);
        for (size_t i = 0; i < origins.size(); ++i)
            origins[i] = wholeStart + start + leadingWhiteSpace(untrimmed) + i;
        // This must come after origins is filled, because origins needs start at the part's own
        // beginning.
        start = end + 1;

        // Only the part that begins with "//" is skipped; a comma on a comment line starts a new
        // part, and that part is parsed.
        if (part.empty() || part.compare(0, 2, "//") == 0)
            continue;
        // Each macro works on the result of the ones before it, and origins is rewritten along
        // with the text.
        for (const auto& [pattern, replacement] : macros)
            part = replacedAll(std::move(part), pattern, replacement, &origins);
        try
        {
            expressions.push_back(std::make_shared<MirlExpression>(part, variableList));
        }
        catch (ParseError& error)
        {
            // The position counts within part; clamping sends a position past its end to the
            // origin one past the part.
            if (error.hasPosition())
                error.position = origins[std::min(error.position, origins.size() - 1)];
            throw;
        }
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
