/*
 * Tests the parameter store: a fixed table of values, aux controllers that add to the parameters
 * they are assigned, and smoothing that turns a change into a per-sample ramp which the render
 * commits after its block. A set stores the value at once, but listeners wait. The render side
 * runs callbacks in applyPendingChanges, and the message side drains changed indices through
 * takeMessageThreadChanges. Each side hears of a changed parameter once, however many sets came
 * in. Cases also cover refused input, order and uniqueness of the aux table, its XML, reads racing
 * an editing thread, and a callback lock held elsewhere.
 */
#include "parameters/AudioThread.h"
#include "parameters/ParameterHandler.h"
#include "support/LockHeldElsewhere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
class ParameterStore : public ::testing::Test
{
protected:
    // Drains the message-side change set into a vector. A second call straight after returns
    // empty, so tests also call it once just to discard earlier changes.
    std::vector<int> takeMessageThreadChanges()
    {
        std::vector<int> changed;
        handler.takeMessageThreadChanges([&](int index) { changed.push_back(index); });
        return changed;
    }

    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("store");
    ParameterHandler handler { bus };
};
} // namespace

TEST_F(ParameterStore, IgnoresIndicesOutsideTheTableAndNonFiniteValues)
{
    // Negative, past-the-end, NaN and infinite sets are all dropped without effect.
    handler.setParam(-1, 0.5);
    handler.setParam(kNumParameters, 0.5);
    handler.setParam(1, std::nan(""));
    handler.setParam(1, INFINITY);
    // Reads outside the table return 0 instead of failing.
    EXPECT_EQ(handler.getValue(1), 0.0);
    EXPECT_EQ(handler.getHostValue(kNumParameters), 0.0f);
    EXPECT_EQ(handler.getEffectiveValue(-5), 0.0);
    // A fresh handler holds 0 in every entry, so any rejected set that slipped through would show
    // here.
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_EQ(handler.getValue(index), 0.0);
    EXPECT_TRUE(takeMessageThreadChanges().empty());
}

TEST_F(ParameterStore, AuxModulationAddsAndClampsOnlyWhenAssigned)
{
    struct Case
    {
        float amount;
        double stored;
        double aux;
        double expected;
    };
    // Effective value = stored + amount × aux, clamped to [0, 1]: 0.5 + 0.7 = 1.2 becomes 1, 0.5 −
    // 0.7 becomes 0, and 0.2 + 0.5 × 0.4 = 0.4.
    const Case cases[] = {
        { 1.0f, 0.5, 0.7, 1.0 },  // clamped at the top
        { -1.0f, 0.5, 0.7, 0.0 }, // clamped at the bottom
        { 0.5f, 0.2, 0.4, 0.4 },
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so every case has exactly one assignment.
        handler.clearAuxModulations();
        handler.setParam(params::filter_resonance, c.stored);
        ASSERT_TRUE(handler.addAuxModulation(0, params::filter_resonance));
        // addAuxModulation takes no amount, so the amount is written into the saved XML and then
        // loaded back.
        auto xml = handler.saveToXml("p");
        xml->getChildByName("auxMod")->setAttribute("amount", c.amount);
        handler.loadFromXml(*xml);
        handler.setAux(0, c.aux);
        EXPECT_NEAR(handler.getEffectiveValue(params::filter_resonance), c.expected, 1e-6) << c.amount;
    }

    // Without an assignment the stored value is returned as it is.
    handler.setParam(params::glide, 0.75);
    EXPECT_EQ(handler.getEffectiveValue(params::glide), 0.75);
}

