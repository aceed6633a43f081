// Reading an expression's text into tokens, one parenthesis level at a time.

#include "script/ScriptErrors.h"
#include "script/ScriptLimits.h"
#include "script/TextTools.h"
#include "script/Tokens.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace MirlScript
{
namespace
{
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest run of digits with at most one point, from position.
size_t numberLength(const std::string& text, size_t position)
{
    size_t end = position;
    bool seenPoint = false;
    // A second point ends the number, so "1.2.3" reads as "1.2" and then ".3".
    while (end < text.size() && (isDigit(text[end]) || (text[end] == '.' && !seenPoint)))
        seenPoint |= text[end++] == '.';
    return end - position;
}

// Digits with at most one point, such as "40.", ".20" or "7". A lone "." reads as 0.
double readDecimal(std::string_view digits)
{
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    // from_chars also fails for a lone "."; that case, and any other error, reaches the 0.0 at the
    // end.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Only the digits before the point can make a plain decimal too large; otherwise it is
        // too small to be anything but 0.
        const auto integerDigits = digits.substr(0, digits.find('.'));
        const auto firstSignificant = integerDigits.find_first_not_of('0');
        // With at most 300 significant integer digits, a value stays below 1e300 and fits a
        // double, so a range error can only be underflow; "1" followed by 400 zeros gives
        // infinity, and "0." followed by 400 zeros and a "1" gives 0.
        const bool large = firstSignificant != std::string_view::npos && integerDigits.size() - firstSignificant > 300;
        return large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return result.ec == std::errc() ? value : 0.0;
}

TokenType operatorType(char c, bool& found)
{
    found = true;
    switch (c)
    {
    case '+': return TokenType::Plus;
    case '-': return TokenType::Minus;
    case '*': return TokenType::Multiply;
    case '/': return TokenType::Divide;
    case '^': return TokenType::Power;
    case '%': return TokenType::Modulo;
    // Plus is only a placeholder here, so callers must check found before they use the result.
    default: found = false; return TokenType::Plus;
    }
}

bool startsWithAt(const std::string& text, size_t position, std::string_view prefix)
{
    return text.compare(position, prefix.size(), prefix) == 0;
}
} // namespace

MirlExpression::MirlExpression(const std::string& sourceText, Variables& variableList)
    : Token(TokenType::Composed), variables(&variableList)
{
    // The check comes before trimming, so it counts the white space around the text as well.
    if (sourceText.size() > kMaxScriptLength)
        throw ParseError("expression longer than " + std::to_string(kMaxScriptLength) + " characters");
    text = trimmed(sourceText);
    try
    {
        tokenise(0);
    }
    catch (ParseError& error)
    {
        // Tokenising sees the trimmed text, so positions are shifted by the white space that was
        // cut from its front. Errors from group() are thrown outside this try and carry no
        // position.
        error.shiftPosition(leadingWhiteSpace(sourceText));
        throw;
    }
    group();
}

// This constructor handles a parenthesised level. It has no length check, since its text is cut
// from a text already checked, and no shift, which parenthesisToExpression adds.
MirlExpression::MirlExpression(const std::string& sourceText, Variables& variableList, int nesting)
    : Token(TokenType::Composed), text(trimmed(sourceText)), variables(&variableList)
{
    tokenise(nesting);
    group();
}

MirlExpression::MirlExpression(TokenList groupedTokens, Variables& variableList)
    : Token(TokenType::Composed), tokens(std::move(groupedTokens)), variables(&variableList)
{
}

// source must begin with "(", so depth is at least 1 before any ")" is seen. For "(a(b))c" the ")"
// at index 5 brings depth back to 0: consumed becomes 6 and inside becomes "a(b)".
std::shared_ptr<MirlExpression> MirlExpression::parenthesisToExpression(std::string_view source, size_t& consumed,
                                                                        Variables& variableList, int nesting)
{
    int depth = 0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        if (source[i] == '(')
            ++depth;
        else if (source[i] == ')' && --depth == 0)
        {
            // The depth is checked once the matching ")" is found and before the recursion, so
            // each level adds at most one frame. Position 0 points at the "(".
            if (nesting + 1 > kMaxParenthesisNesting)
                throw ParseError("parentheses nested deeper than " + std::to_string(kMaxParenthesisNesting) + " levels", 0);
            consumed = i + 1;
            const std::string_view inside = source.substr(1, i - 1);
            try
            {
                return std::shared_ptr<MirlExpression>(new MirlExpression(std::string(inside), variableList, nesting + 1));
            }
            catch (ParseError& error)
            {
                // The 1 skips the "(" and the white space counts what the inner constructor
                // trimmed, which makes the position relative to source.
                error.shiftPosition(1 + leadingWhiteSpace(std::string(inside)));
                throw;
            }
        }
    }
    throw ParseError("no matching parenthesis", 0);
}

