#include "engine/FrequencyTable.h"
#include "engine/Glide.h"
#include "engine/Unison.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Unison, CountComesFromTheChoiceAndFallsBackToOne)
{
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 0.01, 2 }, { 0.02, 3 }, { 0.04, 5 }, { 0.05, 1 }, { 0.5, 1 }, { 1.0, 1 }, { -0.01, 1 } };
    for (const auto& [value, copies] : cases)
        EXPECT_EQ(unison::copiesFor(value), copies) << value;
}

TEST(Unison, DetuneAndPlacementOfOneTwoAndThreeCopies)
{
    const auto one = unison::detuneFactors(1, 0.7);
    EXPECT_EQ(one.master, 1.0);

    // Two copies at spread 0: H = 0.01, master up and the slave down by 0.025 H.
    const auto two = unison::detuneFactors(2, 0.0);
    EXPECT_DOUBLE_EQ(two.master, 1.0 + 0.025 * 0.01);
    EXPECT_DOUBLE_EQ(two.slaves[0], 1.0 - 0.025 * 0.01);
    EXPECT_TRUE(unison::slavePlaysRight(2, 0));
    EXPECT_FALSE(unison::masterIsCentred(2));

    // Three copies: master in tune and centred, slave 0 left, slave 1 right.
    const auto three = unison::detuneFactors(3, 0.5);
    const double h = 2 * 0.25 + 0.01;
    EXPECT_EQ(three.master, 1.0);
    EXPECT_DOUBLE_EQ(three.slaves[0], 1.0 + 0.025 * h);
    EXPECT_DOUBLE_EQ(three.slaves[1], 1.0 - 0.025 * h);
    EXPECT_TRUE(unison::masterIsCentred(3));
    EXPECT_FALSE(unison::slavePlaysRight(3, 0));
    EXPECT_TRUE(unison::slavePlaysRight(3, 1));

    // Five copies alternate left and right around the centred master.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(unison::slavePlaysRight(5, j), j % 2 == 1) << j;
}

TEST(Unison, LevelKeepsTheStackNearOneCopy)
{
    EXPECT_FLOAT_EQ(unison::levelFactor(1), 0.65f);
    EXPECT_FLOAT_EQ(unison::levelFactor(2), static_cast<float>(0.65 / std::sqrt(1.65)));
    EXPECT_FLOAT_EQ(unison::levelFactor(3), static_cast<float>(0.65 / std::sqrt(2.65)));
}

TEST(FrequencyTable, IsEqualTemperedFromNoteZero)
{
    EXPECT_DOUBLE_EQ(freqtab()[0], 8.1757989156437);
    EXPECT_NEAR(freqtab()[69], 440.0, 1e-9);
    EXPECT_NEAR(freqtab()[127], 12543.853951415975, 1e-8);
    EXPECT_DOUBLE_EQ(noteIncrement(69, 176400.0), freqtab()[69] / 176400.0);
}

TEST(Glide, ApproachesTheTargetMonotonicallyAndSnapsWhenClose)
{
    const double coefficient = glide::coefficient(0.3, 176400.0);
    ASSERT_GT(coefficient, 0.0);
    ASSERT_LT(coefficient, 1.0);

    double path[256];
    double x = 0.001;
    const double target = 0.002;
    double previous = x;
    for (int block = 0; block < 50; ++block)
    {
        x = glide::follow(x, target, coefficient, path, 256);
        for (double value : path)
        {
            EXPECT_GE(value, previous);
            EXPECT_LE(value, target);
            previous = value;
        }
    }
    // Within 0.01 % of the target, the next block lands on it exactly.
    EXPECT_EQ(glide::follow(target * 1.00005, target, coefficient, path, 16), target);
    EXPECT_NE(glide::follow(target * 1.001, target, coefficient, path, 16), target);
}

TEST(Glide, ZeroGlideIsAlmostInstant)
{
    // A glide of 0 settles within well under a millisecond at the voice rate.
    double path[64];
    const double coefficient = glide::coefficient(0.0, 176400.0);
    glide::follow(1.0, 2.0, coefficient, path, 64);
    EXPECT_NEAR(path[63], 2.0, 1e-3);
}