TEST_F(ParameterStore, AuxModulationsStaySortedUniqueAndWithinTheBitSet)
{
    EXPECT_TRUE(handler.addAuxModulation(2, 40));
    EXPECT_TRUE(handler.addAuxModulation(0, 40));
    EXPECT_TRUE(handler.addAuxModulation(1, 3));
    // Adding the same pair twice succeeds both times but is kept only once.
    EXPECT_TRUE(handler.addAuxModulation(1, 3));
    EXPECT_FALSE(handler.addAuxModulation(0, 416)); // past what the bit set can mark
    EXPECT_FALSE(handler.addAuxModulation(5, 3));   // no such controller
    // A controller driving a controller would re-send itself without end.
    EXPECT_FALSE(handler.addAuxModulation(0, params::aux2));
    EXPECT_FALSE(handler.addAuxModulation(params::modWheelAuxIndex, params::mod_wheel));

    // Parameters come back ascending and without duplicates. Assignments on one parameter come
    // back in controller order, whatever order they were added in.
    EXPECT_EQ(handler.getModdedParams(), (std::vector<int> { 3, 40 }));
    const auto on40 = handler.getAuxModulationForModdedParam(40);
    ASSERT_EQ(on40.size(), 2u);
    EXPECT_EQ(on40[0].auxIndex, 0);
    EXPECT_EQ(on40[1].auxIndex, 2);

    handler.removeModAuxMod(1, 3);
    handler.removeModAuxMod(3, 3); // absent: nothing happens
    EXPECT_EQ(handler.getModdedParams(), (std::vector<int> { 40 }));
}

TEST_F(ParameterStore, SetsAreStoredAtOnceAndAnnouncedLaterOnEachSide)
{
    // Setup assigns two controllers, then drains both sides so only the sets below are heard.
    handler.addAuxModulation(1, params::filter_cutoff);
    handler.addAuxModulation(0, params::glide);
    handler.applyPendingChanges();
    takeMessageThreadChanges();
    std::vector<int> callbacks;
    for (int index : { params::filter_cutoff, params::glide, params::aux2, params::filter_resonance })
        handler.setSetParamCallback([&callbacks, index] { callbacks.push_back(index); }, index);

    handler.setParam(params::aux2, 0.3);
    handler.setParam(params::filter_resonance, 0.1);
    handler.setParam(params::filter_resonance, 0.2); // two sets, one change to hear of

    // The caller never runs a listener: values are in, callbacks wait for the render.
    EXPECT_EQ(handler.getValue(params::aux2), 0.3);
    EXPECT_EQ(handler.getValue(params::filter_resonance), 0.2);
    EXPECT_TRUE(callbacks.empty());

    // The render side runs each callback once, and the aux-driven cutoff's too (not glide's:
    // another controller drives it).
    handler.applyPendingChanges();
    // The order is compared exactly, so this render-side order is pinned, and it differs from the
    // message-side order checked below.
    EXPECT_EQ(callbacks, (std::vector<int> { params::filter_resonance, params::aux2, params::filter_cutoff }));
    // A second apply with nothing new set runs no callback again.
    handler.applyPendingChanges();
    EXPECT_EQ(callbacks.size(), 3u);

    // The message side hears of the same three, once.
    EXPECT_EQ(takeMessageThreadChanges(), (std::vector<int> { params::filter_cutoff, params::filter_resonance, params::aux2 }));
    EXPECT_TRUE(takeMessageThreadChanges().empty());
}

// Assigning or removing a controller changes the parameter's effective value even though no
// one set the parameter: both sides hear of it, so an effect that keeps coefficients refreshes.
TEST_F(ParameterStore, AssigningOrRemovingAnAuxControllerAnnouncesTheParameter)
{
    std::vector<int> callbacks;
    for (int index : { params::echo_mix, params::reverb_size })
        handler.setSetParamCallback([&callbacks, index] { callbacks.push_back(index); }, index);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<int> announced;
    };
    const Step steps[] = {
        { "assign", [&] { handler.addAuxModulation(0, params::echo_mix); }, { params::echo_mix } },
        { "assign again", [&] { handler.addAuxModulation(0, params::echo_mix); }, {} },
        { "remove", [&] { handler.removeModAuxMod(0, params::echo_mix); }, { params::echo_mix } },
        { "remove what is not there", [&] { handler.removeModAuxMod(0, params::echo_mix); }, {} },
        { "clear all",
          [&] {
              handler.addAuxModulation(2, params::reverb_size);
              handler.addAuxModulation(1, params::echo_mix);
              handler.applyPendingChanges();
              callbacks.clear();
              takeMessageThreadChanges();
              handler.clearAuxModulations();
          },
          { params::reverb_size, params::echo_mix } },
    };
    for (const auto& step : steps)
    {
        callbacks.clear();
        step.change();
        handler.applyPendingChanges();
        // Both sides are sorted before comparing, because only which parameters were announced
        // matters here.
        auto sorted = step.announced;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(takeMessageThreadChanges(), sorted) << step.what;
        std::sort(callbacks.begin(), callbacks.end());
        EXPECT_EQ(callbacks, sorted) << step.what;
    }
}

