/*
 * Pins down how script texts are read and evaluated: how operator chains group, the kind and exact
 * message of each error and which is met first, that a parsed script reads its variables at each
 * evaluation, that a divisor making the result 0 skips its dividend, how parts, comments and
 * blanks add up, where a parenthesis ends, the nesting and length bounds, and the offsets
 * findExpressionProblem points at. valueOf evaluates a text; outcomeOf runs a callable and records
 * the kind and message of what it raised.
 */
#include "ScriptTestSupport.h"

#include "script/ExpressionTable.h"
#include "script/ScriptLimits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using scripttest::outcomeOf;
using scripttest::Raised;
using scripttest::valueOf;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nestedParentheses(size_t depth, const std::string& inner = "1")
{
    return repeated("(", depth) + inner + repeated(")", depth);
}
} // namespace

TEST(ExpressionParser, GroupsAndEvaluatesOperatorsAsDocumented)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // The results show the pairing at work: 16/4/2/2 is 4/1 = 4 rather than the 1 that strict left
    // to right would give, and -7.5%2 takes -8 mod 2 = 0, keeping the dividend's sign.
    const Case cases[] = {
        { "2*3+4", 10 },
        { "2+3*4", 14 },
        { "2^3^2", 64 },       // (2^3)^2
        { "1-2-3-4", 0 },      // (1-2)-(3-4): a chain is paired from the left in twos
        { "16/4/2/2", 4 },     // (16/4)/(2/2)
        { "1-2-3", -4 },       // (1-2)-3
        { "1-2-3-4-5", -5 },   // ((1-2)-(3-4))-5
        { "8/4*2", 4 },        // divide is grouped before multiply: (8/4)*2, not 8/(4*2)
        { "2*3^2", 18 },
        { "1-2+3", 2 },        // minus is grouped before plus: (1-2)+3, not 1-(2+3)
        { "2*-3", -6 },
        { "-2^2", 4 },         // the sign binds to the token after it
        { "2^-1", 0.5 },
        { "3--2", 5 },         // "- -" merges into "+"
        { "3-+-2", 5 },
        { "---2*4", -8 },
        { "(2+3)%4", 1 },
        { "5%0.4", 0 },        // 0.4 rounds to 0
        { "-7%3", -1 },        // the sign of the dividend
        { "7.5%3", 2 },        // 7.5 rounds to 8
        { "-7.5%2", 0 },       // -7.5 rounds away from zero to -8
        { "1/0", 0 },
        { "0/0", 0 },
        { "(-8)^(1/3)", notANumber }, // negative base, fractional power
        { "40.", 40 },
        { ".20", 0.2 },
        { "  7 ", 7 },
        { "((((3))))", 3 },
        { "pi", 3.141592653589793 },
        { "e", 2.718281828459045 },
        { "2*pi", 2 * 3.141592653589793 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const double value = valueOf(c.text);
        // EXPECT_DOUBLE_EQ fails when both sides are NaN, so a NaN expectation only asks the value
        // to be NaN; the others may differ by a few ulps, which pi and e need.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
    }
}

