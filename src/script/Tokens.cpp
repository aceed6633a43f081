/*
 * Builds the plain operator, number and variable tokens and gives tokens the text used in
 * messages. A function call prints as its name and its argument's text; a number prints with the
 * shortest precision that reads back to the same value.
 */
#include "script/Tokens.h"

#include <cstdio>
#include <cstdlib>

namespace MirlScript
{
namespace
{
// Shortest text that reads back as the same double.
std::string numberText(double value)
{
    // Thirty-two characters hold a %.17g rendering of any double.
    char buffer[32];
    // Fifteen digits come first, so 0.1 prints as "0.1". The second pass uses 17 digits, which
    // reads back to any finite double; when neither matches, as for NaN, the buffer keeps the
    // 17-digit text.
    for (int precision : { 15, 17 })
    {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}
} // namespace

TokenPtr Token::makeOperator(TokenType type)
{
    return std::make_shared<Token>(type);
}

TokenPtr Token::makeNumber(double value)
{
    auto token = std::make_shared<Token>(TokenType::Number);
    token->number = value;
    return token;
}

TokenPtr Token::makeVariable(const double* value)
{
    auto token = std::make_shared<Token>(TokenType::Variable);
    // The pointer is not owned; it points into a Variables list.
    token->variable = value;
    return token;
}

std::string Token::str() const
{
    switch (type)
    {
    case TokenType::Plus: return "(+)";
    case TokenType::Minus: return "(-)";
    case TokenType::Multiply: return "(*)";
    case TokenType::Divide: return "(/)";
    case TokenType::Power: return "(4)";
    case TokenType::Modulo: return "(5)";
    case TokenType::Composed: return "(composed)";
    case TokenType::Number: return "(nr: " + numberText(number);
    case TokenType::Variable: return "(8)";
    // Function tokens fall to the "(9)" below; MirlFunction1 has its own str().
    case TokenType::Function: break;
    }
    return "(9)";
}

MirlFunction1::MirlFunction1(int functionIndex, std::shared_ptr<MirlExpression> functionArgument)
    : Token(TokenType::Function), index(functionIndex), argument(std::move(functionArgument))
{
}

std::string MirlFunction1::str() const
{
    return std::string(knownFunctions[static_cast<size_t>(index)]) + "(" + argument->getText() + ")";
}
} // namespace MirlScript
