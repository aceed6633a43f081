#include "splines/SplineEnvelope.h"
#include "splines/ShapeFixture.h"
#include "support/AllocationCounter.h"
#include "support/LockHeldElsewhere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using Type = SplinePointType;
constexpr double voiceRate = 4 * 48000.0;

shapes::Array triangle()
{
    return shapes::make({ { Type::Start, 0.0, 1.0 }, { Type::Linear, 0.5, 0.0 }, { Type::Linear, 1.0, 1.0 } });
}

TEST(SplineEnvelope, RendersOnlyWhenWhatItDrawsChanged)
{
    struct Case
    {
        const char* what;
        std::function<void(shapes::Array&, SplineEnvelope&, double&)> change;
        bool renders;
    };
    const Case cases[] = {
        { "nothing", [](shapes::Array&, SplineEnvelope&, double&) {}, false },
        { "a modulation amount", [](shapes::Array& a, SplineEnvelope&, double&) { a[30 + spline::slot::modulationGroup(0) + 1] = 0.2; }, false },
        { "a junction value", [](shapes::Array& a, SplineEnvelope&, double&) { a[30 + spline::slot::junction] = 3.0; }, false },
        { "a point's height", [](shapes::Array& a, SplineEnvelope&, double&) { a[30 + spline::slot::y] = 0.25; }, true },
        { "a modulation speed", [](shapes::Array& a, SplineEnvelope&, double&) { a[30 + spline::slot::modulationGroup(1) + 3] = 2.0; }, true },
        { "the range", [](shapes::Array&, SplineEnvelope& e, double&) { e.setUnipolar(true); }, true },
        { "the sample rate", [](shapes::Array&, SplineEnvelope&, double& rate) { rate = 4 * 44100.0; }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        shapes::Array shape = triangle();
        SplineEnvelope envelope;
        EXPECT_EQ(envelope.getTableLength(), 0);
        double rate = voiceRate;
        ASSERT_TRUE(envelope.refresh(shape.data(), rate));
        ASSERT_EQ(envelope.getRenderCount(), 1);
        ASSERT_EQ(envelope.getTableLength(), SplineEnvelope::tableLength);

        c.change(shape, envelope, rate);
        ASSERT_TRUE(envelope.refresh(shape.data(), rate));
        EXPECT_EQ(envelope.getRenderCount(), c.renders ? 2 : 1);
    }
}

// Tables are rendered into a spare and swapped in, so a render that fails must not publish
// what the spare held from two renders before.
TEST(SplineEnvelope, AShapeThatCannotBeRenderedGivesASilentTableNotAnOlderOne)
{
    SplineEnvelope envelope;
    shapes::Array shape = triangle();
    ASSERT_TRUE(envelope.refresh(shape.data(), voiceRate));
    shape[30 + spline::slot::y] = 0.25; // a second shape: the spare now holds the first
    ASSERT_TRUE(envelope.refresh(shape.data(), voiceRate));

    // A middle point at x = 6: its segment is six tables long and does not fit.
    shape[30 + spline::slot::x] = 6.0;
    ASSERT_TRUE(envelope.refresh(shape.data(), voiceRate));
    ASSERT_EQ(envelope.getRenderCount(), 3);
    ASSERT_EQ(envelope.getTableLength(), SplineEnvelope::tableLength);
    for (int i = 0; i <= SplineEnvelope::tableLength; ++i)
        ASSERT_EQ(envelope.getTable()[i], 0.0f) << i;
}

TEST(SplineEnvelope, TableHoldsTheShapeInTheChosenRange)
{
    shapes::Array shape = triangle();
    SplineEnvelope envelope;
    envelope.refresh(shape.data(), voiceRate);
    const float* table = envelope.getTable();
    EXPECT_FLOAT_EQ(table[0], -1.0f);
    EXPECT_FLOAT_EQ(table[4096], 1.0f);
    EXPECT_NEAR(table[2048], 0.0f, 1e-6);

    envelope.setUnipolar(true);
    envelope.refresh(shape.data(), voiceRate);
    table = envelope.getTable();
    EXPECT_FLOAT_EQ(table[0], 0.0f);
    EXPECT_FLOAT_EQ(table[4096], 1.0f);

    // A shape that cannot be drawn gives zeros in either range, one with NaN coordinates never NaN.
    shapes::Array broken = triangle();
    broken[30 + spline::slot::y] = std::numeric_limits<double>::quiet_NaN();
    envelope.refresh(broken.data(), voiceRate);
    for (int i = 0; i < envelope.getTableLength(); ++i)
        ASSERT_TRUE(std::isfinite(envelope.getTable()[i])) << i;
    shapes::Array empty {};
    envelope.refresh(empty.data(), voiceRate);
    for (int i = 0; i < envelope.getTableLength(); ++i)
        ASSERT_EQ(envelope.getTable()[i], 0.0f) << i;
}

TEST(SplineEnvelope, TheRendererNeverWaitsForTheEditor)
{
    shapes::Array shape = triangle();
    SplineEnvelope envelope;
    {
        // The editor holds the lock (writing the shape): the refresh gives up at once.
        const LockHeldElsewhere editor(envelope.getLock());
        EXPECT_FALSE(envelope.refresh(shape.data(), voiceRate));
        EXPECT_EQ(envelope.getRenderCount(), 0);
    }
    ASSERT_TRUE(envelope.refresh(shape.data(), voiceRate));
    EXPECT_FLOAT_EQ(envelope.getTable()[0], -1.0f);

    // The editor copies the table while a new shape renders: the render goes into the spare
    // table without the lock; the live table stays whole until the swap can be made.
    shape[spline::slot::y] = 0.0;
    shape[60 + spline::slot::y] = 0.0;
    ASSERT_TRUE(envelope.checkNeedToUpdate(shape.data(), SplineEnvelope::tableLength, voiceRate));
    {
        const LockHeldElsewhere editor(envelope.getLock());
        envelope.updateNrOfSamples(SplineEnvelope::tableLength, voiceRate);
        EXPECT_EQ(envelope.getRenderCount(), 2);
        EXPECT_FLOAT_EQ(envelope.getTable()[0], -1.0f) << "old table still live";
    }
    ASSERT_TRUE(envelope.refresh(shape.data(), voiceRate));
    EXPECT_EQ(envelope.getRenderCount(), 2) << "the pending table is handed over, not rendered again";
    EXPECT_FLOAT_EQ(envelope.getTable()[0], 1.0f);
    std::vector<float> copy(8192);
    EXPECT_EQ(envelope.copyTable(copy.data(), 8192), 8192);
    EXPECT_FLOAT_EQ(copy[0], 1.0f);
}

TEST(SplineEnvelope, RenderingAllocatesNothing)
{
    shapes::Array shape = shapes::make({ { Type::Start, 0.0, 0.3 },
                                         { Type::Cubic, 0.4, 0.9, 0.1, 0.0, 0.3, 1.0 },
                                         { Type::Quadratic, 1.0, 0.3, 0.7, 0.0 } });
    SplineEnvelope envelope;
    ScopedAllocationCounter allocations;
    envelope.refresh(shape.data(), voiceRate);
    shape[30 + spline::slot::y] = 0.5;
    envelope.refresh(shape.data(), voiceRate);
    envelope.setUnipolar(true);
    envelope.refresh(shape.data(), voiceRate);
    EXPECT_EQ(envelope.getRenderCount(), 3);
    EXPECT_EQ(allocations.count(), 0);
}
} // namespace

