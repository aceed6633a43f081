#include "EffectSignals.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/Saturator.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>

// A stereo stage that runs both channels side by side in lanes must leave each channel bit
// for bit as the channel's own mono stage does: the chain uses the pairs, the golden renders
// were made with the mono stages.

using namespace effect_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 6000;

// Loud bursts between quiet stretches, so adaptive biases and gains both rise and fall back;
// the channels differ so that a mixed-up lane shows.
std::array<Signal, 2> burstyStereo()
{
    std::array<Signal, 2> channels { noise(length, 1.4f, 7), noise(length, 0.6f, 11) };
    for (auto& channel : channels)
        for (int i = 0; i < length; ++i)
            if (i % 2000 >= 700)
                channel[static_cast<size_t>(i)] *= 0.03f;
    return channels;
}
} // namespace

TEST(StereoPairs, SaturatorPairGivesEachChannelWhatItsOwnProcessGives)
{
    struct Case
    {
        float amount;
        float firstType, secondType; // the type changes half-way, which re-seeds the biases
    };
    const Case cases[] = {
        { 0.3f, 0.02f, 0.02f }, // tube
        { 0.9f, 0.04f, 0.04f }, // quad tube
        { 0.6f, 0.04f, 0.02f }, // quad tube, then tube
        { 0.5f, 0.00f, 0.04f }, // dist 1, then quad tube
        { 0.5f, 0.01f, 0.03f }, // dist 2, then crush
        { 0.001f, 0.04f, 0.04f }, // bypassed
    };
    for (const auto& c : cases)
    {
        const auto input = burstyStereo();
        std::array<Saturator, 2> mono, pair;
        for (auto* set : { &mono, &pair })
            for (auto& saturator : *set)
            {
                saturator.prepare(rate);
                saturator.reset(0.0f);
            }
        Signal monoLeft = input[0], monoRight = input[1], left = input[0], right = input[1];
        int done = 0;
        runStereo(monoLeft, monoRight, [&](float* l, float* r, int n) {
            const float type = done < length / 2 ? c.firstType : c.secondType;
            mono[0].process(l, n, c.amount, type);
            mono[1].process(r, n, c.amount, type);
            done += n;
        });
        done = 0;
        runStereo(left, right, [&](float* l, float* r, int n) {
            Saturator::processPair(pair[0], pair[1], l, r, n, c.amount, done < length / 2 ? c.firstType : c.secondType);
            done += n;
        });
        EXPECT_EQ(left, monoLeft) << "amount " << c.amount << ", types " << c.firstType << " then " << c.secondType;
        EXPECT_EQ(right, monoRight) << "amount " << c.amount << ", types " << c.firstType << " then " << c.secondType;
        EXPECT_EQ(pair[1].getTubeBias(), mono[1].getTubeBias());
        EXPECT_EQ(pair[1].tube(1).getBias(), mono[1].tube(1).getBias());
    }
}

TEST(StereoPairs, CompressorPairGivesEachChannelWhatItsOwnProcessGives)
{
    // attack, release, hold, threshold, mix; the last case gives the right channel settings
    // of its own, which the pair must honour too.
    const CompressorSettings settings[] = {
        { 0.2f, 0.4f, 0.0f, 0.5f, 1.0f },
        { 0.0f, 0.1f, 0.1f, 0.3f, 0.5f },
        { 0.6f, 0.9f, 0.02f, 0.8f, 0.0f },
    };
    const CompressorSettings ownRight { 0.1f, 0.2f, 0.0f, 0.4f, 1.0f };
    for (size_t k = 0; k <= std::size(settings); ++k)
    {
        const bool differ = k == std::size(settings);
        const CompressorSettings& s = settings[differ ? 0 : k];
        const CompressorSettings& r = differ ? ownRight : s;
        std::array<Compressor, 2> mono, pair;
        mono[0].setParameters(s, rate);
        mono[1].setParameters(r, rate);
        pair[0].setParameters(s, rate);
        pair[1].setParameters(r, rate);

        const auto input = burstyStereo();
        Signal monoLeft = input[0], monoRight = input[1], left = input[0], right = input[1];
        runStereo(monoLeft, monoRight, [&](float* a, float* b, int n) {
            mono[0].process(a, n);
            mono[1].process(b, n);
        });
        runStereo(left, right, [&](float* a, float* b, int n) { Compressor::processPair(pair[0], pair[1], a, b, n); });
        EXPECT_EQ(left, monoLeft) << "case " << k;
        EXPECT_EQ(right, monoRight) << "case " << k;
        EXPECT_EQ(pair[0].getMeterGain(), mono[0].getMeterGain()) << "case " << k;
        EXPECT_EQ(pair[1].getMeterGain(), mono[1].getMeterGain()) << "case " << k;
    }
}
