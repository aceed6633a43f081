#include "EffectSignals.h"
#include "dsp/effects/MirlReverb2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;

struct ReverbSettings
{
    float size = 0.5f, color = 0.5f, gate = 0.0f, ducking = 0.0f;
};

std::unique_ptr<MirlReverb2> makeReverb(const ReverbSettings& s, double sampleRate = rate)
{
    auto reverb = std::make_unique<MirlReverb2>();
    reverb->prepare(sampleRate);
    reverb->updateReverb(s.size, s.color, s.gate, s.ducking);
    return reverb;
}

// Runs the reverb; afterEachPiece() is called after every piece.
template <typename AfterEachPiece>
void run(MirlReverb2& reverb, Signal& left, Signal& right, float mix, AfterEachPiece afterEachPiece)
{
    runStereo(left, right, [&](float* l, float* r, int n) {
        reverb.blockMultiTapBasedReverbWithDuckingAndGate(l, r, n, mix);
        afterEachPiece();
    });
}
void run(MirlReverb2& reverb, Signal& left, Signal& right, float mix)
{
    run(reverb, left, right, mix, [] {});
}
} // namespace

TEST(MirlReverb2, MixBelowTheLimitPassesBitExactAndFreezesTheTail)
{
    const ReverbSettings s;
    auto paused = makeReverb(s), straight = makeReverb(s);
    Signal a = noise(4800, 0.5f), b = noise(4800, 0.5f, 4);
    Signal c = a, d = b;
    run(*paused, a, b, 1.0f);
    run(*straight, c, d, 1.0f);

    const Signal input = noise(4800, 0.5f, 6);
    Signal left = input, right = input;
    run(*paused, left, right, 0.0049f);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);

    // The tail resumes exactly where it stopped.
    Signal tailA = constant(9600, 0.0f), tailB = tailA, tailC = tailA, tailD = tailA;
    run(*paused, tailA, tailB, 1.0f);
    run(*straight, tailC, tailD, 1.0f);
    EXPECT_EQ(tailA, tailC);
    EXPECT_EQ(tailB, tailD);
    EXPECT_GT(peak(tailA), 0.0f);
}

// The first output frame holds no reverb yet, only the dry part.
TEST(MirlReverb2, DryGainIsTheRootOfOneMinusMix)
{
    struct Case
    {
        float mix, dry;
    };
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 0.5f, std::sqrt(0.5f) }, Case { 0.19f, 0.9f }, Case { 0.005f, std::sqrt(0.995f) } })
    {
        auto reverb = makeReverb({});
        Signal left = impulse(256, 0.8f), right = impulse(256, -0.6f);
        reverb->blockMultiTapBasedReverbWithDuckingAndGate(left.data(), right.data(), 256, c.mix);
        EXPECT_FLOAT_EQ(left[0], 0.8f * c.dry) << c.mix;
        EXPECT_FLOAT_EQ(right[0], -0.6f * c.dry) << c.mix;
    }
}

TEST(MirlReverb2, TailDecaysAndSizeSetsHowLong)
{
    const int second = static_cast<int>(rate);
    std::vector<double> levels[2];
    for (int s = 0; s < 2; ++s)
    {
        ReverbSettings settings;
        settings.size = static_cast<float>(s);
        auto reverb = makeReverb(settings);
        Signal left = impulse(4 * second, 0.9f), right = impulse(4 * second, 0.9f);
        run(*reverb, left, right, 1.0f);
        ASSERT_TRUE(allFinite(left) && allFinite(right));
        for (int window = 0; window < 4; ++window)
            levels[s].push_back(rms(left, window * second, (window + 1) * second) + rms(right, window * second, (window + 1) * second));
    }
    for (int s = 0; s < 2; ++s)
        for (int window = 1; window < 4; ++window)
            EXPECT_LT(levels[s][window], levels[s][window - 1]) << "size " << s << ", second " << window;
    // Loop gain 0.8 against 0.2 per pass: the large room is far louder a second later...
    EXPECT_GT(levels[1][1], 20.0 * levels[0][1]);
    // ...and still fades: it has lost more than 20 dB from the first second to the fourth.
    EXPECT_LT(levels[1][3], 0.1 * levels[1][0]);
    EXPECT_GT(levels[1][3], 0.0);
}

