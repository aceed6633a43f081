/*
 * Tests for SplineOscillator rendering shapes converted from stored arrays into point records.
 * Each render follows the same order: setSource on the records, copyOsc4Data, reset, then
 * calculateFullEnvelope for a whole cycle or calculateBlock_v2 with a per-sample increment. The
 * tests check the shape of ramps, jumps, straight and curved segments against exact values. They
 * also check that unrenderable or out-of-range shapes give silence or bounded output, that renders
 * repeat and allocate nothing, and that an over-long cycle leaves its buffer untouched.
 */
#include "splines/SplineOscillator.h"
#include "splines/ShapeFixture.h"
#include "support/AllocationCounter.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Type = SplinePointType;

// One cycle of n samples, bipolar (top +1) unless asked otherwise.
std::vector<float> renderCycle(const shapes::Array& array, int n, bool unipolar = false)
{
    // The records point into nothing outside this function, so they stay alive for the whole
    // render.
    const SplinePointRecords records = shapes::records(array);
    SplineOscillator oscillator(3);
    oscillator.setSource(records.data(), nullptr);
    oscillator.copyOsc4Data();
    oscillator.reset();
    // Filled with 99 so any sample the render skips stands out.
    std::vector<float> out(static_cast<size_t>(n), 99.0f);
    oscillator.calculateFullEnvelope(n, out.data(), unipolar);
    return out;
}

// Stored y 0 is the top, so this ramp runs from the top down to the bottom across the cycle.
const shapes::Array fallingRamp = shapes::make({ { Type::Start, 0.0, 0.0 }, { Type::Linear, 1.0, 1.0 } });

TEST(SplineOscillator, RampFallsFromTheTopInBothRanges)
{
    const std::vector<float> bipolar = renderCycle(fallingRamp, 2048);
    const std::vector<float> unipolar = renderCycle(fallingRamp, 2048, true);
    for (int k = 0; k < 2048; ++k)
    {
        // Bipolar spans +1..-1 over 2048 samples, so sample 1024 is 0. Unipolar spans 1..0, so the
        // same sample is 0.5.
        ASSERT_NEAR(bipolar[static_cast<size_t>(k)], 1.0 - k / 1024.0, 1e-6) << k;
        ASSERT_NEAR(unipolar[static_cast<size_t>(k)], 1.0 - k / 2048.0, 1e-6) << k;
    }
}

TEST(SplineOscillator, JumpsHappenBetweenTwoSamplesWithoutSamplesOfTheirOwn)
{
    struct Case
    {
        const char* what;
        shapes::Array shape;
    };
    const Case cases[] = {
        { "discontinuity point",
          shapes::make({ { Type::Start, 0.0, 0.0 }, { Type::Linear, 0.5, 0.0 }, { Type::Discontinuity, 0.5, 1.0 }, { Type::Linear, 1.0, 1.0 } }) },
        { "two linear points at one x (repaired into a jump)",
          shapes::make({ { Type::Start, 0.0, 0.0 }, { Type::Linear, 0.5, 0.0 }, { Type::Linear, 0.5, 1.0 }, { Type::Linear, 1.0, 1.0 } }) },
    };
    // With 1000 samples, the jump at x 0.5 falls between samples 499 and 500. Sample 499 is still
    // +1 and sample 500 is already -1.
    constexpr int n = 1000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<float> out = renderCycle(c.shape, n);
        for (int k = 0; k < n; ++k)
            ASSERT_FLOAT_EQ(out[static_cast<size_t>(k)], k < n / 2 ? 1.0f : -1.0f) << k;
    }
}

