// Shaping a token list into a tree of at most three tokens per level. The passes bind unary
// signs first, then each operator in turn: power, divide, multiply, minus, plus. Modulo is never
// grouped, so it only works between two operands that are already whole.
//
// Each pass walks the list once and resumes after every group it makes, so a chain of one
// operator is paired from the left in twos: a - b - c - d becomes (a - b) - (c - d). Passes are
// repeated until they change nothing; each repeat shortens the list, so they end.

#include "script/ScriptErrors.h"
#include "script/Tokens.h"

namespace MirlScript
{
namespace
{
TokenPtr composed(TokenList tokens, Variables& variables)
{
    return std::make_shared<MirlExpression>(std::move(tokens), variables);
}

// "+ +" and "- -" become "+", "+ -" and "- +" become "-", pairwise from the left.
bool mergeSignPairs(TokenList& tokens)
{
    TokenList merged;
    merged.reserve(tokens.size());
    bool changed = false;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (i + 1 < tokens.size() && isSign(tokens[i]->type) && isSign(tokens[i + 1]->type))
        {
            merged.push_back(Token::makeOperator(tokens[i]->type == tokens[i + 1]->type ? TokenType::Plus : TokenType::Minus));
            ++i;
            changed = true;
        }
        else
        {
            merged.push_back(tokens[i]);
        }
    }
    tokens.swap(merged);
    return changed;
}

// A sign at the start or right after an operator takes the token after it as its operand.
bool bindUnarySigns(TokenList& tokens, Variables& variables)
{
    TokenList bound;
    bound.reserve(tokens.size());
    bool changed = false;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const bool unary = isSign(tokens[i]->type) && (i == 0 || isOperator(tokens[i - 1]->type));
        if (!unary)
        {
            bound.push_back(tokens[i]);
            continue;
        }
        if (i + 1 >= tokens.size())
            throw ParseError("bad end in -");
        bound.push_back(composed({ tokens[i], tokens[i + 1] }, variables));
        ++i;
        changed = true;
    }
    tokens.swap(bound);
    return changed;
}
} // namespace

TokenList MirlExpression::groupNegations(TokenList tokens, Variables& variables)
{
    for (;;)
    {
        if (mergeSignPairs(tokens))
            continue;
        if (!bindUnarySigns(tokens, variables))
            return tokens;
    }
}

TokenList MirlExpression::groupTokens(TokenList tokens, TokenType type, Variables& variables)
{
    while (tokens.size() >= 4)
    {
        TokenList grouped;
        grouped.reserve(tokens.size());
        bool changed = false;
        for (size_t k = 0; k < tokens.size(); ++k)
        {
            if (k + 2 < tokens.size() && tokens[k + 1]->type == type)
            {
                grouped.push_back(composed({ tokens[k], tokens[k + 1], tokens[k + 2] }, variables));
                k += 2;
                changed = true;
            }
            else
            {
                grouped.push_back(tokens[k]);
            }
        }
        tokens.swap(grouped);
        if (!changed)
            break;
    }
    return tokens;
}

void MirlExpression::group()
{
    if (tokens.size() < 4)
        return;
    tokens = groupNegations(std::move(tokens), *variables);
    for (const auto type : { TokenType::Power, TokenType::Divide, TokenType::Multiply, TokenType::Minus, TokenType::Plus })
        tokens = groupTokens(std::move(tokens), type, *variables);
    if (tokens.size() >= 4)
        throw ParseError("Syntax error, unable to split tokens");
}
} // namespace MirlScript