TEST(MirlReverb2, DuckingPullsTheWetSignalDownUnderLoudInput)
{
    struct Case
    {
        float ducking, amplitude;
        bool ducks;
    };
    // Ducking 1: threshold 0.15 on 2 |input| + |wet|. Ducking 0: threshold 0.6 on |wet| alone.
    for (const auto& c : { Case { 1.0f, 0.3f, true }, Case { 1.0f, 0.02f, false }, Case { 0.0f, 0.9f, false },
                           Case { 0.5f, 0.5f, true } })
    {
        ReverbSettings settings;
        settings.ducking = c.ducking;
        auto reverb = makeReverb(settings);
        Signal left = constant(9600, c.amplitude), right = left;
        float lowest = 1.0f;
        run(*reverb, left, right, 1.0f, [&] { lowest = std::min(lowest, reverb->getDuckGain()); });
        if (c.ducks)
            EXPECT_LT(lowest, 0.9f) << c.ducking << " " << c.amplitude;
        else
            EXPECT_GT(lowest, 0.999f) << c.ducking << " " << c.amplitude;
    }

    // The level tells: with ducking the wet signal under loud input is much quieter.
    double wet[2];
    for (int d = 0; d < 2; ++d)
    {
        ReverbSettings settings;
        settings.ducking = static_cast<float>(d);
        auto reverb = makeReverb(settings);
        Signal left = noise(24000, 0.5f), right = noise(24000, 0.5f, 3);
        run(*reverb, left, right, 1.0f);
        wet[d] = rms(left, 12000, 24000);
    }
    EXPECT_LT(wet[1], 0.5 * wet[0]);
}

TEST(MirlReverb2, GateClosesOnQuietTailsAndStaysOpenAtZero)
{
    struct Case
    {
        float gate;
        bool closes;
    };
    for (const auto& c : { Case { 0.0f, false }, Case { 1.0f, true }, Case { 0.6f, true } })
    {
        ReverbSettings settings;
        settings.gate = c.gate;
        settings.size = 1.0f;
        auto reverb = makeReverb(settings);
        // A quiet impulse: its tail never reaches the threshold 0.25 gate^3 of gate 0.6 and up.
        Signal left = impulse(2 * static_cast<int>(rate), 0.05f), right = left;
        run(*reverb, left, right, 1.0f);
        if (c.closes)
        {
            EXPECT_LT(reverb->getGateGain(), 0.01f) << c.gate;
            EXPECT_LT(peak(left, static_cast<int>(rate)), 1.0e-4f * peak(left)) << c.gate;
        }
        else
        {
            EXPECT_GT(reverb->getGateGain(), 0.999f) << c.gate;
            EXPECT_GT(peak(left, static_cast<int>(rate)), 0.0f);
        }
    }
}

// The input limiter works on the left channel only: a left sample of 4 enters as 1, a right
// one as it is.
TEST(MirlReverb2, OnlyTheLeftInputIsLimited)
{
    auto response = [](float leftHeight, float rightHeight) {
        auto reverb = makeReverb({});
        Signal left = impulse(9600, leftHeight), right = impulse(9600, rightHeight);
        run(*reverb, left, right, 1.0f);
        return std::make_pair(left, right);
    };
    EXPECT_EQ(response(4.0f, 0.0f), response(1.0f, 0.0f));

    const auto loud = response(0.0f, 0.4f), quiet = response(0.0f, 0.1f);
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < loud.first.size(); ++i)
    {
        difference = std::max(difference, static_cast<double>(std::abs(loud.first[i] - 4.0f * quiet.first[i])));
        level = std::max(level, static_cast<double>(std::abs(loud.first[i])));
    }
    EXPECT_GT(level, 0.0);
    EXPECT_LT(difference, 1.0e-4 * level) << "the right input scales the reverb linearly";
}