TEST(ExpressionParser, RaisesEachErrorWithItsExactMessage)
{
    struct Case
    {
        const char* text;
        Raised raised;
        const char* message;
    };
    // Kind and message are pinned together. In the last group, "(--3)+()" meets the lone sign on
    // the left first, while in "(--3)/()" and "(--3)%()" the empty divisor is read first and its
    // error is the one reported.
    const Case cases[] = {
        // Parsing.
        { "sin (w)", Raised::ParseError, "syntax error sin (w)" }, // the name must touch its parenthesis
        { "2+q*3", Raised::ParseError, "syntax error q*3" },
        { "2\t+1", Raised::ParseError, "syntax error \t+1" },      // only the space is skipped inside
        { "(1+2", Raised::ParseError, "no matching parenthesis" },
        { "sin(w", Raised::ParseError, "no matching parenthesis" },
        { "2*3*-", Raised::ParseError, "bad end in -" },
        { "- - - -", Raised::ParseError, "bad end in -" },         // merges down to one lone sign
        { "7%3%2", Raised::ParseError, "Syntax error, unable to split tokens" },
        { "1 2 3 4", Raised::ParseError, "Syntax error, unable to split tokens" },
        // Evaluation.
        { "--3", Raised::RunTimeError, "can't get value from (-)" }, // three tokens are not grouped
        { "+", Raised::RunTimeError, "can't get value from (+)" },
        { "2*(*)", Raised::RunTimeError, "can't get value from (*)" },
        { "2 3", Raised::ParseError, "Syntax error, unhandled case 2 3" },
        { "1.5.5", Raised::ParseError, "Syntax error, unhandled case 1.5.5" }, // "1.5" and ".5"
        { "1+", Raised::ParseError, "Syntax error, unhandled case 1+" },
        { "2 3 4", Raised::ParseError, "Syntax error, unhandled case 2 3 4" },
        { "2*()", Raised::ParseError, "Syntax error, unable to split tokens" }, // an empty pair has no tokens
        { "1+(2 3)", Raised::ParseError, "Syntax error, unhandled case 2 3" },  // the inner text, trimmed
        // Left before right, but the divisor before the dividend.
        { "(--3)+()", Raised::RunTimeError, "can't get value from (-)" },
        { "()+(--3)", Raised::ParseError, "Syntax error, unable to split tokens" },
        { "(--3)/()", Raised::ParseError, "Syntax error, unable to split tokens" },
        { "(--3)%()", Raised::ParseError, "Syntax error, unable to split tokens" },
        { "sqrt(--3)", Raised::RunTimeError, "can't get value from (-)" },
        // Messages quote the text after macro expansion.
        { "window1window2", Raised::ParseError, "Syntax error, unhandled case ((-cos(2*pi*w)/2)+0.5)(sin(w*pi))" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // valueOf runs inside outcomeOf, so whatever it raises is caught and recorded; a case that
        // raises nothing yields Raised::Nothing with an empty message and fails on the kind.
        const auto outcome = outcomeOf([&] { valueOf(c.text); });
        EXPECT_EQ(outcome.raised, c.raised) << scripttest::toString(outcome.raised);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TEST(ExpressionParser, ParsedExpressionsReadVariablesByAddressAtEachEvaluation)
{
    MirlScript::Variables variables;
    const MirlScript::MirlScript script("x*100 + y*10 + z - w", variables);
    for (const auto& [x, y, z, w] : { std::array<double, 4> { 1, 2, 3, 4 }, std::array<double, 4> { -0.5, 0.25, 8, 0 } })
    {
        // Writes go through both getVar's reference and getVarAsPtr's pointer after the script was
        // built, and the next getValue sees both, so the script reads each variable where it lives
        // at every evaluation rather than a value taken at parse time.
        variables.getVar("x") = x;
        *variables.getVarAsPtr("y") = y;
        variables.getVar("z") = z;
        variables.getVar("w") = w;
        EXPECT_DOUBLE_EQ(script.getValue(), x * 100 + y * 10 + z - w);
    }

    // An unknown name raises a ParseError from the accessor itself, and "xy" is refused whole
    // rather than read as x and y.
    const auto missing = outcomeOf([&] { variables.getVar("q"); });
    EXPECT_EQ(missing.raised, Raised::ParseError);
    EXPECT_EQ(missing.message, "error at variable q");
    EXPECT_EQ(outcomeOf([&] { variables.getVarAsPtr("xy"); }).message, "error at variable xy");
}

TEST(ExpressionParser, DivisorThatMakesTheResultZeroSkipsTheDividend)
{
    // The dividend cannot be evaluated; it is only reached when the divisor is not 0 (or, for
    // the modulo, does not round to 0).
    MirlScript::Variables variables;
    const MirlScript::MirlScript divide("(--3)/w", variables);
    const MirlScript::MirlScript modulo("(--3)%w", variables);
    struct Case
    {
        double w;
        bool divideRaises;
        bool moduloRaises;
    };
    // At w = 0 both divisors are 0 and both give 0 untouched; 0.4 is a nonzero divisor that rounds
    // to 0, so only the divide raises; 0.5 and -0.5 round away from zero to 1 and -1, so both
    // raise.
    for (const Case& c : { Case { 0.0, false, false }, Case { 0.4, true, false }, Case { 0.5, true, true }, Case { -0.5, true, true } })
    {
        SCOPED_TRACE(c.w);
        variables.getVar("w") = c.w;
        const auto divided = outcomeOf([&] { EXPECT_EQ(divide.getValue(), 0.0); });
        const auto reduced = outcomeOf([&] { EXPECT_EQ(modulo.getValue(), 0.0); });
        EXPECT_EQ(divided.raised, c.divideRaises ? Raised::RunTimeError : Raised::Nothing);
        EXPECT_EQ(reduced.raised, c.moduloRaises ? Raised::RunTimeError : Raised::Nothing);
    }
}

TEST(ExpressionParser, ScriptSumsItsPartsAndSkipsCommentsAndBlanks)
{
    struct Case
    {
        const char* text;
        double w;
        double expected;
    };
    // valueOf's second argument sets w, and x follows as 2w - 1: at w = 0.75 x is 0.5, so "x,1"
    // sums to 1.5; at w = 0.5 window1 is -cos(pi)/2 + 0.5 = 1, by the expansion quoted in the
    // error-message test.
    const Case cases[] = {
        { "x,1", 0.75, 0.5 + 1 },
        { "x\n1", 0.75, 0.5 + 1 },
        { "// a comment\n2", 0, 2 },
        { "  //2, 3 ", 0, 3 },            // the comment ends at the comma
        { "1,,\n\r\n, 2 ,", 0, 3 },       // empty parts and carriage returns
        { "", 0, 0 },
        { "// nothing but a comment", 0, 0 },
        { "w, w, w", 0.25, 0.75 },
        { "window2", 0.5, 1 },           // macros expand before parsing
        { "window1*2", 0.5, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(valueOf(c.text, c.w), c.expected);
    }
}

TEST(ExpressionParser, ParenthesisReachesItsMatchAndNoFurther)
{
    MirlScript::Variables variables;
    size_t consumed = 0;
    // consumed counts "( 1+(2*3) )", 11 characters up to and including the matching parenthesis;
    // "*4+(5)" is left for the caller, and the inner text comes back without its surrounding
    // blanks.
    const auto inner = MirlScript::MirlExpression::parenthesisToExpression("( 1+(2*3) )*4+(5)", consumed, variables);
    EXPECT_EQ(consumed, 11u);
    EXPECT_EQ(inner->getText(), "1+(2*3)");
    EXPECT_DOUBLE_EQ(inner->getValue(), 7);

    // An empty pair consumes both characters and yields an expression with no tokens, which is
    // what raises "unable to split tokens" once a value is asked of it.
    const auto empty = MirlScript::MirlExpression::parenthesisToExpression("()", consumed, variables);
    EXPECT_EQ(consumed, 2u);
    EXPECT_TRUE(empty->getTokens().empty());
}

TEST(ExpressionParser, RefusesDeepNestingAndOverlongTextsWithoutExhaustingTheStack)
{
    const std::string tooDeep = "parentheses nested deeper than 64 levels";
    const std::string tooLong = "script longer than 65536 characters";
    const size_t limit = MirlScript::kMaxParenthesisNesting;
    const size_t length = MirlScript::kMaxScriptLength;
    // Fills a text up to exactly the length bound with harmless terms.
    const auto paddedTo = [](std::string text, size_t size) {
        // With the 65536 the messages name, paddedTo("1", 65536) adds 32767 "+1" pieces for 65535
        // characters and then one space, while paddedTo("1", 65537) lands on 65537 with pairs
        // alone.
        while (text.size() + 2 <= size)
            text += "+1";
        return text.size() < size ? text + " " : text;
    };
    // Every level as long as the bound allows: grouping deepens the tree within each level.
    const auto longLevels = [&] {
        // With 64 levels and 65536 characters, perLevel is (65536 - 129) / 128 = 510, so each
        // level adds 1022 characters and the whole text is 1 + 64 * 1022 = 65409, within the
        // length bound at full depth.
        const size_t perLevel = (length - 2 * limit - 1) / (2 * limit);
        std::string text = "1";
        for (size_t level = 0; level < limit; ++level)
            text = "(" + repeated("1-", perLevel) + text + ")";
        return text;
    }();
    struct Case
    {
        std::string label;
        std::string text;
        std::string error; // empty: parses
    };
    // 32 copies of "(sin(" open 64 levels and "(1)" makes 65, so calls and parentheses share one
    // depth count; nestedParentheses(32767) is 65535 characters, within the length bound, so depth
    // refuses it; 65536 opening parentheses report the missing match, not the depth; 8191 copies
    // of "window3+" plus "1" are 65529 characters as written, and only their expansion passes the
    // bound.
    const Case cases[] = {
        { "parentheses at the limit", nestedParentheses(limit), "" },
        { "one level more", nestedParentheses(limit + 1), tooDeep },
        { "function calls at the limit", repeated("sin(", limit) + "1" + repeated(")", limit), "" },
        { "function calls one level more", repeated("abs(", limit + 1) + "1" + repeated(")", limit + 1), tooDeep },
        { "calls and parentheses count together", repeated("(sin(", limit / 2) + "(1)" + repeated("))", limit / 2), tooDeep },
        { "long chains at every level", longLevels, "" },
        { "nested as deep as the length allows", nestedParentheses(length / 2 - 1), tooDeep },
        { "unclosed at any depth", repeated("(", length), "no matching parenthesis" },
        { "script at the length bound", paddedTo("1", length), "" },
        { "one character more", paddedTo("1", length + 1), tooLong },
        { "a huge paste", nestedParentheses(1 << 20), tooLong },
        { "macros that expand beyond the bound", repeated("window3+", length / 8 - 1) + "1", "expression longer than 65536 characters" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Construction and one evaluation both run inside outcomeOf, so a bound raised at either
        // stage is caught; an empty error means neither may raise.
        const auto outcome = outcomeOf([&] {
            MirlScript::Variables variables;
            const MirlScript::MirlScript script(c.text, variables);
            script.getValue();
        });
        EXPECT_EQ(outcome.raised, c.error.empty() ? Raised::Nothing : Raised::ParseError);
        EXPECT_EQ(outcome.message, c.error);
    }

    // A single expression has the same bound as a script.
    MirlScript::Variables variables;
    EXPECT_EQ(outcomeOf([&] { MirlScript::MirlExpression(paddedTo("1", length + 1), variables); }).message,
              "expression longer than 65536 characters");
}

// A text that does not parse says where reading stopped: an offset in the text as written,
// through nested parentheses, the parts of a script and the macros expanded in them.
TEST(ExpressionProblems, PointAtWhereReadingStoppedInTheTextAsWritten)
{
    struct Case
    {
        const char* text;
        size_t position;
        const char* message;
    };
    const Case cases[] = {
        { "q", 0, "syntax error q" },
        { "w+q", 2, "syntax error q" },
        { "sin(w*q)", 6, "syntax error q" },
        { "(((w+q)))", 5, "syntax error q" },
        { "( w + ( z*  q ))", 12, "syntax error q" },
        { "w+(1-z", 2, "no matching parenthesis" },
        { "sin(w", 3, "no matching parenthesis" },
        { "w, z*q", 5, "syntax error q" },
        { "w\n  // comment\n  x*q", 19, "syntax error q" },
        { "   w+q   ", 5, "syntax error q" },
        { "window1*q", 8, "syntax error q" },
        { "window2+window1+q", 16, "syntax error q" },
        { "w*window3#", 9, "syntax error #" },
    };
    // Offsets count the text as written: in "w\n  // comment\n  x*q" q sits at 19, past two
    // newlines, four spaces and the ten-character comment; in "window2+window1+q" it sits at 16
    // though the expanded text is longer; a missing match is reported at its opening parenthesis.
    for (const auto& c : cases)
    {
        const auto problem = MirlScript::findExpressionProblem(c.text);
        ASSERT_TRUE(problem.has_value()) << c.text;
        EXPECT_EQ(problem->message, c.message) << c.text;
        ASSERT_TRUE(problem->position.has_value()) << c.text;
        EXPECT_EQ(*problem->position, c.position) << c.text;
    }
    // Where the text reads but its parts cannot be grouped, there is no one place to point at.
    const auto grouping = MirlScript::findExpressionProblem("7%3%2");
    ASSERT_TRUE(grouping.has_value());
    EXPECT_FALSE(grouping->position.has_value());
    EXPECT_FALSE(MirlScript::findExpressionProblem("sin(2*pi*w)*(1-z)").has_value());
}
