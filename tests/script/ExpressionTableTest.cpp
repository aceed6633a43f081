/*
 * Tests buildExpressionTable, which evaluates a script over kTableFrames frames of kFrameLength
 * samples and reports the samples with completeFrames, nanSamples, error and whether it evaluated
 * at all; also the operation count that bounds its cost, and checkExpression, the editor's
 * one-point check. As the expected values show, frame f takes z = f / 255, each frame evaluates
 * 6144 cycle positions j with w = j / 6144, and each of 2048 samples is the mean of three
 * consecutive points. An error or too many NaN points stops the build, and every later frame stays
 * all zero.
 */
#include "script/ExpressionTable.h"
#include "script/FactoryExpressions.h"
#include "script/MirlScript.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using MirlScript::buildExpressionTable;
using MirlScript::Variables;
using MirlScript::kFrameLength;
using MirlScript::kTableFrames;

namespace
{
// Frames lie one after another in a flat vector: sample s of frame f is at f * kFrameLength + s.
float sampleAt(const MirlScript::ExpressionTable& table, int frame, int s)
{
    return table.samples[static_cast<size_t>(frame * kFrameLength + s)];
}

// Silent means exactly 0.0f in every sample, as frames after a stop are left.
bool frameIsSilent(const MirlScript::ExpressionTable& table, int frame)
{
    const auto begin = table.samples.begin() + frame * kFrameLength;
    return std::all_of(begin, begin + kFrameLength, [](float v) { return v == 0.0f; });
}
} // namespace

TEST(ExpressionTable, FramesFollowTheCycleAndTablePositions)
{
    const auto ramp = buildExpressionTable("w");
    const auto position = buildExpressionTable("z");
    const auto two = buildExpressionTable("2");
    // y is 2z - 1 as x is 2w - 1: at frame 0 the sum is 2 + 3 = 5, held at 1, and at frame 255 it
    // is 2 - 3 = -1.
    const auto clamped = buildExpressionTable("2, -y*3"); // 2 - 3y clamps to 1 up to z = 5/6, then falls
    for (const auto* table : { &ramp, &position, &two, &clamped })
    {
        ASSERT_EQ(table->samples.size(), static_cast<size_t>(kTableFrames * kFrameLength));
        EXPECT_EQ(table->completeFrames, kTableFrames);
        EXPECT_EQ(table->nanSamples, 0);
        EXPECT_EQ(table->error, "");
    }
    for (int frame : { 0, 1, 128, 255 })
    {
        SCOPED_TRACE(frame);
        for (int s = 0; s < kFrameLength; ++s)
        {
            // The mean of w at 3s, 3s + 1 and 3s + 2 over 6144.
            ASSERT_NEAR(sampleAt(ramp, frame, s), (s + 1.0 / 3.0) / 2048.0, 1e-6) << s;
            // z is constant over a frame: frame 128 holds 128 / 255, about 0.502, in every sample.
            ASSERT_FLOAT_EQ(sampleAt(position, frame, s), static_cast<float>(frame / 255.0)) << s;
        }
        const double z = frame / 255.0;
        EXPECT_FLOAT_EQ(sampleAt(clamped, frame, 100), static_cast<float>(std::min(1.0, 2.0 - 3.0 * (2.0 * z - 1.0))));
    }
    EXPECT_TRUE(std::all_of(two.samples.begin(), two.samples.end(), [](float v) { return v == 1.0f; }));
    EXPECT_EQ(sampleAt(clamped, 0, 0), 1.0f);
    EXPECT_EQ(sampleAt(clamped, 255, 0), -1.0f);
}

