#include "splines/ShapeFixture.h"
#include "support/Watchdog.h"
#include "wavetables/SplineToWaveTableGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

namespace
{
using Type = SplinePointType;
constexpr int N = SplineToWaveTableGenerator::kCycleLength;

// An oscillator shape as the processor holds it: its records and their change counter.
struct Shape
{
    SplinePointRecords records {};
    SharedSplineData shared;

    void set(const shapes::Array& array) { updateOsc4DataFromParams(records.data(), array.data(), &shared); }
};

// From the bottom of the editor to its top over the cycle: -1 rising to +1.
shapes::Array ramp() { return shapes::make({ { Type::Start, 0.0, 1.0 }, { Type::Linear, 1.0, 0.0 } }); }
// Low for the first quarter, high for the rest.
shapes::Array pulse()
{
    return shapes::make({ { Type::Start, 0.0, 1.0 }, { Type::Linear, 0.25, 1.0 }, { Type::Discontinuity, 0.25, 0.0 }, { Type::Linear, 1.0, 0.0 } });
}

std::vector<float> levelZero(const WaveTableSlot& slot)
{
    const auto table = slot.current().table;
    EXPECT_NE(table, nullptr);
    return std::vector<float>(table->level(0, 0), table->level(0, 0) + N);
}

// Holds every render at its start until released.
struct RenderGate
{
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitForRender(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered >= n; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};
} // namespace

// Before any render the slot plays one silent frame, and every later table keeps its loadNumber.
TEST(SplineToWaveTableGenerator, PlaysSilenceUntilTheFirstRenderIsInstalled)
{
    Shape shape;
    SplineToWaveTableGenerator generator(2, shape.records.data(), &shape.shared);
    EXPECT_EQ(generator.getName(), "spline_to_wave_osc_2");

    const auto silent = generator.slot().current();
    ASSERT_NE(silent.table, nullptr);
    EXPECT_EQ(silent.table->getFrames(), 1);
    EXPECT_EQ(silent.table->getLoadNumber(), generator.getLoadNumber());
    EXPECT_FALSE(silent.interpolateFrames);
    for (int level = 0; level < WaveTable::numLevels; ++level)
        EXPECT_TRUE(std::all_of(silent.table->level(0, level), silent.table->level(0, level) + N, [](float x) { return x == 0.0f; }));
    EXPECT_EQ(generator.getInstalledCount(), -1);

    shape.set(ramp());
    generator.renderNow();
    const auto rendered = generator.slot().current();
    EXPECT_NE(rendered.table, silent.table);
    EXPECT_EQ(rendered.table->getLoadNumber(), generator.getLoadNumber());
    EXPECT_EQ(generator.getInstalledCount(), shape.shared.count.load());
}

// A ramp drawn from the bottom to the top renders a rising ramp centred on 0 in level 0; a
// shape drawn off-centre loses its offset too.
TEST(SplineToWaveTableGenerator, RendersTheShapeWithItsMeanRemoved)
{
    Shape shape;
    SplineToWaveTableGenerator generator(0, shape.records.data(), &shape.shared);
    shape.set(ramp());
    generator.renderNow();
    const auto ramped = levelZero(generator.slot());
    EXPECT_NEAR(std::accumulate(ramped.begin(), ramped.end(), 0.0) / N, 0.0, 1e-6);
    EXPECT_NEAR(ramped.front(), -1.0f, 0.01f);
    EXPECT_NEAR(ramped.back(), 1.0f, 0.01f);
    EXPECT_NEAR(ramped[N / 2], 0.0f, 0.01f);
    for (int s = 1; s < N; ++s)
        ASSERT_GT(ramped[static_cast<size_t>(s)], ramped[static_cast<size_t>(s - 1)]) << s;

    // Low (-1) for a quarter, high (+1) for three quarters: mean 0.5 removed.
    shape.set(pulse());
    generator.renderNow();
    const auto pulsed = levelZero(generator.slot());
    EXPECT_NEAR(std::accumulate(pulsed.begin(), pulsed.end(), 0.0) / N, 0.0, 1e-6);
    EXPECT_NEAR(pulsed[N / 8], -1.5f, 0.01f);
    EXPECT_NEAR(pulsed[N / 2], 0.5f, 0.01f);

    // The levels above 0 are band-limited copies: by level 9 the corner is rounded off.
    const auto table = generator.slot().current().table;
    EXPECT_TRUE(table->hasBandLimitedLevels());
    EXPECT_GT(table->level(0, 9)[N / 4 - 1], -1.45f);
}

// The render thread of a shape whose points lie beyond the cycle (records taken as stored,
// nothing clamped) finishes, installs a finite table and lets the generator be destroyed.
TEST(SplineToWaveTableGenerator, ShapesBeyondTheCycleRenderInBoundedTimeToAFiniteTable)
{
    testsupport::Watchdog watchdog;
    for (const auto& c : shapes::beyondTheCycle())
    {
        watchdog.arm(c.name);
        Shape shape;
        SplineToWaveTableGenerator generator(0, shape.records.data(), &shape.shared);
        shape.set(c.array);
        generator.renderNow();
        ASSERT_EQ(generator.getInstalledCount(), shape.shared.count.load()) << c.name;
        const auto table = generator.slot().current().table;
        for (int level = 0; level < WaveTable::numLevels; ++level)
            for (int s = 0; s < N; ++s)
                ASSERT_TRUE(std::isfinite(table->level(0, level)[s])) << c.name << ", level " << level << ", sample " << s;
    }
    watchdog.disarm();
}

// Shapes handed over while a render runs are not rendered one by one: once the running render
// is installed, one further render takes the newest.
TEST(SplineToWaveTableGenerator, EditsDuringARenderGiveOneFurtherRenderOfTheNewest)
{
    Shape shape;
    SplineToWaveTableGenerator generator(1, shape.records.data(), &shape.shared);
    RenderGate gate;
    generator.setRenderStartHook([&] { gate.pass(); });

    shape.set(pulse());
    generator.shapeChanged();
    gate.waitForRender(1);

    for (int edit = 0; edit < 3; ++edit)
    {
        shape.set(edit % 2 == 0 ? ramp() : pulse());
        generator.shapeChanged();
    }
    shape.set(ramp());
    generator.shapeChanged();
    const int32_t newest = shape.shared.count.load();
    gate.release();
    generator.waitUntilIdle();
    EXPECT_EQ(generator.getNumRenders(), 2);
    EXPECT_EQ(generator.getInstalledCount(), newest);

    std::vector<float> expected(N);
    SplineToWaveTableGenerator::renderCycle(shape.records.data(), shape.shared, expected.data());
    EXPECT_EQ(levelZero(generator.slot()), expected);
    EXPECT_EQ(generator.slot().current().table->getLoadNumber(), generator.getLoadNumber());

    // Nothing changed since: bringing the table up to the shape renders nothing more.
    generator.renderNow();
    EXPECT_EQ(generator.getNumRenders(), 2);
}

// The generator renders the copy it was handed: a writer that goes on rewriting the shape while
// the render runs (without handing it over yet) changes nothing of what is rendered, and the
// generator never reads the shape on its own (it does not poll the change counter).
TEST(SplineToWaveTableGenerator, RendersTheShapeAsHandedOverAndNothingItWasNotHanded)
{
    Shape shape;
    SplineToWaveTableGenerator generator(0, shape.records.data(), &shape.shared);
    RenderGate gate;
    generator.setRenderStartHook([&] { gate.pass(); });

    shape.set(ramp());
    generator.shapeChanged();
    const int32_t handed = shape.shared.count.load();
    std::vector<float> expected(N);
    SplineToWaveTableGenerator::renderCycle(shape.records.data(), shape.shared, expected.data());
    gate.waitForRender(1);
    shape.set(pulse()); // not handed over
    gate.release();
    generator.waitUntilIdle();
    EXPECT_EQ(generator.getNumRenders(), 1);
    EXPECT_EQ(generator.getInstalledCount(), handed);
    EXPECT_EQ(levelZero(generator.slot()), expected);

    // Until renderNow (an offline render about to play) finds the shape behind.
    generator.renderNow();
    EXPECT_EQ(generator.getNumRenders(), 2);
    EXPECT_EQ(generator.getInstalledCount(), shape.shared.count.load());
    SplineToWaveTableGenerator::renderCycle(shape.records.data(), shape.shared, expected.data());
    EXPECT_EQ(levelZero(generator.slot()), expected);
}