TEST(SplineOscillator, ShapesThatCannotBeRenderedAreSilent)
{
    shapes::Array allZero {};
    const std::vector<float> silent = renderCycle(allZero, 512);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f) << "an all-zero array holds no shape";

    // A start-typed point after the end (a record set without end markers) cannot be drawn.
    shapes::Array unterminated = fallingRamp;
    // Record 2, just past the ramp's end point, gets the Start type 0 in place of an end marker.
    shapes::pointSlots(unterminated, 2)[spline::slot::type] = 0.0;
    for (float v : renderCycle(unterminated, 512))
        ASSERT_EQ(v, 0.0f);

    // A line stepping backwards becomes a jump that cannot be drawn.
    const shapes::Array backwards = shapes::make(
        { { Type::Start, 0.0, 0.0 }, { Type::Linear, 0.6, 0.0 }, { Type::Linear, 0.4, 1.0 }, { Type::Linear, 1.0, 1.0 } });
    for (float v : renderCycle(backwards, 1000))
        ASSERT_EQ(v, 0.0f);
}

TEST(SplineOscillator, StraightSegmentsGiveExactlyOneSampleForEveryGridPoint)
{
    // Breakpoints off the sample grid: the fractional carry shifts each segment's samples.
    const shapes::Array zigzag = shapes::make({ { Type::Start, 0.0, 0.5 },
                                                { Type::Linear, 0.3, 0.0 },
                                                { Type::Linear, 0.55, 1.0 },
                                                { Type::Linear, 0.8, 0.2 },
                                                { Type::Linear, 1.0, 0.5 } });
    const double xs[] = { 0.0, 0.3, 0.55, 0.8, 1.0 };
    const double ys[] = { 0.5, 0.0, 1.0, 0.2, 0.5 };
    // The exact piecewise-linear value at x, as a bipolar output 1 - 2y. Since x < 1, the search
    // never passes the last segment.
    auto exact = [&](double x) {
        int s = 0;
        while (x > xs[s + 1])
            ++s;
        const double t = (x - xs[s]) / (xs[s + 1] - xs[s]);
        return 1.0 - 2.0 * (ys[s] + t * (ys[s + 1] - ys[s]));
    };

    for (int n : { 777, 1000, 8192 })
    {
        SCOPED_TRACE(n);
        const SplinePointRecords records = shapes::records(zigzag);
        SplineOscillator oscillator(3);
        oscillator.setSource(records.data(), nullptr);
        oscillator.copyOsc4Data();
        oscillator.reset();
        // Three cycles in uneven blocks: each repeats the first, so no boundary drops or
        // doubles a sample.
        std::vector<float> out(static_cast<size_t>(3 * n));
        // 333-sample blocks do not divide any of the cycle lengths, so cycle and block boundaries
        // fall apart. An increment of 1/n gives one cycle every n samples.
        for (int done = 0; done < 3 * n;)
        {
            const int block = std::min(333, 3 * n - done);
            oscillator.calculateBlock_v2(block, out.data() + done, 1.0 / n);
            done += block;
        }
        for (int k = 0; k < n; ++k)
        {
            // Samples from calculateBlock_v2 are compared negated against the top-+1 formula. The
            // tolerance of 2.5 / n allows about two samples' worth of slope.
            ASSERT_NEAR(-out[static_cast<size_t>(k)], exact(static_cast<double>(k) / n), 2.5 / n) << k;
            // A sample shifted by one would differ by the slope, about 1e-3 here.
            ASSERT_NEAR(out[static_cast<size_t>(k)], out[static_cast<size_t>(k + n)], 1e-5) << k;
            ASSERT_NEAR(out[static_cast<size_t>(k)], out[static_cast<size_t>(k + 2 * n)], 1e-5) << k;
        }
    }
}