TEST_F(ParameterStore, CallbacksWaitWhileAnInstallerHoldsThemAndRunLater)
{
    int calls = 0;
    handler.setSetParamCallback([&] { ++calls; }, params::glide);
    handler.setParam(params::glide, 0.5);
    {
        // With the callback lock held elsewhere, the apply neither runs the callback nor waits for
        // the lock.
        LockHeldElsewhere installer(handler.getCallbackLock());
        const ScopedAudioThread render;
        handler.applyPendingChanges();
        EXPECT_EQ(calls, 0);
    }
    const ScopedAudioThread render;
    // Once the lock is free, a later apply runs the callback that was left pending.
    handler.applyPendingChanges();
    EXPECT_EQ(calls, 1);
}

TEST_F(ParameterStore, XmlRoundTripsAndDropsEntriesOutsideTheTable)
{
    // An empty aux table saves as an element with no children.
    EXPECT_EQ(handler.saveToXml("parameterHandler")->toString(juce::XmlElement::TextFormat().withoutHeader().singleLine()),
              "<parameterHandler/>");

    handler.addAuxModulation(4, 12);
    handler.addAuxModulation(0, 1);
    const auto saved = handler.saveToXml("parameterHandler");
    ASSERT_EQ(saved->getNumChildElements(), 2);
    // Children are ordered by parameter, so moddedParam 1 comes first although it was added
    // second.
    EXPECT_EQ(saved->getChildElement(0)->getStringAttribute("moddedParam"), "1");

    // Each rejected entry trips one rule: controller 9 does not exist, 420 lies past the bit set,
    // 361 is among the aux controller entries, which may not be driven, and the unknown element is
    // skipped.
    auto hostile = juce::parseXML("<p><auxMod auxSource='9' moddedParam='1' amount='1'/>"
                                  "<auxMod auxSource='0' moddedParam='420' amount='1'/>"
                                  "<auxMod auxSource='1' moddedParam='361' amount='1'/>"
                                  "<somethingElse/><auxMod auxSource='2' moddedParam='7' amount='-0.25'/></p>");
    handler.loadFromXml(*hostile);
    // Loading replaces the earlier assignments, so only parameter 7 remains.
    EXPECT_EQ(handler.getModdedParams(), (std::vector<int> { 7 }));
    EXPECT_FLOAT_EQ(handler.getAuxModulationForModdedParam(7)[0].amount, -0.25f);

    handler.loadFromXml(*saved);
    EXPECT_EQ(handler.saveToXml("parameterHandler")->toString(), saved->toString());
}

