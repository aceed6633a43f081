/*
 * These tests pin down a compressor through its settings: threshold, hold, attack, release, mix
 * and the gain meter. Each test builds a compressor with makeCompressor, which calls setParameters
 * at 48 kHz before any processing. It then feeds a signal through compress and checks the output
 * samples or getMeterGain against values worked out from the settings. The expected numbers follow
 * three mappings: an effective threshold of 0.99 t³ + 0.01, a hold of floor(h² fs) samples, and
 * one-pole corners whose coefficient comes from coefficient().
 */
#include "EffectSignals.h"
#include "dsp/RationalTangent.h"
#include "dsp/effects/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<Compressor> makeCompressor(const CompressorSettings& s)
{
    auto compressor = std::make_unique<Compressor>();
    compressor->setParameters(s, rate);
    return compressor;
}

// The signal is taken by value and the processed copy is returned, so the caller's input stays
// intact for comparison.
Signal compress(Compressor& compressor, Signal s)
{
    // runMono hands the compressor pieces of at most 256 samples, so its envelope state must carry
    // across piece boundaries for the checks to hold.
    runMono(s, [&](float* x, int n) { compressor.process(x, n); });
    return s;
}

// The one-pole coefficient the compressor uses for a corner of hz.
double coefficient(double hz) { return dsp::rationalTangentOfFraction(hz / (2.0 * rate)); }

// The result is -1 when no sample qualifies. In the release case, subtracting settle from that
// gives a value far below the expected time, so EXPECT_GE rejects it.
int firstIndexFrom(const Signal& s, int from, bool (*reached)(float))
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (reached(s[static_cast<size_t>(i)]))
            return i;
    return -1;
}
} // namespace

TEST(Compressor, MixZeroPassesBitExactAndLeavesTheMeter)
{
    CompressorSettings s;
    // Threshold 0 maps to an effective threshold of 0.01, so a steady 0.9 settles near a gain of
    // 0.01 / 0.9 ≈ 0.011, well under 0.1.
    s.threshold = 0.0f;
    s.mix = 1.0f;
    auto compressor = makeCompressor(s);
    compress(*compressor, constant(2048, 0.9f));
    const float meter = compressor->getMeterGain();
    ASSERT_LT(meter, 0.1f);

    s.mix = 0.0f;
    // With mix 0 the output must equal the input bit for bit, and the meter must keep the value
    // from the earlier run, not show the noise's reduction.
    compressor->setParameters(s, rate);
    const Signal input = noise(2048, 4.0f);
    EXPECT_EQ(compress(*compressor, input), input);
    EXPECT_EQ(compressor->getMeterGain(), meter);
}

TEST(Compressor, ThresholdOneNeverReducesSignalsWithinUnity)
{
    CompressorSettings s;
    // 0.99 × 1³ + 0.01 = 1, so the forced samples at ±1 test that a level exactly at the threshold
    // is not reduced.
    s.threshold = 1.0f;
    s.mix = 1.0f;
    auto compressor = makeCompressor(s);
    Signal input = noise(48000, 1.0f);
    input[1000] = 1.0f;
    input[2000] = -1.0f;
    EXPECT_EQ(compress(*compressor, input), input);
    EXPECT_EQ(compressor->getMeterGain(), 1.0f);
}

// An unlimited ratio: a steady level above the threshold settles exactly on it.
TEST(Compressor, SteadyLevelsSettleOnTheThreshold)
{
    for (float t : { 0.0f, 0.3f, 0.5f, 0.9f })
    {
        CompressorSettings s;
        s.threshold = t;
        s.mix = 1.0f;
        auto compressor = makeCompressor(s);
        // Two seconds of a negative constant: the reduction must act on magnitude and keep the
        // sign. Example for t = 0.5: the threshold is 0.99 × 0.125 + 0.01 = 0.13375 and the meter
        // 0.13375 / 0.95 ≈ 0.141.
        const Signal out = compress(*compressor, constant(96000, -0.95f));
        const float threshold = 0.99f * t * t * t + 0.01f;
        EXPECT_NEAR(out.back(), -threshold, 1.0e-4f) << t;
        EXPECT_NEAR(compressor->getMeterGain(), threshold / 0.95f, 1.0e-4f) << t;
    }
}

TEST(Compressor, HoldKeepsTheGainDownAfterTheLastPeak)
{
    struct Case
    {
        float hold;
        int samples; // floor(h^2 fs)
    };
    for (const auto& c : { Case { 1.0f, 48000 }, Case { 0.5f, 12000 }, Case { 0.2f, 1920 } })
    {
        CompressorSettings s;
        s.threshold = 1.0f;
        s.hold = c.hold;
        s.mix = 1.0f;
        auto compressor = makeCompressor(s);
        // One peak of 2 at sample 0, then a steady 0.5 below the threshold.
        Signal input = constant(c.samples + 4000, 0.5f);
        // At threshold 1, this peak calls for a gain of one half.
        input[0] = 2.0f;
        const Signal out = compress(*compressor, input);
        auto gainAt = [&](int i) { return out[static_cast<size_t>(i)] / input[static_cast<size_t>(i)]; };
        // At the last held sample the gain must still be reduced, proving the hold had not run out
        // early.
        ASSERT_LT(gainAt(c.samples), 0.999f) << c.hold;
        // Held: the smoothed gain only keeps settling downwards until the hold runs out.
        for (int i = 2; i <= c.samples; ++i)
            ASSERT_LE(gainAt(i), gainAt(i - 1)) << "held, hold " << c.hold << ", sample " << i;
        // Two thousand samples after the hold, the gain must have climbed back measurably.
        EXPECT_GT(gainAt(c.samples + 2000), gainAt(c.samples) + 0.001f) << "released, hold " << c.hold;
    }
}