TEST(SplineOscillator, CurvesFollowTheirBezier)
{
    struct Case
    {
        const char* what;
        shapes::Array shape;
        std::function<double(double)> expected; // output at x in 0..1
        double tolerance;
    };
    // The cosine case is only approximated by two cubics, so it gets a wider tolerance than the
    // straight ones.
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        // A quadratic whose control sits halfway along a straight line is that line.
        { "straight quadratic", shapes::make({ { Type::Start, 0.0, 0.0 }, { Type::Quadratic, 1.0, 1.0, 0.5, 0.5 } }),
          [](double x) { return 1.0 - 2.0 * x; }, 2e-3 },
        { "straight cubic", shapes::make({ { Type::Start, 0.0, 1.0 }, { Type::Cubic, 1.0, 0.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0 } }),
          [](double x) { return 2.0 * x - 1.0; }, 2e-3 },
        { "two cubic halves of a cosine",
          shapes::make({ { Type::Start, 0.0, 0.0 },
                         { Type::Cubic, 0.5, 1.0, 0.1822, 0.0, 0.3178, 1.0 },
                         { Type::Cubic, 1.0, 0.0, 0.6822, 1.0, 0.8178, 0.0 } }),
          [pi](double x) { return std::cos(2.0 * pi * x); }, 5e-3 },
    };
    constexpr int n = 2048;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<float> out = renderCycle(c.shape, n);
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(out[static_cast<size_t>(k)], c.expected(static_cast<double>(k) / n), c.tolerance) << k;
    }
}

TEST(SplineOscillator, ResetRepeatsTheRenderAndRenderingAllocatesNothing)
{
    const shapes::Array shape = shapes::make({ { Type::Start, 0.0, 0.2 },
                                               { Type::Quadratic, 0.4, 0.9, 0.1, 0.1 },
                                               { Type::Cubic, 1.0, 0.2, 0.5, 1.0, 0.8, 0.0 } });
    const SplinePointRecords records = shapes::records(shape);
    SplineOscillator oscillator(3);
    oscillator.setSource(records.data(), nullptr);
    oscillator.copyOsc4Data();

    std::vector<float> first(8192), second(8192);
    oscillator.reset();
    {
        // The full-cycle render must make no heap allocation.
        ScopedAllocationCounter allocations;
        oscillator.calculateFullEnvelope(8192, first.data(), false);
        EXPECT_EQ(allocations.count(), 0);
    }
    oscillator.reset();
    oscillator.calculateFullEnvelope(8192, second.data(), false);
    // After reset, the second render must match the first bit for bit.
    EXPECT_EQ(first, second);
}

// Records converted straight from a stored array, with nothing clamped: the renderer's own
// bounds are all that stands between such a shape and a segment loop of 10^38 steps. A
// segment longer than the table gives a silent cycle; everything else renders in range.
TEST(SplineOscillator, PointsBeyondTheCycleRenderInBoundedTimeAndInRange)
{
    testsupport::Watchdog watchdog;
    for (const auto& c : shapes::beyondTheCycle())
    {
        for (const int length : { 2048, 8192 }) // a wavetable cycle, a spline LFO table
        {
            watchdog.arm(c.name + ", " + std::to_string(length) + " samples");
            const SplinePointRecords records = shapes::records(c.array);
            SplineOscillator oscillator(length == 2048 ? 4 : 3);
            oscillator.setSource(records.data(), nullptr);
            oscillator.copyOsc4Data();
            oscillator.reset();
            // Filled with 7, which the bound below rejects, so every sample must be written,
            // whether rendered or silent.
            std::vector<float> out(static_cast<size_t>(length), 7.0f);
            oscillator.calculateFullEnvelope(length, out.data(), false);
            for (int k = 0; k < length; ++k)
                ASSERT_TRUE(std::abs(out[static_cast<size_t>(k)]) <= 1.001f) << c.name << ", sample " << k << ": " << out[static_cast<size_t>(k)];
        }
    }
    watchdog.disarm();
}

TEST(SplineOscillator, CyclesLongerThanTheLimitLeaveTheOutputUnwritten)
{
    const SplinePointRecords records = shapes::records(fallingRamp);
    SplineOscillator oscillator(4);
    oscillator.setSource(records.data(), nullptr);
    oscillator.copyOsc4Data();
    std::vector<float> out(64, 7.0f);
    // An increment of 1 / 44101 asks for a 44101-sample cycle. The output must keep its 7s, so
    // nothing is rendered.
    oscillator.calculateBlock_v2(64, out.data(), 1.0 / 44101.0);
    for (float v : out)
        ASSERT_EQ(v, 7.0f);
}
} // namespace
