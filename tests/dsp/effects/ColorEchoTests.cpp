#include "EffectSignals.h"
#include "dsp/effects/ColorEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace effect_signals;

namespace
{
struct EchoSettings
{
    float mix = 1.0f, feedback = 0.5f, time = 0.5f, stereo = 0.0f, color = 0.5f;
    double bpm = 120.0;
    float flutter = 0.0f, saturation = 0.0f;
};

std::unique_ptr<ColorEcho> makeEcho(double rate, const EchoSettings& s)
{
    auto echo = std::make_unique<ColorEcho>();
    echo->prepare(rate);
    echo->updateEchoValues(s.mix, s.feedback, s.time, s.stereo, s.color, ColorEcho::beatsPerSecondFromTempo(s.bpm),
                           s.flutter, s.saturation);
    return echo;
}

void run(ColorEcho& echo, Signal& left, Signal& right)
{
    runStereo(left, right, [&](float* l, float* r, int n) { echo.process(l, r, n); });
}
} // namespace

TEST(ColorEcho, DelaysFollowTempoTimeAndStereo)
{
    struct Case
    {
        double bpm, rate;
        float time, stereo;
        float left, right;
    };
    const Case cases[] = {
        { 120.0, 48000.0, 0.5f, 0.0f, 24000.0f, 24000.0f },    // one beat
        { 120.0, 48000.0, 0.5f, 1.0f, 23520.0f, 24480.0f },    // 2 % apart each way
        { 120.0, 48000.0, 1.0f, 0.0f, 48000.0f, 48000.0f },    // two beats
        { 120.0, 44100.0, 0.0f, 0.0f, 345.0f, 345.0f },        // a 64th of a beat at least
        { 90.0, 48000.0, 0.25f, 0.0f, 16000.0f, 16000.0f },
        { 0.0, 48000.0, 0.5f, 0.0f, 24000.0f, 24000.0f },      // no tempo counts as 120
        { 2000.0, 48000.0, 0.5f, 0.0f, 24000.0f, 24000.0f },   // nor does an absurd one
    };
    for (const auto& c : cases)
    {
        EchoSettings s;
        s.bpm = c.bpm;
        s.time = c.time;
        s.stereo = c.stereo;
        const auto echo = makeEcho(c.rate, s);
        EXPECT_FLOAT_EQ(echo->getDelay(0), c.left) << c.bpm << " bpm, time " << c.time << ", stereo " << c.stereo;
        EXPECT_FLOAT_EQ(echo->getDelay(1), c.right) << c.bpm << " bpm, time " << c.time << ", stereo " << c.stereo;
    }
}

// Slow tempos at high rates ask for more than the ring holds; the time is halved until the
// delay with its flutter fits, so the repeats stay on the beat grid.
TEST(ColorEcho, DelaysLongerThanTheRingAreHalvedUntilTheyFit)
{
    struct Case
    {
        double bpm, rate;
        float time, stereo;
        float left, right;
    };
    const Case cases[] = {
        { 30.0, 192000.0, 1.0f, 0.0f, 192000.0f, 192000.0f },  // two beats -> one -> a half
        { 30.0, 192000.0, 0.5f, 0.0f, 192000.0f, 192000.0f },  // one beat -> a half
        { 30.0, 192000.0, 1.0f, 1.0f, 188160.0f, 195840.0f },  // the stereo spread halves too
        { 30.0, 96000.0, 0.75f, 0.0f, 288000.0f, 288000.0f },  // fits as it is
        { 1.0, 192000.0, 1.0f, 1.0f, 352800.0f, 367200.0f },   // one beat a minute: halved six times
    };
    for (const auto& c : cases)
    {
        EchoSettings s;
        s.bpm = c.bpm;
        s.time = c.time;
        s.stereo = c.stereo;
        s.flutter = 1.0f;
        const auto echo = makeEcho(c.rate, s);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE(echo->getDelay(ch) * ColorEcho::maxFlutterStretch + 1.0f, static_cast<float>(ColorEcho::ringLength))
                << c.bpm << " bpm at " << c.rate;
        }
        EXPECT_NEAR(echo->getDelay(0), c.left, 1.0f) << c.bpm << " bpm at " << c.rate << ", time " << c.time;
        EXPECT_NEAR(echo->getDelay(1), c.right, 1.0f) << c.bpm << " bpm at " << c.rate << ", time " << c.time;
    }

    // And the repeat really arrives there: an impulse at 30 bpm, 192 kHz, two beats of time.
    EchoSettings s;
    s.bpm = 30.0;
    s.time = 1.0f;
    const auto echo = makeEcho(192000.0, s);
    Signal left = impulse(200000), right = impulse(200000);
    run(*echo, left, right);
    EXPECT_EQ(indicesAbove(left, 1.0e-6f), (std::vector<int> { 192000 }));
}

