#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// What a host may send: LV2 hosts pass parameter values outside 0..1 on as they come, and
// automation or a broken project can carry NaN and infinities.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

const testsupport::Rendering how { rate, block };

// A second of a chord: the largest magnitude, or infinity when a sample is no number.
float loudestOfAChord(OndrelAudioProcessor& processor)
{
    return testsupport::peak(testsupport::render(processor, how, testsupport::struck(0.0, { 45, 52, 57, 64 }, 1.0f), 1.0));
}

TEST(HostValues, ParameterValuesAreStoredWithinTheirRangeAndPlayFinite)
{
    struct Case
    {
        int index;
        float sent;
        float stored; // what the host reads back; NaN: the value before
    };
    const Case cases[] = {
        { params::reverb_size, 1.5f, 1.0f },        // loop gain 1.1
        { params::reverb_size, 40.0f, 1.0f },       // loop gain 24
        { params::reverb_size, -3.0f, 0.0f },
        { params::reverb_mix, 2.0f, 1.0f },         // the dry gain would be the root of -1
        { params::saturation_amount, -1.0f, 0.0f }, // a fractional power of -1
        { params::saturation_amount, 1e30f, 1.0f },
        { params::echo_feedback, 3.0f, 1.0f },
        { params::chorus_mix, -2.0f, 0.0f },
        { params::filter_cutoff, 1e30f, 1.0f },
        { params::filter_resonance, -1e30f, 0.0f },
        { params::osc_volume(0), 50.0f, 1.0f },
        { params::aux1, 7.0f, 1.0f },
        { params::reverb_size, nan, nan },
        { params::reverb_size, inf, nan },
        { params::filter_cutoff, -inf, nan },
    };
    for (const bool throughParameterObject : { false, true })
    {
        for (const Case& c : cases)
        {
            const std::string what = "parameter " + std::to_string(c.index) + " sent " + std::to_string(c.sent)
                                     + (throughParameterObject ? " through its parameter object" : " by index");
            OndrelAudioProcessor processor;
            testsupport::prepare(processor, how);
            // The effects on, so that what they are sent is heard.
            processor.setParameter(params::reverb_mix, 0.5f);
            processor.setParameter(params::saturation_amount, 0.3f);
            processor.setParameter(params::chorus_mix, 0.3f);
            processor.setParameter(params::echo_mix, 0.3f);
            const float before = processor.getParameter(c.index);
            if (throughParameterObject)
                processor.getParameters()[c.index]->setValue(c.sent);
            else
                processor.setParameter(c.index, c.sent);
            EXPECT_EQ(processor.getParameter(c.index), std::isnan(c.stored) ? before : c.stored) << what;
            // Both ways reach the same store; the sound is heard once.
            if (throughParameterObject)
                EXPECT_LT(loudestOfAChord(processor), 8.0f) << what;
        }
    }
}

// Whatever goes wrong before it, the host receives silence rather than a sample that is no
// finite number, and the sound comes back once the cause is gone. Here the output gain, which
// scales every sample after the voices, is made no number or infinite.
TEST(HostValues, TheOutputStageTurnsSamplesThatAreNoNumberIntoSilence)
{
    for (const float gain : { nan, inf, -inf })
    {
        OndrelAudioProcessor processor;
        testsupport::prepare(processor, how);
        processor.setOutputGain(gain);
        const double eightBlocks = 8 * block / rate;
        const auto silenced = testsupport::render(processor, how, testsupport::struck(0.0, { 57 }, 1.0f), eightBlocks);
        for (const auto* channel : { &silenced.left, &silenced.right })
            for (size_t i = 0; i < channel->size(); ++i)
                ASSERT_EQ((*channel)[i], 0.0f) << "gain " << gain << ", " << (channel == &silenced.left ? "left" : "right") << ", block "
                                               << i / static_cast<size_t>(block) << ", sample " << i % static_cast<size_t>(block);

        processor.setOutputGain(0.5f);
        const float loud = testsupport::peak(testsupport::render(processor, how, {}, eightBlocks));
        EXPECT_GT(loud, 0.01f) << "gain " << gain << ": the note sounds again";
        EXPECT_LT(loud, 8.0f) << "gain " << gain;
    }
}
} // namespace
