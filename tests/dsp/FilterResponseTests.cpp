#include "dsp/AcidDoseDiodeLadder.h"
#include "dsp/BasicTwoPole.h"
#include "dsp/RationalTangent.h"
#include "dsp/Synapse2Pole.h"
#include "dsp/TransistorLadder.h"
#include "dsp/VAStateVariableFilter.h"
#include "SineResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Swept-sine measurements of each model at the voice rate for a 48 kHz host, cutoff parameter
// 0.5. The parameter squared, 0.25, is meant to put the ladders and two-poles at
// 0.25 x 22050 Hz and the state-variable filter at 0.25 x 20000 Hz.

namespace
{
using sine_response::pi;
constexpr double voiceRate = 4.0 * 48000.0;
constexpr double squaredParameter = 0.25;
constexpr float cutoff = static_cast<float>(squaredParameter * 44100.0 / voiceRate);
constexpr double ladderHz = squaredParameter * 22050.0;
constexpr double stateVariableHz = squaredParameter * 20000.0;

using BlockProcessor = std::function<void(float*, int)>;

template <typename Kernel, typename Pick>
std::function<BlockProcessor()> kernelUnderTest(float resonance, Pick pick)
{
    return [resonance, pick] {
        return BlockProcessor([kernel = Kernel {}, c = Kernel::coefficients(cutoff, resonance), pick](float* buf, int n) mutable {
            for (int i = 0; i < n; ++i)
                buf[i] = pick(kernel.tick(buf[i], c));
        });
    };
}

const auto same = [](float y) { return y; };
const auto lowPass = [](VAStateVariableFilter<float>::Outputs o) { return o.lowPass; };
const auto highPass = [](VAStateVariableFilter<float>::Outputs o) { return o.highPass; };
const auto bandPass = [](VAStateVariableFilter<float>::Outputs o) { return o.bandPass; };

// Where the recursions put their stage cutoffs. Each diode stage runs at g x 0.84 for small
// signals (its state-dependent gain at rest); the basic two-pole's stages are forward one-poles
// y += g (x - y), whose -3 dB point follows from |g / (1 - (1 - g) e^-jw)|^2 = 1/2.
double diodeStageHz()
{
    const double g = AcidDoseDiodeLadder<float>::coefficients(cutoff, 0.0f).g;
    return voiceRate / pi * std::atan(0.84 * g);
}

double basicStageHz()
{
    const double g = BasicTwoPole<float>::coefficients(cutoff, 0.0f).g, p = 1.0 - g;
    return std::acos((1.0 + p * p - 2.0 * g * g) / (2.0 * p)) * voiceRate / (2.0 * pi);
}

struct Measurement
{
    std::string model;
    std::string criterion;
    std::function<BlockProcessor()> make;
    double crossingDb; // NAN: find the peak instead
    double expectedHz; // where the recursion puts it
    double textHz;     // where the cutoff parameter is meant to put it
};
} // namespace

TEST(FilterResponse, EachModelsCutoffIsWhereItsRecursionPutsIt)
{
    const double stageDb = 20.0 * std::log10(std::sqrt(0.5));
    const std::vector<Measurement> measurements = {
        { "Transistor ladder", "-12 dB (4 stages)", kernelUnderTest<TransistorLadder<float>>(0.0f, same), 4 * stageDb, ladderHz, ladderHz },
        { "K 2pole", "-6 dB (2 stages)", kernelUnderTest<Synapse2Pole<float>>(0.0f, same), 2 * stageDb, ladderHz, ladderHz },
        { "Diode ladder", "-12 dB (4 stages)", kernelUnderTest<AcidDoseDiodeLadder<float>>(0.0f, same), 4 * stageDb, diodeStageHz(), ladderHz },
        { "SVF 2p low pass", "-6 dB (Q 0.5)", kernelUnderTest<VAStateVariableFilter<float>>(0.0f, lowPass), 2 * stageDb, stateVariableHz, stateVariableHz },
        { "SVF 2p high pass", "-6 dB (Q 0.5)", kernelUnderTest<VAStateVariableFilter<float>>(0.0f, highPass), 2 * stageDb, stateVariableHz, stateVariableHz },
        { "SVF 2p band pass", "peak", kernelUnderTest<VAStateVariableFilter<float>>(0.5f, bandPass), NAN, stateVariableHz, stateVariableHz },
        { "Basic 2p low pass", "-6 dB (2 stages)", kernelUnderTest<BasicTwoPole<float>>(0.0f, same), 2 * stageDb, basicStageHz(), ladderHz },
    };

    std::printf("  %-22s %-18s %10s %10s %10s %8s\n", "model", "criterion", "measured", "expected", "text", "meas/text");
    for (const auto& m : measurements)
    {
        const double measured = std::isnan(m.crossingDb)
                                    ? sine_response::findPeak(m.make, 500.0, 40000.0, voiceRate)
                                    : sine_response::findCrossing(m.make, m.crossingDb, 200.0, 40000.0, voiceRate);
        std::printf("  %-22s %-18s %9.1f  %9.1f  %9.1f  %8.3f\n", m.model.c_str(), m.criterion.c_str(), measured,
                    m.expectedHz, m.textHz, measured / m.textHz);
        EXPECT_NEAR(measured / m.expectedHz, 1.0, 0.02) << m.model;
    }
}

// The ladder's resonance really resonates: at r = 1 the peak stands well above the passband.
TEST(FilterResponse, LadderResonancePeaksAtTheCutoff)
{
    const auto ladder = kernelUnderTest<TransistorLadder<float>>(1.0f, same);
    const double peakDb = sine_response::gainDb(ladder, ladderHz, voiceRate);
    const double passbandDb = sine_response::gainDb(ladder, 100.0, voiceRate);
    EXPECT_NEAR(passbandDb, 0.0, 0.05);
    EXPECT_GT(peakDb - passbandDb, 12.0);
}