TEST(ColorEcho, FeedbackScalesEveryRepeatAndOneBecomesSlightlyLess)
{
    struct Case
    {
        float feedback, effective;
    };
    for (const auto& c : { Case { 1.0f, 0.995f }, Case { 0.5f, 0.5f }, Case { 0.0f, 0.0f }, Case { 1.5f, 0.0f },
                           Case { -0.1f, 0.0f } })
    {
        EchoSettings s;
        s.feedback = c.feedback;
        s.time = 0.05f; // 2400 samples at 48 kHz, 120 bpm
        const auto echo = makeEcho(48000.0, s);
        Signal left = impulse(2400 * 12 + 1), right = impulse(2400 * 12 + 1);
        run(*echo, left, right);
        EXPECT_EQ(left[0], 0.0f) << "mix 1 leaves no dry signal";
        for (int k = 1; k <= 12; ++k)
            EXPECT_NEAR(left[static_cast<size_t>(2400 * k)], std::pow(c.effective, static_cast<float>(k)), 1.0e-5f)
                << "feedback " << c.feedback << ", repeat " << k;
        // Everything between the repeats is silent.
        EXPECT_LE(peak(left, 1, 2400), 0.0f);
    }
}

TEST(ColorEcho, MixSetsDryAndWetGains)
{
    struct Case
    {
        float mix, dry, wet;
    };
    for (const auto& c : { Case { 1.0f, 0.0f, 1.0f }, Case { 0.5f, 1.0f, 0.5f }, Case { 0.75f, std::sqrt(0.5f), 0.75f },
                           Case { 0.25f, 1.0f, 0.25f } })
    {
        EchoSettings s;
        s.mix = c.mix;
        s.feedback = 0.5f;
        s.time = 0.05f;
        const auto echo = makeEcho(48000.0, s);
        Signal left = impulse(2401), right = impulse(2401);
        run(*echo, left, right);
        EXPECT_FLOAT_EQ(left[0], c.dry) << c.mix;
        EXPECT_FLOAT_EQ(left[2400], 0.5f * c.wet) << c.mix;
    }
}

// Colour tilts the repeats: 0.5 leaves them alone, 0 keeps the lows (a one-pole low-pass near
// 375 Hz), 1 keeps the highs (a high-pass near 125 Hz).
TEST(ColorEcho, ColourExtremesKeepOnlyOneSideOfTheSpectrum)
{
    struct Case
    {
        float color;
        double hz;
        bool passes;
    };
    const Case cases[] = {
        { 0.5f, 20.0, true }, { 0.5f, 6000.0, true },  { 0.0f, 20.0, true },
        { 0.0f, 6000.0, false }, { 1.0f, 20.0, false }, { 1.0f, 6000.0, true },
    };
    const double rate = 48000.0;
    const int delay = 24000;
    for (const auto& c : cases)
    {
        EchoSettings s;
        s.color = c.color;
        const auto echo = makeEcho(rate, s);
        Signal left = sine(2 * delay, c.hz, rate, 0.5f);
        std::fill(left.begin() + delay, left.end(), 0.0f);
        Signal right = left;
        run(*echo, left, right);
        // The first repeat, after the filter has settled, against the input's level.
        const double ratio = rms(left, delay + 4800, 2 * delay) / (0.5 / std::sqrt(2.0)) / 0.5;
        if (c.passes)
            EXPECT_NEAR(ratio, 1.0, c.color == 0.5f ? 1.0e-4 : 0.1) << "colour " << c.color << " at " << c.hz << " Hz";
        else
            EXPECT_LT(ratio, 0.35) << "colour " << c.color << " at " << c.hz << " Hz";
    }
}

TEST(ColorEcho, SaturatedRepeatsAtFullFeedbackStayBounded)
{
    EchoSettings s;
    s.feedback = 1.0f;
    s.saturation = 1.0f;
    s.time = 0.02f;
    s.flutter = 1.0f;
    s.stereo = 1.0f;
    const auto echo = makeEcho(48000.0, s);
    Signal left = noise(96000, 1.0f), right = noise(96000, 1.0f, 5);
    run(*echo, left, right);
    EXPECT_TRUE(allFinite(left) && allFinite(right));
    EXPECT_LT(peak(left), 2.0f);
}

TEST(ColorEcho, OldRepeatsNeverReturn)
{
    struct Case
    {
        const char* what;
        void (*interrupt)(ColorEcho&);
    };
    const Case cases[] = {
        { "mix lowered below 0.001 and raised again",
          [](ColorEcho& e) {
              e.updateEchoValues(0.0005f, 0.9f, 0.05f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f);
              e.updateEchoValues(1.0f, 0.9f, 0.05f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f);
          } },
        { "sample rate changed",
          [](ColorEcho& e) {
              e.prepare(96000.0);
              e.updateEchoValues(1.0f, 0.9f, 0.05f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f);
          } },
    };
    for (const auto& c : cases)
    {
        EchoSettings s;
        s.feedback = 0.9f;
        s.time = 0.05f;
        const auto echo = makeEcho(48000.0, s);
        Signal left = noise(4800, 0.5f), right = noise(4800, 0.5f, 9);
        run(*echo, left, right);
        c.interrupt(*echo);
        Signal silentL = constant(24000, 0.0f), silentR = silentL;
        run(*echo, silentL, silentR);
        EXPECT_EQ(peak(silentL), 0.0f) << c.what;
        EXPECT_EQ(peak(silentR), 0.0f) << c.what;
    }
}