#include "splines/SplineLfoShape.h"

#include <atomic>
#include <thread>

namespace
{
// The editor loads shapes and copies the table for its display while the render refreshes and
// reads it: every table either side sees is one whole shape, never a mix.
TEST(SplineLfoShape, EditorAndRenderShareAShapeSafely)
{
    const shapes::Array rising = shapes::make({ { SplinePointType::Start, 0.0, 1.0 }, { SplinePointType::Linear, 1.0, 0.0 } });
    const shapes::Array falling = shapes::make({ { SplinePointType::Start, 0.0, 0.0 }, { SplinePointType::Linear, 1.0, 1.0 } });
    SplineLfoShape lfo;
    lfo.loadShape(rising.data());
    lfo.refreshIfChanged(voiceRate);

    // A table of either ramp starts at its extreme and runs straight to the other.
    auto whole = [](const float* table) {
        const float first = table[0];
        const bool known = first == 1.0f || first == -1.0f;
        return known && std::abs(table[4096]) < 1e-3f && std::abs(table[8191] + first) < 1e-3f;
    };

    std::atomic<bool> done { false };
    std::atomic<int> badCopies { 0 };
    std::thread editor([&] {
        std::vector<float> copy(SplineEnvelope::tableLength);
        for (int i = 0; i < 300; ++i)
        {
            lfo.loadShape(i % 2 == 0 ? falling.data() : rising.data());
            if (lfo.getEnvelope().copyTable(copy.data(), SplineEnvelope::tableLength) == SplineEnvelope::tableLength && !whole(copy.data()))
                ++badCopies;
        }
        done = true;
    });
    int badTables = 0;
    while (!done)
    {
        lfo.refreshIfChanged(voiceRate);
        if (!whole(lfo.getEnvelope().getTable()))
            ++badTables;
    }
    editor.join();
    EXPECT_EQ(badCopies, 0);
    EXPECT_EQ(badTables, 0);
}
} // namespace
