/*
 * Evaluates expressions that call the script language's built-in functions and compares each
 * result with a known number. It then checks the fold and wrap kernels against plain loops that
 * step one reflection or one period at a time, over random arguments and over arguments on the
 * walls. It also checks that both kernels end within [-1, 1] for huge arguments and give NaN for
 * infinite or NaN ones. Finally it checks that the window names expand to their formulas in w.
 */
#include "ScriptTestSupport.h"

#include "script/FunctionLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using scripttest::valueOf;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The reflections exactly as the language describes them, step by step (only for arguments
// small enough to end).
double foldByReflections(double u)
{
    // The outer loop is needed because one reflection can overshoot the other wall. For example,
    // 3.5 becomes -1.5, then -2 + 1.5 = -0.5, which is the value tfold(3.5) is expected to give.
    while (u > 1 || u < -1)
    {
        while (u > 1)
            u = 2 - u;
        while (u < -1)
            u = -2 - u;
    }
    return u;
}

bool sameBits(double a, double b)
{
    // Compares the bit patterns, so -0 and +0 count as different, and two NaNs with the same bits
    // count as equal, where == would say otherwise.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double wrapBySteps(double u)
{
    // The loop only runs while u is strictly above 1, so 3 becomes 1 and stays there, while -3
    // becomes -1. This gives the (-1, 1] and [-1, 1) landings the cases expect.
    while (u > 1)
        u -= 2;
    while (u < -1)
        u += 2;
    return u;
}
} // namespace

TEST(FunctionLibrary, EachFunctionByNameGivesItsValue)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        { "sin(pi/2)", 1 },
        { "cos(pi)", -1 },
        { "tan(pi/4)", std::tan(pi / 4) },
        { "abs(-2.5)", 2.5 },
        { "sign(0)", 1 },
        { "sign(-0.001)", -1 },
        { "sign(sqrt(-1))", -1 },     // NaN
        { "sqrt(2.25)", 1.5 },
        { "sqrt(-1)", notANumber },
        { "rint(2.5)", 3 },           // halves away from zero
        { "rint(-2.5)", -3 },
        { "rint(0.49)", 0 },
        { "atan(1)", pi / 4 },        // not "a" followed by tan: no variable a
        { "tfold(0.5)", 0.5 },
        { "tfold(1.5)", 0.5 },
        { "tfold(3.5)", -0.5 },
        { "tfold(-1.25)", -0.75 },
        { "tfold(5)", 1 },
        { "tri(0)", 0 },
        { "tri(0.125)", 0.5 },
        { "tri(0.25)", 1 },
        { "tri(0.5)", 0 },
        { "tri(0.75)", -1 },
        { "tri(1.25)", 1 },           // period 1
        { "saw(0)", 0 },
        { "saw(0.25)", 0.5 },
        { "saw(0.5)", 1 },
        { "saw(0.75)", -0.5 },
        { "wrap(1)", 1 },
        { "wrap(3)", 1 },             // above 1 lands in (-1, 1]
        { "wrap(-3)", -1 },           // below -1 lands in [-1, 1)
        { "wrap(2.5)", 0.5 },
        { "wrap(-2.5)", -0.5 },
        { "square(0)", 1 },
        { "square(0.25)", 1 },
        { "square(0.5)", 1 },         // wrap(1) is 1
        { "square(0.75)", -1 },
        { "square(sqrt(-1))", -1 },
        { "sign(2)+sin(0)", 1 },      // "sign(" is not "sin" followed by "g"
        { "square(0.75)+sqrt(4)", 1 },
        { "tfold(1/0)", 0 },          // a division by zero is 0, not infinity
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const double value = valueOf(c.text);
        // NaN never compares equal to anything, so an expected NaN is checked with isnan rather
        // than by nearness.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_NEAR(value, c.expected, 1e-15);
    }
}

TEST(FunctionLibrary, FoldAndWrapMatchTheirStepwiseDefinitionAndEndForAnyArgument)
{
    // A fixed seed makes a failing argument repeat on every run.
    std::mt19937 random(20240613);
    std::uniform_real_distribution<double> wide(-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i)
    {
        // Whole and half numbers sit on the walls, where an off-by-one step shows.
        const double u = i % 4 == 0 ? std::round(wide(random) * 2) / 2 : wide(random);
        // ASSERT stops at the first mismatch and prints the argument that caused it.
        ASSERT_TRUE(sameBits(MirlScript::kernels::fold(u), foldByReflections(u))) << u; // -0 is not +0 here
        ASSERT_TRUE(sameBits(MirlScript::kernels::wrap(u), wrapBySteps(u))) << u;
    }

    // Stepwise, these would never end.
    for (double huge : { 1e17, -3e200, std::numeric_limits<double>::max() })
    {
        // At 1e17 the spacing between doubles is 16, so u - 2 rounds back to u and the stepwise
        // loops could never finish. The kernels must still land in the unit range.
        EXPECT_LE(std::abs(MirlScript::kernels::fold(huge)), 1.0) << huge;
        EXPECT_LE(std::abs(MirlScript::kernels::wrap(huge)), 1.0) << huge;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(MirlScript::kernels::fold(infinity)));
    EXPECT_TRUE(std::isnan(MirlScript::kernels::wrap(-infinity)));
    EXPECT_TRUE(std::isnan(MirlScript::kernels::fold(notANumber)));
    EXPECT_TRUE(std::isnan(valueOf("tfold(2^2000)"))); // 2^2000 overflows to infinity
    // The test expects both terms to be 0 for the whole, even argument 2^100.
    EXPECT_EQ(valueOf("wrap(2^100)+saw(2^100)"), 0.0);
}

TEST(FunctionLibrary, MacrosExpandToTheirWindows)
{
    for (double w : { 0.0, 0.1, 0.25, 0.5, 0.9 })
    {
        SCOPED_TRACE(w);
        EXPECT_DOUBLE_EQ(valueOf("window1", w), -std::cos(2 * pi * w) / 2 + 0.5);
        EXPECT_DOUBLE_EQ(valueOf("window2", w), std::sin(w * pi));
        // The expansion is compared with the same formula written out and evaluated by the script,
        // so the expected value carries the same rounding.
        EXPECT_DOUBLE_EQ(valueOf("window3", w), valueOf("(1-((-cos(2*pi*cos(-(pi/3)+(8/3)*0.25*pi*w))/2)+0.5))", w));
    }
    // At w = 0.5 both windows are 1 (-cos(pi)/2 + 0.5 and sin(pi/2)), so the product checks that
    // two macros expand correctly in one expression.
    EXPECT_DOUBLE_EQ(valueOf("window1*window2", 0.5), 1.0);
}