TEST(MirlReverb2, OutputStaysWithinTheLimitersOnExtremeInput)
{
    ReverbSettings settings;
    settings.size = 1.0f;
    settings.color = 1.0f;
    auto reverb = makeReverb(settings);
    Signal left = noise(48000, 100.0f), right = noise(48000, 100.0f, 8);
    run(*reverb, left, right, 1.0f);
    EXPECT_TRUE(allFinite(left) && allFinite(right));
    EXPECT_LE(peak(left), 1.0f);
    EXPECT_LE(peak(right), 1.0f);
}

// Settings outside 0..1, which a host can send: above a size of 4/3 the loop gain 0.6 size + 0.2
// passes 1 and the ring grows to infinity. Each is used at the nearest end of its range.
TEST(MirlReverb2, SettingsOutsideTheirRangeKeepTheLoopStable)
{
    struct Case
    {
        ReverbSettings settings;
        float mix;
        ReverbSettings same; // what they act as
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { { 1.5f, 0.5f, 0.0f, 0.0f }, 1.0f, { 1.0f, 0.5f, 0.0f, 0.0f } },
        { { 40.0f, 2.0f, 0.0f, 0.0f }, 1.0f, { 1.0f, 1.0f, 0.0f, 0.0f } },
        { { -3.0f, -1.0f, -2.0f, 5.0f }, 0.5f, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { { nan, nan, nan, nan }, 0.7f, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { { 1.0f, 0.5f, 0.0f, 0.0f }, 3.0f, { 1.0f, 0.5f, 0.0f, 0.0f } }, // a mix past 1 is all wet
    };
    for (const Case& c : cases)
    {
        auto reverb = makeReverb(c.settings);
        EXPECT_LE(reverb->getFeedback(), 0.8f);
        Signal left = noise(96000, 0.5f), right = noise(96000, 0.5f, 3);
        Signal sameLeft = left, sameRight = right;
        run(*reverb, left, right, c.mix);
        auto same = makeReverb(c.same);
        run(*same, sameLeft, sameRight, std::min(c.mix, 1.0f));
        EXPECT_TRUE(allFinite(left) && allFinite(right)) << "size " << c.settings.size;
        EXPECT_EQ(left, sameLeft) << "size " << c.settings.size;
        EXPECT_EQ(right, sameRight) << "size " << c.settings.size;
    }
}

// A sample that is no number, or infinite, leaves the limiter as silence: no gain brings it to
// 1, and infinity times the gain 1/infinity is NaN.
TEST(MirlReverb2, TheHoldLimiterPassesNoSampleThatIsNoNumber)
{
    const float inf = std::numeric_limits<float>::infinity();
    HoldLimiter limiter;
    limiter.prepare(rate);
    float samples[] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f, inf, 0.5f, -inf, 2.0f, 0.5f };
    limiter.process(samples, 8);
    for (float v : samples)
        EXPECT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f) << v;
    EXPECT_EQ(samples[1], 0.0f);
    EXPECT_EQ(samples[4], 0.5f) << "an infinite sample does not close the limiter";
    EXPECT_EQ(samples[6], 1.0f);
}

TEST(MirlReverb2, ASampleRateChangeSilencesTheTail)
{
    auto reverb = makeReverb({});
    Signal left = noise(4800, 0.5f), right = noise(4800, 0.5f, 2);
    run(*reverb, left, right, 1.0f);
    reverb->prepare(96000.0);
    reverb->updateReverb(0.5f, 0.5f, 0.0f, 0.0f);
    Signal silentL = constant(9600, 0.0f), silentR = silentL;
    run(*reverb, silentL, silentR, 1.0f);
    EXPECT_EQ(peak(silentL), 0.0f);
    EXPECT_EQ(peak(silentR), 0.0f);
}
