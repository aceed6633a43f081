// Evaluating the token tree. This is the reference meaning of an expression, errors included;
// CompiledScript computes the same values faster for trees that cannot raise.

#include "script/ScriptErrors.h"
#include "script/Tokens.h"

namespace MirlScript
{
double Token::getValue() const
{
    if (type == TokenType::Number)
        return number;
    if (type == TokenType::Variable)
        return *variable;
    throw RunTimeError("can't get value from " + str());
}

double MirlFunction1::getValue() const
{
    return kernels::apply(static_cast<FunctionId>(index), argument->getValue());
}

double MirlExpression::getValue() const
{
    switch (tokens.size())
    {
    case 1:
        return tokens[0]->getValue();

    case 2:
        if (tokens[0]->type == TokenType::Minus)
            return -tokens[1]->getValue();
        if (tokens[0]->type == TokenType::Plus)
            return tokens[1]->getValue();
        throw ParseError("Syntax error, unhandled case " + text);

    case 3:
    {
        const Token& left = *tokens[0];
        const Token& right = *tokens[2];
        switch (tokens[1]->type)
        {
        case TokenType::Plus: { const double l = left.getValue(); return l + right.getValue(); }
        case TokenType::Minus: { const double l = left.getValue(); return l - right.getValue(); }
        case TokenType::Multiply: { const double l = left.getValue(); return l * right.getValue(); }
        case TokenType::Power: { const double l = left.getValue(); return std::pow(l, right.getValue()); }
        // The divisor first: when it makes the result 0 the dividend is never evaluated.
        case TokenType::Divide:
        {
            const double r = right.getValue();
            return r == 0.0 ? 0.0 : kernels::divide(left.getValue(), r);
        }
        case TokenType::Modulo:
        {
            const double r = right.getValue();
            return kernels::roundHalfAway(r) == 0.0 ? 0.0 : kernels::modulo(left.getValue(), r);
        }
        default:
            throw ParseError("Syntax error, unhandled case " + text);
        }
    }

    default:
        throw ParseError("Syntax error, unable to split tokens");
    }
}
} // namespace MirlScript