TEST_F(ParameterStore, SmoothedChangeBetweenRendersRampsAndCommits)
{
    handler.setParam(params::filter_cutoff, 0.2);
    handler.prepareSmoothing(64);
    handler.enableSmoothing();

    handler.setParam(params::filter_cutoff, 0.6);
    EXPECT_EQ(handler.getValue(params::filter_cutoff), 0.2);
    // With smoothing on, a set reaches the host value at once, while the stored value waits for
    // the commit.
    EXPECT_FLOAT_EQ(handler.getHostValue(params::filter_cutoff), 0.6f);

    constexpr int n = 40;
    handler.smoothParameters(n);
    const float* ramp = handler.getPendingRamp(params::filter_cutoff);
    ASSERT_NE(ramp, nullptr);
    const float change = 0.6f - static_cast<float>(0.2);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(ramp[i], static_cast<float>(i) * change / n) << i;

    // While the render runs, a change of another smoothed parameter waits for the next ramp.
    handler.setParam(params::filter_resonance, 0.7);
    EXPECT_FLOAT_EQ(handler.getHostValue(params::filter_resonance), 0.7f);
    EXPECT_EQ(handler.getPendingRamp(params::filter_resonance), nullptr) << "the running block keeps its ramps";

    handler.commitSmoothedParameters();
    EXPECT_FLOAT_EQ(static_cast<float>(handler.getValue(params::filter_cutoff)), 0.6f);
    EXPECT_FALSE(handler.hasPendingChange(params::filter_cutoff));
    EXPECT_EQ(handler.getPendingRamp(params::filter_cutoff), nullptr);
    // The resonance change that arrived during the block is still pending for the next block.
    EXPECT_TRUE(handler.hasPendingChange(params::filter_resonance));
}

// A knob dragged while its own ramp runs: the block commits the target it ramped to, and the
// newer value stays pending for the next block instead of being overwritten by the older one.
TEST_F(ParameterStore, AChangeDuringItsOwnRampIsNeverLost)
{
    struct Case
    {
        const char* what;
        std::vector<double> setsDuringTheBlock;
        double expected;
    };
    const Case cases[] = {
        { "one newer value", { 0.8 }, 0.8 },
        { "several, the last wins", { 0.1, 0.9, 0.35 }, 0.35 },
        { "back to the ramp's own target", { 0.6 }, 0.6 },
    };
    constexpr int n = 32;
    for (const auto& c : cases)
    {
        // A fresh store for each case keeps ramps and pending flags from carrying over between
        // cases.
        ParameterHandler store(bus);
        store.prepareSmoothing(64);
        // Set before smoothing is enabled, so 0.2 is stored at once as the ramp's starting point.
        store.setParam(params::filter_cutoff, 0.2);
        store.enableSmoothing();
        store.setParam(params::filter_cutoff, 0.6);

        store.smoothParameters(n);
        const float* ramp = store.getPendingRamp(params::filter_cutoff);
        ASSERT_NE(ramp, nullptr) << c.what;
        // The last ramp sample is kept, to check that later sets do not rewrite the buffer the
        // block is reading.
        const float lastStep = ramp[n - 1];
        for (double value : c.setsDuringTheBlock)
            store.setParam(params::filter_cutoff, value);
        EXPECT_EQ(ramp[n - 1], lastStep) << c.what << ": the running ramp must not move";
        EXPECT_FLOAT_EQ(store.getHostValue(params::filter_cutoff), static_cast<float>(c.expected)) << c.what;
        store.commitSmoothedParameters();
        EXPECT_FLOAT_EQ(store.getHostValue(params::filter_cutoff), static_cast<float>(c.expected)) << c.what;

        // The next block ramps from where this one ended to the newest value.
        store.smoothParameters(n);
        store.commitSmoothedParameters();
        EXPECT_FLOAT_EQ(static_cast<float>(store.getValue(params::filter_cutoff)), static_cast<float>(c.expected)) << c.what;
        EXPECT_FALSE(store.hasPendingChange(params::filter_cutoff)) << c.what;
    }
}

TEST_F(ParameterStore, AuxAmountsChangeOnlyForAssignedPairs)
{
    handler.setParam(params::filter_resonance, 0.5);
    handler.setAux(1, 0.5);
    ASSERT_TRUE(handler.addAuxModulation(1, params::filter_resonance));
    handler.applyPendingChanges();
    takeMessageThreadChanges();

    // 0.5 + (−0.5 × 0.5) = 0.25.
    EXPECT_TRUE(handler.setAuxModulationAmount(1, params::filter_resonance, -0.5f));
    EXPECT_NEAR(handler.getEffectiveValue(params::filter_resonance), 0.25, 1e-6);
    EXPECT_EQ(takeMessageThreadChanges(), (std::vector<int> { params::filter_resonance })) << "the effective value changed";

    EXPECT_FALSE(handler.setAuxModulationAmount(2, params::filter_resonance, 1.0f)) << "no such pair";
    // A NaN amount is refused and leaves the earlier −0.5 in place.
    EXPECT_FALSE(handler.setAuxModulationAmount(1, params::filter_resonance, std::nanf("")));
    EXPECT_EQ(handler.getAuxModulationForModdedParam(params::filter_resonance).size(), 1u);
    EXPECT_FLOAT_EQ(handler.getAuxModulationForModdedParam(params::filter_resonance)[0].amount, -0.5f);
}