// Attack and release set one-pole corners: attack from 500 Hz (0) to 1 Hz (1), release from
// 50 Hz (0) to 0.5 Hz (1). Measured as the time the gain needs to cover half its way; the
// 200 Hz smoothing after it can only add to that, by a few of its time constants at most.
TEST(Compressor, AttackAndReleaseTimesFollowTheirCorners)
{
    struct Case
    {
        const char* stage;
        float attack, release;
        double cornerHz;
    };
    // The 0.25 cases expect a corner halfway between the ends: 500 − 0.5 × 499 = 250.5 Hz and 50 −
    // 0.5 × 49.5 = 25.25 Hz.
    const Case cases[] = {
        { "attack", 0.0f, 0.0f, 500.0 },
        { "attack", 1.0f, 0.0f, 1.0 },
        { "attack", 0.25f, 0.0f, 250.5 },
        { "release", 0.0f, 0.0f, 50.0 },
        { "release", 0.0f, 1.0f, 0.5 },
        { "release", 0.0f, 0.25f, 25.25 },
    };
    // This is the smoother's time constant in samples; three of them are the slack allowed above
    // the expected time.
    const double smoothingTime = 1.0 / coefficient(200.0);
    for (const auto& c : cases)
    {
        CompressorSettings s;
        s.attack = c.attack;
        s.release = c.release;
        s.threshold = 1.0f;
        s.mix = 1.0f;
        auto compressor = makeCompressor(s);
        const bool attack = std::string(c.stage) == "attack";
        // A steady 2 halves the gain; the release case lets it settle first, then drops to 0.5.
        const int settle = attack ? 0 : 48000 * 3;
        Signal input = constant(settle + 6 * 48000, 2.0f);
        if (!attack)
            std::fill(input.begin() + settle, input.end(), 0.5f);
        Signal out = compress(*compressor, input);
        // Dividing by the input, which is never zero here, turns each output sample into the gain
        // applied to it.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] /= input[i];
        const int halfway = attack ? firstIndexFrom(out, 0, [](float g) { return g <= 0.75f; })
                                   : firstIndexFrom(out, settle, [](float g) { return g >= 0.75f; }) - settle;
        // A one-pole with per-sample coefficient c covers half its way after about ln 2 / c
        // samples; one sample early is tolerated below.
        const double expected = std::log(2.0) / coefficient(c.cornerHz);
        EXPECT_GE(halfway, expected - 1.0) << c.stage << " " << c.cornerHz;
        EXPECT_LE(halfway, expected + 3.0 * smoothingTime) << c.stage << " " << c.cornerHz;
    }
}

TEST(Compressor, MixHalfBlendsCompressedAndDryEqually)
{
    CompressorSettings s;
    // A low threshold and a short attack make the gain move within each 220 Hz cycle, so a
    // mismatch in the blend would show.
    s.threshold = 0.2f;
    s.attack = 0.1f;
    s.mix = 1.0f;
    auto full = makeCompressor(s);
    s.mix = 0.5f;
    auto half = makeCompressor(s);
    const Signal input = sine(9600, 220.0, rate, 0.9f);
    const Signal compressed = compress(*full, input), blended = compress(*half, input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(blended[i], 0.5f * (input[i] + compressed[i]), 1.0e-6f) << i;
    EXPECT_EQ(full->getMeterGain(), half->getMeterGain()) << "the meter shows the reduction, not the blend";
}

TEST(Compressor, MeterShowsTheGainOfTheBlocksLastSample)
{
    CompressorSettings s;
    s.threshold = 0.4f;
    s.mix = 1.0f;
    auto compressor = makeCompressor(s);
    EXPECT_EQ(compressor->getMeterGain(), 1.0f);
    for (int block = 0; block < 20; ++block)
    {
        Signal piece = sine(256, 440.0, rate, 0.8f);
        // Forcing the last sample to 0.7 lets out[255] / 0.7 give the gain applied there, which
        // the meter must equal.
        piece[255] = 0.7f;
        const Signal out = compress(*compressor, piece);
        EXPECT_FLOAT_EQ(compressor->getMeterGain(), out[255] / 0.7f) << block;
    }
    // After 5120 samples of a 0.8 sine against an effective threshold of about 0.073, the
    // reduction must be deep.
    EXPECT_LT(compressor->getMeterGain(), 0.5f);
}
