#include "dsp/FastExp2.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FastExp2, AgreesWithTheLibraryAcrossThePitchRange)
{
    float worst = 0.0f;
    for (float x = -30.0f; x <= 30.0f; x += 0.000731f)
    {
        const float expected = std::exp2(x);
        worst = std::max(worst, std::abs(dsp::fastExp2(x) - expected) / expected);
    }
    EXPECT_LT(worst, 3e-7f); // a couple of float ulps: a pitch error below 0.001 cent
}

TEST(FastExp2, IsExactAtWholeNumbersAndSaturatesFarOut)
{
    for (int n = -20; n <= 20; ++n)
        EXPECT_EQ(dsp::fastExp2(static_cast<float>(n)), std::ldexp(1.0f, n)) << n;
    EXPECT_TRUE(std::isfinite(dsp::fastExp2(1000.0f)));
    EXPECT_GT(dsp::fastExp2(-1000.0f), 0.0f);
    EXPECT_EQ(dsp::fastExp2(0.0f), 1.0f);
}