// A tempo ramp refreshes the echo at every block. A quiet echo empties its rings when it goes
// quiet, and never again until something was written into them: 3 MB zeroed per block would be
// a cost spike on the audio thread for nothing.
TEST(ColorEcho, AQuietEchoEmptiesItsRingsOnceHoweverOftenItIsRefreshed)
{
    EchoSettings s;
    s.feedback = 0.9f;
    s.time = 0.05f;
    const auto echo = makeEcho(48000.0, s);
    Signal left = noise(4800, 0.5f), right = noise(4800, 0.5f, 3);
    run(*echo, left, right);
    const long long beforeQuiet = echo->getSamplesCleared();

    const long long bothRings = 2LL * ColorEcho::ringLength;
    for (int block = 0; block < 500; ++block)
    {
        echo->updateEchoValues(0.0005f, 0.9f, 0.05f, 0.0f, 0.5f, ColorEcho::beatsPerSecondFromTempo(100.0 + 0.1 * block), 0.0f, 0.0f);
        Signal l = noise(256, 0.5f, static_cast<unsigned>(block)), r = l;
        run(*echo, l, r);
    }
    EXPECT_EQ(echo->getSamplesCleared(), beforeQuiet + bothRings) << "emptied once when it went quiet";

    // Sounding again and going quiet again empties them once more.
    echo->updateEchoValues(1.0f, 0.9f, 0.05f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f);
    run(*echo, left, right);
    echo->updateEchoValues(0.0f, 0.9f, 0.05f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f);
    echo->updateEchoValues(0.0f, 0.9f, 0.05f, 0.0f, 0.5f, 2.1f, 0.0f, 0.0f);
    EXPECT_EQ(echo->getSamplesCleared(), beforeQuiet + 2 * bothRings);
}

// A new tempo (a host's tempo ramp moves it at every block) or a new time moves the delay of a
// sounding echo. The read position glides to the new delay, so the repeats bend in pitch for a
// moment instead of jumping, which would click.
TEST(ColorEcho, ANewDelayGlidesToItsTargetWithoutAClick)
{
    struct Case
    {
        const char* what;
        double bpmAfter;   // reached over `blocks` refreshes, one per block of 256
        float timeAfter;
        int blocks;
    };
    const Case cases[] = {
        { "tempo up", 126.0, 0.25f, 1 },
        { "tempo down", 100.0, 0.25f, 1 },
        { "tempo ramp", 132.0, 0.25f, 100 },
        { "time doubled", 120.0, 0.5f, 1 },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // A 50 Hz sine of amplitude 0.5 and its repeats move less than 0.01 from sample to sample;
    // a jump of the read position moves the output by up to the whole swing at once.
    constexpr float largestStep = 0.05f;
    for (const auto& c : cases)
    {
        EchoSettings s;
        s.feedback = 0.5f;
        s.time = 0.25f;
        const auto echo = makeEcho(rate, s);
        const int length = static_cast<int>(3 * rate);
        Signal left = sine(length, 50.0, rate, 0.5f), right = left;
        const int changeAt = static_cast<int>(rate);
        float steps = 0.0f;
        for (int start = 0, b = 0; start < length; start += block)
        {
            if (start >= changeAt && b < c.blocks)
            {
                ++b;
                const double bpm = 120.0 + (c.bpmAfter - 120.0) * b / c.blocks;
                echo->updateEchoValues(s.mix, s.feedback, c.timeAfter, s.stereo, s.color, ColorEcho::beatsPerSecondFromTempo(bpm),
                                       s.flutter, s.saturation);
            }
            const int n = std::min(block, length - start);
            echo->process(left.data() + start, right.data() + start, n);
            if (start >= changeAt)
                for (int i = start; i < start + n; ++i)
                    steps = std::max(steps, std::abs(left[static_cast<size_t>(i)] - left[static_cast<size_t>(i - 1)]));
        }
        EXPECT_LT(steps, largestStep) << c.what;
        EXPECT_EQ(echo->getPlayingDelay(0), echo->getDelay(0)) << c.what << ": the glide ends on the new delay";
        const float expected = static_cast<float>(2.0 * c.timeAfter * rate * 60.0 / c.bpmAfter);
        EXPECT_NEAR(echo->getDelay(0), expected, 1.0f) << c.what;
    }
}