TEST(ExpressionTable, StopsAfterTheFrameInWhichMoreThan4096SamplesWereNaN)
{
    struct Case
    {
        const char* text;
        int completeFrames;
        int nanSamples;
    };
    const Case cases[] = {
        { "sqrt(x)", 2, 6144 },                    // NaN on the first half of every cycle: 3072 per frame
        { "sqrt(-1)", 1, 6144 },                   // NaN everywhere
        { "sqrt(w-4096/6144+z*255)", 256, 4096 },  // NaN for j < 4096 in frame 0 only: not more than 4096
        { "sqrt(w-4097/6144+z*255)", 1, 4097 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto table = buildExpressionTable(c.text);
        EXPECT_EQ(table.completeFrames, c.completeFrames);
        EXPECT_EQ(table.nanSamples, c.nanSamples);
        EXPECT_EQ(table.error, "");
        for (int frame = c.completeFrames; frame < kTableFrames; ++frame)
            ASSERT_TRUE(frameIsSilent(table, frame)) << frame;
    }

    // NaN samples become 0 and the rest of the frame keeps its values.
    const auto rootOfX = buildExpressionTable("sqrt(x)");
    for (int frame : { 0, 1 })
    {
        SCOPED_TRACE(frame);
        // Samples 0 to 1023 average three points with j below 3072, where x is below 0 and the
        // root is NaN, so each comes out 0.
        for (int s = 0; s < kFrameLength / 2; ++s)
            ASSERT_EQ(sampleAt(rootOfX, frame, s), 0.0f) << s;
        // Sample 1536 averages j = 4608, 4609, 4610, where x = j / 3072 - 1.
        const double expected = (std::sqrt(1536.0 / 3072) + std::sqrt(1537.0 / 3072) + std::sqrt(1538.0 / 3072)) / 3;
        EXPECT_NEAR(sampleAt(rootOfX, frame, 1536), expected, 1e-6);
    }
}

TEST(ExpressionTable, SquareWithPwmIsPositiveForHalfACycleOverItsScaling)
{
    const auto table = buildExpressionTable(*MirlScript::factoryExpression("square with pwm"));
    for (int frame : { 0, 64, 128, 200, 255 })
    {
        SCOPED_TRACE(frame);
        const double z = frame / 255.0;
        const double duty = 0.5 / (0.51 + 0.49 * (1 - z)); // 0.5 in frame 0, about 0.98 in frame 255
        int positive = 0;
        for (int s = 0; s < kFrameLength; ++s)
        {
            const float v = sampleAt(table, frame, s);
            // A sample straddling the edge averages two of one sign and one of the other.
            ASSERT_TRUE(std::abs(std::abs(v) - 1.0f) < 1e-6f || std::abs(std::abs(v) - 1.0f / 3) < 1e-6f) << s << ": " << v;
            positive += v > 0 ? 1 : 0;
        }
        // The positive share meets the duty to within one sample, the one an edge can straddle.
        EXPECT_NEAR(positive / static_cast<double>(kFrameLength), duty, 1.0 / kFrameLength);
    }
    // In frame 0, where the duty is 0.5, the count is exact: 1024 positive samples, half of the
    // 2048.
    EXPECT_EQ(std::count_if(table.samples.begin(), table.samples.begin() + kFrameLength, [](float v) { return v > 0; }), 1024);
}

TEST(ExpressionTable, EveryFactoryExpressionBuildsAFullFiniteTableThatMovesWithPosition)
{
    for (const auto& entry : MirlScript::factoryExpressions)
    {
        SCOPED_TRACE(entry.menuText);
        const auto table = buildExpressionTable(entry.expression);
        EXPECT_EQ(table.error, "");
        EXPECT_EQ(table.completeFrames, kTableFrames);
        // Every factory table must be finite and within [-1, 1] throughout; its first and last
        // frames must differ, so moving z changes the sound, and its middle frame must not be all
        // zero.
        EXPECT_TRUE(std::all_of(table.samples.begin(), table.samples.end(), [](float v) { return std::isfinite(v) && std::abs(v) <= 1.0f; }));
        EXPECT_FALSE(std::equal(table.samples.begin(), table.samples.begin() + kFrameLength, table.samples.end() - kFrameLength))
            << "the first and the last frame are the same";
        EXPECT_FALSE(frameIsSilent(table, 128));
    }
}

TEST(ExpressionTable, ErrorsStopTheBuildAndLeaveTheRestSilent)
{
    struct Case
    {
        const char* text;
        const char* error;
        int completeFrames;
    };
    const Case cases[] = {
        { "sin (w)", "syntax error sin (w)", 0 },
        { "(1+w", "no matching parenthesis", 0 },
        { "(--3)/w", "can't get value from (-)", 0 },               // fine at w = 0, raises at j = 1
        { "w + (--3)/rint(z*2)", "can't get value from (-)", 64 },  // the divisor first leaves 0 at frame 64
        { "w, ()", "Syntax error, unable to split tokens", 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto table = buildExpressionTable(c.text);
        EXPECT_EQ(table.error, c.error);
        EXPECT_EQ(table.completeFrames, c.completeFrames);
        // Frames kept before an error hold their values: sample 600 averages w at j = 1800 to
        // 1802, (600 + 1/3) / 2048, and in the rint case the second term is still 0 there.
        for (int frame = 0; frame < c.completeFrames; ++frame)
            ASSERT_NEAR(sampleAt(table, frame, 600), (600 + 1.0 / 3) / 2048, 1e-6) << frame;
        for (int frame = c.completeFrames; frame < kTableFrames; ++frame)
            ASSERT_TRUE(frameIsSilent(table, frame)) << frame;
    }
}

// A stored expression of a few kilobytes can ask for thousands of operations at each of the
// 1.5 million points of a table: minutes of work. It is refused before anything is evaluated,
// with a message that says what it would cost.
TEST(ExpressionTable, WorkBeyondTheBudgetIsRefusedBeforeItStarts)
{
    auto repeated = [](const std::string& part, int times, const std::string& last) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part;
        return text + last;
    };
    struct Case
    {
        std::string text;
        long long operations;
    };
    // As the cases count: each binary operator, negation and function call is one, and each comma
    // joining parts is one, so 3000 copies of "sin(w)," then "w" cost 3000 calls and 3000 joins; a
    // lone value costs nothing.
    const Case cases[] = {
        { "w", 0 },
        { "2*3+4", 2 },
        { "-w", 1 },
        { "sin(w)", 1 },
        { "w, z", 1 },
        { "w^z*w", 2 },
        { repeated("w^z*", 1000, "w"), 2000 },
        { repeated("sin(w),", 3000, "w"), 6000 },
        { repeated("(", 60, "w") + repeated("+w)", 60, ""), 60 },
    };
    testsupport::Watchdog watchdog;
    for (const Case& c : cases)
    {
        const std::string what = c.text.substr(0, 40);
        // Armed with the case's first 40 characters before each count and build, and disarmed once
        // all cases are done.
        watchdog.arm(what);
        Variables variables;
        EXPECT_EQ(MirlScript::countOperations(MirlScript::MirlScript(c.text, variables)), c.operations) << what;
        // Only cases over kMaxOperationsPerEvaluation go on to a build.
        if (c.operations <= MirlScript::kMaxOperationsPerEvaluation)
            continue;
        const auto table = buildExpressionTable(c.text);
        // 1572864 is 256 frames of 6144 points.
        const std::string expected = "expression too costly: " + std::to_string(c.operations) + " operations at each of the 1572864 points of a table, at most "
                                     + std::to_string(MirlScript::kMaxOperationsPerEvaluation);
        EXPECT_EQ(table.error, expected);
        EXPECT_FALSE(table.evaluated);
        EXPECT_EQ(table.completeFrames, 0);
        EXPECT_TRUE(frameIsSilent(table, 0) && frameIsSilent(table, kTableFrames - 1));
        EXPECT_EQ(MirlScript::checkExpression(c.text).value_or(""), expected) << "the editor's check says so too";
    }
    watchdog.disarm();

    // Every factory expression is well within it.
    for (const auto& entry : MirlScript::factoryExpressions)
    {
        Variables variables;
        // Doubling the count holds every factory expression to at most half the budget.
        EXPECT_LE(MirlScript::countOperations(MirlScript::MirlScript(entry.expression, variables)) * 2, MirlScript::kMaxOperationsPerEvaluation)
            << entry.menuText;
    }
}

TEST(ExpressionTable, EditorCheckEvaluatesOnceAtTheStartOfCycleAndTable)
{
    struct Case
    {
        const char* text;
        const char* error; // empty: fit to select
    };
    // checkExpression evaluates at w = 0 and z = 0, where x and y are 2 * 0 - 1 = -1: a zero
    // divisor there skips "(--3)", a nonzero one reaches it, and a fault in any part of the script
    // is reported; value_or("") turns no problem into the empty string.
    const Case cases[] = {
        { "1/w", "" },                           // w is 0 there, and a division by 0 gives 0
        { "(--3)/w", "" },                       // the dividend is never reached
        { "(--3)/z", "" },
        { "(--3)/x", "can't get value from (-)" }, // x is -1
        { "(--3)/y", "can't get value from (-)" },
        { "sqrt(-1)", "" },                      // NaN is a value
        { "sin (w)", "syntax error sin (w)" },
        { "w,\n// fine\n2 3", "Syntax error, unhandled case 2 3" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MirlScript::checkExpression(c.text).value_or(""), c.error) << c.text;
}