void MirlExpression::tokenise(int nesting)
{
    const std::string_view view(text);
    size_t position = 0;
    while (position < text.size())
    {
        const char c = text[position];
        // Only a plain space is skipped. Other white space inside the text, and a stray ")", reach
        // the syntax error at the end.
        if (c == ' ')
        {
            ++position;
            continue;
        }

        // Numbers are read before operators, so "-3" becomes a Minus and a Number; signs are
        // joined later, in grouping.
        if (const size_t length = numberLength(text, position); length > 0)
        {
            tokens.push_back(makeNumber(readDecimal(view.substr(position, length))));
            position += length;
            continue;
        }

        bool isOperatorCharacter = false;
        const TokenType operatorToken = operatorType(c, isOperatorCharacter);
        if (isOperatorCharacter)
        {
            tokens.push_back(makeOperator(operatorToken));
            ++position;
            continue;
        }

        if (c == '(')
        {
            size_t consumed = 0;
            tokens.push_back(parenthesisAt(position, consumed, nesting));
            position += consumed;
            continue;
        }

        // Functions come before constants, and constants before variables. Each list matches by
        // prefix in its own order and the first match wins. A function name with no "(" after it
        // falls through to the later lists.
        bool matched = false;
        for (size_t index = 0; index < knownFunctions.size() && !matched; ++index)
        {
            const std::string_view name = knownFunctions[index];
            const size_t open = position + name.size();
            if (startsWithAt(text, position, name) && open < text.size() && text[open] == '(')
            {
                size_t consumed = 0;
                auto argument = parenthesisAt(open, consumed, nesting);
                // The token keeps the index into knownFunctions, and str() uses it to find the
                // name again.
                tokens.push_back(std::make_shared<MirlFunction1>(static_cast<int>(index), std::move(argument)));
                position = open + consumed;
                matched = true;
            }
        }
        if (matched)
            continue;

        for (const auto& [name, value] : knownConstans)
        {
            if (startsWithAt(text, position, name))
            {
                tokens.push_back(makeNumber(value));
                position += std::string_view(name).size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;

        if (const auto* variable = variables->findPrefixOf(text, position))
        {
            // The token holds the address of the value inside Variables, so later changes to the
            // variable are seen when the token is evaluated.
            tokens.push_back(makeVariable(&variable->second));
            position += variable->first.size();
            continue;
        }

        // The position is an offset in text, the trimmed form, and the message quotes everything
        // from there to the end.
        throw ParseError("syntax error " + text.substr(position), position);
    }
}

std::shared_ptr<MirlExpression> MirlExpression::parenthesisAt(size_t position, size_t& consumed, int nesting)
{
    try
    {
        return parenthesisToExpression(std::string_view(text).substr(position), consumed, *variables, nesting);
    }
    catch (ParseError& error)
    {
        // The nested reader counts from the "(", so adding position makes the offset relative to
        // text.
        error.shiftPosition(position);
        throw;
    }
}
} // namespace MirlScript
