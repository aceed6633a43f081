/*
 * Checks that a script compiled by CompiledScript::compile gives the same doubles as the parse
 * tree's getValue, bit for bit, over factory expressions, hand-picked texts and random token
 * strings; that compile returns null for scripts whose evaluation can raise; and that evaluating
 * makes no heap allocation. compiledMatchesTree carries the comparison: it parses and compiles a
 * text, hands the compiled form all cycle positions once, then for each table position evaluates
 * in blocks and checks each result against the tree read at the same w and z.
 */
#include "ScriptTestSupport.h"

#include "script/CompiledScript.h"
#include "script/FactoryExpressions.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Cycle and table positions that reach walls, zero divisors and both ends of each, and enough
// cycle positions to span several blocks.
const std::vector<double> cyclePositions = [] {
    // 0 is the zero divisor of texts such as 1/w, and 1/6144 and 6143/6144 are the first step past
    // 0 and the last before 1; the loop adds j = 1, 12, ..., 6139, 559 more, for 567 positions in
    // all.
    std::vector<double> w = { 0.0, 1 / 6144.0, 0.125, 0.25, 1 / 3.0, 0.5, 0.75, 6143 / 6144.0 };
    for (int j = 1; j < 6144; j += 11)
        w.push_back(j / 6144.0);
    return w;
}();
// Each is handed over with 2z - 1 beside it: -1, 0 and 1 at the start, middle and end.
const std::vector<double> tablePositions = { 0.0, 1 / 255.0, 0.5, 1.0 };

