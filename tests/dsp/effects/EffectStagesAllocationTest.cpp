/*
 * This test prepares every effect stage at 96 kHz and only then starts counting allocations. It
 * then runs four settings and five saturation types through all the stages in pieces, expecting
 * zero allocations and only finite samples. The stages are constructed and prepared before the
 * counter exists, so only refresh and process calls are counted.
 */
#include "EffectSignals.h"
#include "dsp/effects/Chorus.h"
#include "dsp/effects/ColorEcho.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/MirlReverb2.h"
#include "dsp/effects/Saturator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace effect_signals;

// Every stage, every setting that changes its path, refreshed and run after preparation: no
// allocation, and nothing but finite samples.
TEST(EffectStages, RefreshAndProcessAllocateNothing)
{
    constexpr double rate = 96000.0;
    // Saturators and compressors process one channel, so each side gets its own instance.
    Saturator saturators[2];
    auto chorus = std::make_unique<Chorus>();
    auto echo = std::make_unique<ColorEcho>();
    auto reverb = std::make_unique<MirlReverb2>();
    Compressor compressors[2];
    for (auto& s : saturators)
        s.prepare(rate);
    chorus->onSampleRateChange(rate);
    echo->prepare(rate);
    reverb->prepare(rate);

    // The extra 100 samples leave a short last piece after eight full ones, and an amplitude of
    // 1.5 drives every stage past unity.
    Signal left = noise(8 * 256 + 100, 1.5f), right = noise(8 * 256 + 100, 1.5f, 2);
    ScopedAllocationCounter allocations;
    for (float setting : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        chorus->setParameters(setting, setting);
        echo->updateEchoValues(setting, setting, setting, setting, setting, 0.5f, setting, setting);
        reverb->updateReverb(setting, setting, setting, setting);
        for (auto& c : compressors)
            c.setParameters({ setting, setting, setting, setting, setting }, rate);
        for (int type = 0; type <= 4; ++type)
            runStereo(left, right, [&](float* l, float* r, int n) {
                saturators[0].process(l, n, setting, type * 0.01f);
                saturators[1].process(r, n, setting, type * 0.01f);
                chorus->process(l, r, n);
                echo->process(l, r, n);
                reverb->blockMultiTapBasedReverbWithDuckingAndGate(l, r, n, setting);
                compressors[0].process(l, n);
                compressors[1].process(r, n);
            });
    }
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_TRUE(allFinite(left) && allFinite(right));
}