// The render reads the aux table every block while the editor adds and removes assignments:
// an assignment that stays must be found by every read, however the others move around it.
TEST_F(ParameterStore, AuxTableReadsSeeWholeTablesWhileTheEditorEdits)
{
    constexpr int watched = params::echo_mix;
    handler.setParam(watched, 0.25);
    handler.setAux(0, 0.5);
    // Every read below must give 0.25 + 1.0 × 0.5 = 0.75, with the amount of 1.0 that the editor
    // thread sets.
    ASSERT_TRUE(handler.addAuxModulation(0, watched));

    std::atomic<bool> editing { true };
    std::thread editor([&] {
        // A fixed seed makes the sequence of edits the same on every run.
        juce::Random random(3);
        for (int round = 0; round < 2000; ++round)
        {
            // Parameters below the watched one sort in front of it and push it along.
            for (int k = 0; k < 24; ++k)
                handler.addAuxModulation(random.nextInt(params::numAuxControllers), random.nextInt(watched));
            handler.setAuxModulationAmount(0, watched, 1.0f);
            // Each round removes every other assignment, so the table shrinks back and the watched
            // entry shifts position again.
            for (const int param : handler.getModdedParams())
                if (param != watched)
                    for (int aux = 0; aux < params::numAuxControllers; ++aux)
                        handler.removeModAuxMod(aux, param);
        }
        editing = false;
    });

    const ScopedAudioThread render;
    long reads = 0, wrong = 0;
    // Keeps reading until the editor thread finishes, and reads at least once.
    while (editing || reads == 0)
    {
        ++reads;
        if (handler.getEffectiveValue(watched) != 0.75)
            ++wrong;
    }
    editor.join();
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
}

TEST_F(ParameterStore, UnsmoothedParametersAndDisabledSmoothingChangeAtOnce)
{
    handler.setParam(params::filter_cutoff, 0.4); // smoothing not yet enabled
    EXPECT_EQ(handler.getValue(params::filter_cutoff), 0.4);

    handler.prepareSmoothing(64);
    handler.enableSmoothing();
    // Glide changes at once even with smoothing enabled, unlike a smoothed parameter.
    handler.setParam(params::glide, 0.3);
    EXPECT_EQ(handler.getValue(params::glide), 0.3);
}

TEST_F(ParameterStore, RampLongerThanPreparedIsRefusedButStillCommits)
{
    handler.prepareSmoothing(16);
    handler.enableSmoothing();
    handler.setParam(params::osc_volume(0), 0.9);
    // A 1024-sample block exceeds the 16 samples prepared, so no ramp is built, yet the commit
    // still moves the stored value to 0.9.
    handler.smoothParameters(1024);
    EXPECT_EQ(handler.getPendingRamp(params::osc_volume(0)), nullptr);
    handler.commitSmoothedParameters();
    EXPECT_FLOAT_EQ(static_cast<float>(handler.getValue(params::osc_volume(0))), 0.9f);
}

TEST_F(ParameterStore, ChoicesReadBackByHundredths)
{
    struct Case
    {
        double value;
        int type;
    };
    // The stored value selects a type in steps of 0.01. Here 0.014 × 100 = 1.4, which reads as
    // type 1.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.01, 1 }, Case { 0.02, 2 }, Case { 0.014, 1 } })
    {
        handler.setParam(params::osc_type(1), c.value);
        EXPECT_EQ(handler.getOscillatorType(1), c.type) << c.value;
    }
}