// Evaluates compiled and tree forms at every pair of positions and reports the first difference.
::testing::AssertionResult compiledMatchesTree(const std::string& text)
{
    MirlScript::Variables variables;
    std::unique_ptr<MirlScript::MirlScript> parsed;
    try
    {
        parsed = std::make_unique<MirlScript::MirlScript>(text, variables);
    }
    catch (const MirlScript::MirlScriptError& error)
    {
        return ::testing::AssertionFailure() << "does not parse: " << error.message;
    }
    const MirlScript::MirlScript& script = *parsed;
    const auto compiled = MirlScript::CompiledScript::compile(script);
    if (compiled == nullptr)
        return ::testing::AssertionFailure() << "not compiled";

    std::vector<double> x;
    for (double w : cyclePositions)
        x.push_back(2 * w - 1);
    compiled->setCyclePositions(cyclePositions.data(), x.data(), static_cast<int>(x.size()));
    for (double z : tablePositions)
    {
        compiled->setTablePosition(z, 2 * z - 1);
        // Block by block, as a frame is evaluated, from starts that do not fall on a block.
        std::vector<double> out(cyclePositions.size());
        // The first block is 3 long and each later one kMaxBlockSize, so every later start is 3
        // plus a multiple of the block size; the min trims the last block to what remains of the
        // 567 outputs.
        for (int start = 0, n = 3; start < static_cast<int>(out.size()); start += n, n = MirlScript::CompiledScript::kMaxBlockSize)
            compiled->evaluate(start, std::min(n, static_cast<int>(out.size()) - start), out.data() + start);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // The tree reads the variables it was parsed with, so setting them here is what moves
            // its next getValue to this w and z.
            scripttest::setPositions(variables, cyclePositions[i], z);
            const double expected = script.getValue();
            if (!sameValue(out[i], expected))
                return ::testing::AssertionFailure() << "at w = " << cyclePositions[i] << ", z = " << z << ": compiled " << out[i]
                                                     << ", tree " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(CompiledScript, GivesTheTreesValuesBitForBit)
{
    for (const auto& entry : MirlScript::factoryExpressions)
        EXPECT_TRUE(compiledMatchesTree(entry.expression)) << entry.menuText;

    const char* const others[] = {
        "w", "2", "", "x, y, z, -w",
        "1/w + (5%w) + (w%0.4) + ((x*3)%(z*4))",  // zero divisors select 0
        "-(-0)", "0*-1",                          // signed zeros
        "sqrt(x) + (-8)^(1/3) + 10^400 - 10^400", // NaN and infinities
        "sign(sqrt(x)) + square(sqrt(x)) + rint(x*2.5) + atan(y) + tan(w) + abs(x) + wrap(x*7) + tfold(y*9)",
        "2^3^2 + 1-2-3-4 + 16/4/2/2 + -2^2 + 2*-3 + ---w",
        "window1 + window2 + window3",
        "x*x*x*x*x*x*x*x*x*x*x*x*x*x*x*x*x + sin(sin(sin(sin(w))))",
    };
    for (const char* text : others)
        EXPECT_TRUE(compiledMatchesTree(text)) << text;
}

// compile must refuse any text whose evaluation can raise, even one that raises only at some
// positions, as (--3)/w does; a division by zero or a NaN does not raise, so those texts still
// compile.
TEST(CompiledScript, LeavesScriptsThatCanRaiseToTheTree)
{
    struct Case
    {
        const char* text;
        bool compiled;
    };
    const Case cases[] = {
        { "--3", false },        // an operator used as a value
        { "w+()", false },       // an empty pair
        { "2 3", false },        // two operands without an operator
        { "(--3)/w", false },    // raises only where w is not 0
        { "w, +", false },       // any part of the script
        { "1/w", true },
        { "sqrt(-1)", true },    // NaN is a value, not an error
    };
    for (const Case& c : cases)
    {
        MirlScript::Variables variables;
        // The constructor is outside any try block, so each of these texts must construct without
        // throwing; what can go wrong comes only when it is evaluated.
        const MirlScript::MirlScript script(c.text, variables);
        EXPECT_EQ(MirlScript::CompiledScript::compile(script) != nullptr, c.compiled) << c.text;
    }
}

TEST(CompiledScript, EvaluatesWithoutAllocating)
{
    MirlScript::Variables variables;
    const MirlScript::MirlScript script(*MirlScript::factoryExpression("init"), variables);
    const auto compiled = MirlScript::CompiledScript::compile(script);
    ASSERT_NE(compiled, nullptr);
    std::vector<double> w(MirlScript::kEvaluationsPerFrame, 0.25);
    std::vector<double> x(w.size(), -0.5);
    std::vector<double> out(MirlScript::CompiledScript::kMaxBlockSize);

    // The counter spans the setup calls as well as evaluate, so neither handing over positions nor
    // setting the table position may allocate.
    ScopedAllocationCounter allocations;
    compiled->setCyclePositions(w.data(), x.data(), static_cast<int>(w.size()));
    compiled->setTablePosition(0.5, 0.0);
    compiled->evaluate(1024, static_cast<int>(out.size()), out.data());
    EXPECT_EQ(allocations.count(), 0);
}

TEST(CompiledScript, RandomTokenStringsNeverCrashAndCompileToTheTreesValues)
{
    // Pieces of every kind the tokeniser meets, valid and not, glued at random.
    const char* const pieces[] = {
        "0", "1", "2.5", ".", "40.", ".2", "1e", "3.5.1", "x", "y", "z", "w", "pi", "e", "+", "-", "*", "/", "^", "%", "(",
        ")", "()", "sin(", "cos(", "tan(", "abs(", "sign(", "sqrt(", "rint(", "atan(", "tfold(", "tri(", "saw(", "wrap(",
        "square(", "sin (", " ", "  ", ",", "\n", "//", "window1", "window3", "q", "\t", "(", ")", "-", "*",
    };
    constexpr int numPieces = static_cast<int>(std::size(pieces));
    // A fixed seed makes the same 6000 strings on every run, so a failing text named by
    // SCOPED_TRACE can be reproduced.
    std::mt19937 random(1313);
    int parsed = 0;
    int compiled = 0;
    for (int round = 0; round < 6000; ++round)
    {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % numPieces];
        SCOPED_TRACE(text);

        MirlScript::Variables variables;
        std::unique_ptr<MirlScript::MirlScript> script;
        try
        {
            script = std::make_unique<MirlScript::MirlScript>(text, variables);
        }
        catch (const MirlScript::MirlScriptError&)
        {
            continue;
        }
        ++parsed;
        if (MirlScript::CompiledScript::compile(*script) == nullptr)
            continue;
        ++compiled;
        // compiledMatchesTree parses the text anew; ASSERT ends the test at the first text whose
        // compiled and tree values differ.
        ASSERT_TRUE(compiledMatchesTree(text));
    }
    // The strings must exercise both paths, or the comparison proves nothing.
    EXPECT_GT(parsed, 250);
    EXPECT_GT(compiled, 100);
}
