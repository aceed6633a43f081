#pragma once

#include "script/FunctionLibrary.h"
#include "script/Variables.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MirlScript
{
// Values 0..5 are operators, 6..9 operands.
enum class TokenType
{
    Plus, Minus, Multiply, Divide, Power, Modulo, Composed, Number, Variable, Function
};

inline bool isOperator(TokenType type) { return type <= TokenType::Modulo; }
inline bool isSign(TokenType type) { return type == TokenType::Plus || type == TokenType::Minus; }

class Token;
using TokenPtr = std::shared_ptr<Token>;
using TokenList = std::vector<TokenPtr>;

// One piece of an expression. Operators, numbers and variables are plain tokens; parenthesised
// and grouped parts are MirlExpressions; function calls are MirlFunction1s. Tokens are shared
// between the lists that grouping builds and are never changed once made.
class Token
{
public:
    explicit Token(TokenType tokenType) : type(tokenType) {}
    virtual ~Token() = default;

    static TokenPtr makeOperator(TokenType type);
    static TokenPtr makeNumber(double value);
    static TokenPtr makeVariable(const double* value);

    // The number, or the variable's current value; RunTimeError "can't get value from " + str()
    // for an operator.
    virtual double getValue() const;

    // The form messages use: "(+)", "(-)", "(*)", "(/)", "(4)", "(5)", "(composed)", "(nr: " and
    // the value, "(8)" for a variable.
    virtual std::string str() const;

    const TokenType type;
    double number = 0.0;              // Number
    const double* variable = nullptr; // Variable: the value in its Variables list
};

// A parenthesised or grouped list of one to three tokens (more only in a text grouping could
// not split, which raises when parsed).
class MirlExpression : public Token
{
public:
    // Tokenises and groups text; raises ParseError. Text longer than kMaxScriptLength is refused.
    MirlExpression(const std::string& text, Variables& variables);

    // A group of tokens made while grouping; it has no text of its own.
    MirlExpression(TokenList groupedTokens, Variables& variables);

    // text begins with "(": the expression inside the matching parenthesis, parsed one nesting
    // level below `nesting`, and consumed set to the characters up to and including the ")".
    // ParseError "no matching parenthesis" when it is never closed, and a ParseError when the
    // new level would be deeper than kMaxParenthesisNesting.
    static std::shared_ptr<MirlExpression> parenthesisToExpression(std::string_view text, size_t& consumed,
                                                                   Variables& variables, int nesting = 0);

    // The grouping passes, each returning the regrouped list. See Grouping.cpp.
    static TokenList groupNegations(TokenList tokens, Variables& variables);
    static TokenList groupTokens(TokenList tokens, TokenType type, Variables& variables);

    double getValue() const override;

    const std::string& getText() const { return text; }
    const TokenList& getTokens() const { return tokens; }

private:
    MirlExpression(const std::string& text, Variables& variables, int nesting);
    void tokenise(int nesting);
    // parenthesisToExpression at position of text; a ParseError's position is made one in text.
    std::shared_ptr<MirlExpression> parenthesisAt(size_t position, size_t& consumed, int nesting);
    void group();

    std::string text;
    TokenList tokens;
    Variables* variables;
};

// A call of one of the knownFunctions on a parenthesised argument.
class MirlFunction1 : public Token
{
public:
    MirlFunction1(int functionIndex, std::shared_ptr<MirlExpression> functionArgument);

    double getValue() const override;
    std::string str() const override; // name(argument)

    const int index;
    const std::shared_ptr<MirlExpression> argument;
};
} // namespace MirlScript
