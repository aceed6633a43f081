/*
 * Tests the per-voice modulation matrix, where each slot maps one target to weighted sources that
 * are summed into a buffer for a render block. Aux controllers held by the parameter handler add
 * to a source's amount. The fixture links one list to a fake voice, the handler and a shared event
 * bus, and registers the list with the handler so aux assignments and smoothing ramps reach it.
 * Cases cover refused indices, summing and clipping, aux amounts and their XML, pruning on
 * ModulationChanged, announcements after a removal on another thread, ramps folded into the sum,
 * reads while the lock is held elsewhere, and the source and target name tables.
 */
#include "parameters/ModulationList.h"
#include "parameters/ModulationNames.h"
#include "parameters/ParameterHandler.h"
#include "support/LockHeldElsewhere.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <thread>
#include <juce_events/juce_events.h>

namespace
{
using namespace modulation;

// A voice stand-in whose sources hold known constant signals: source s reads s + 1.
struct FakeVoice : ModulationSourceProvider
{
    // Thirteen sources of 256 samples each. Any index outside 0 to 12 returns nullptr from
    // getModulationSourceBuffer.
    std::array<std::array<float, 256>, 13> signals {};
    FakeVoice()
    {
        for (size_t s = 0; s < signals.size(); ++s)
            signals[s].fill(static_cast<float>(s + 1) / 100.0f);
    }
    const float* getModulationSourceBuffer(int source) override
    {
        return source >= 0 && source < 13 ? signals[static_cast<size_t>(source)].data() : nullptr;
    }
};

class Matrix : public ::testing::Test
{
protected:
    Matrix()
    {
        // Links the list to the voice it reads sources from, to the handler whose aux state and
        // ramps it uses, and to the bus it announces on.
        list.setOwner(&voice, &handler, bus);
        handler.setModulationLists({ &list });
    }

    // Declared before the handler because members are initialised in declaration order, and the
    // handler is built from the bus.
    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("matrix");
    ParameterHandler handler { bus };
    FakeVoice voice;
    ModulationList list;
};
} // namespace

TEST_F(Matrix, RefusesAuxSourcesAndUnknownTargets)
{
    for (int source : { 13, 16, 17, numSources, -1 }) // aux 1, aux 4, the mod wheel, unknowns
        list.setModulation(FilterCutoff, source, 0.5f);
    for (int target : { -1, 61, 160, 500 })
        list.setModulation(target, Envelope1, 0.5f);
    // Every refused call must leave no slot behind, not even an empty one.
    EXPECT_TRUE(list.getSlots().empty());
    // An aux source index is refused on reads too, so no buffer comes back.
    EXPECT_EQ(list.getModulationFor(FilterCutoff, 16, false), nullptr);
}

TEST_F(Matrix, RepeatedSetKeepsOneEntryWithTheLatestAmount)
{
    list.setModulation(FilterCutoff, Lfo1, 0.5f);
    // A second set on the same pair replaces the amount rather than adding a second source entry.
    list.setModulation(FilterCutoff, Lfo1, -0.25f);
    const auto slots = list.getSlots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].name, "filter cutoff");
    ASSERT_EQ(slots[0].sources.size(), 1u);
    EXPECT_FLOAT_EQ(slots[0].sources[0].second, -0.25f);
}

TEST_F(Matrix, SumsSourcesWithAmountsAndClipsOnRequest)
{
    list.setModulation(FilterCutoff, Envelope1, 0.5f);      // 0.06
    list.setModulation(FilterCutoff, Oscillator1 + 2, 1.0f); // 0.13
    // The second argument is the block length. Sample 7 is the last of eight, so checking it shows
    // the whole block was filled.
    const float* sum = list.getModulationFor(FilterCutoff, 8, false);
    ASSERT_NE(sum, nullptr);
    // 0.5 × 0.06 + 1.0 × 0.13 = 0.16.
    EXPECT_FLOAT_EQ(sum[7], 0.5f * 0.06f + 0.13f);

    voice.signals[Oscillator1 + 2].fill(3.0f);
    // With one source raised to 3.0, the sum becomes 0.03 + 3.0 = 3.03. Clipping limits it to 1
    // only when asked, and the unclipped call right after returns the full value.
    EXPECT_FLOAT_EQ(list.getModulationFor(FilterCutoff, 8, true)[0], 1.0f);
    EXPECT_FLOAT_EQ(list.getModulationFor(FilterCutoff, 8, false)[0], 3.03f);
}

TEST_F(Matrix, AuxAmountAddsToTheSourceAmountClampedToOne)
{
    list.setModulation(FilterCutoff, Lfo1, 0.9f); // signal 0.01
    handler.addAuxModToModulationList(FilterCutoff, Lfo1, 0); // amount 0.5 on aux 1
    handler.setAux(0, 1.0);
    handler.applyPendingChanges(); // as the render does at the start of the next block
    // 0.9 plus 0.5 × 1.0 gives 1.4, which clamps to 1, so the output is just the Lfo1 signal of
    // 0.01.
    EXPECT_FLOAT_EQ(list.getModulationFor(FilterCutoff, 4, false)[0], 1.0f * 0.01f);

    // Removing the controller takes its contribution away again.
    handler.removeAuxModToModulationList({ FilterCutoff, Lfo1 }, 0);
    // Back to the bare amount of 0.9: 0.9 × 0.01 = 0.009.
    EXPECT_FLOAT_EQ(list.getModulationFor(FilterCutoff, 4, false)[0], 0.9f * 0.01f);
    EXPECT_TRUE(handler.getModulationSlotAuxModulations().empty());
}

TEST_F(Matrix, SlotAuxModulationsFollowEveryControllerAndSurviveXml)
{
    // A source amount of zero leaves only the aux contributions.
    list.setModulation(FilterResonance, Envelope1, 0.0f);
    handler.addAuxModToModulationList(FilterResonance, Envelope1, 1);
    handler.addAuxModToModulationList(FilterResonance, Envelope1, 4); // the mod wheel
    handler.setAuxModToModulationList({ FilterResonance, Envelope1 }, 4, -1.0f);
    handler.setAux(1, 0.5);
    handler.setAux(4, 0.2);
    handler.applyPendingChanges();
    // Traced: 0 + 0.5 × 0.5 (index 1 at its default amount) − 1.0 × 0.2 (index 4) = 0.05, times
    // Envelope1's 0.06.
    EXPECT_NEAR(list.getModulationFor(FilterResonance, 4, false)[0], (0.5f * 0.5f - 0.2f) * 0.06f, 1e-7);

    const auto xml = handler.saveToXml("parameterHandler");
    // Clearing first makes the flags checked below come only from the loaded XML.
    handler.clearModulationSlotAuxModulations();
    handler.loadFromXml(*xml);
    const auto restored = handler.getAuxModulationsForModulationSlotTarget({ FilterResonance, Envelope1 });
    EXPECT_TRUE(restored.isModulating[1]);
    EXPECT_TRUE(restored.isModulating[4]);
    EXPECT_FALSE(restored.isModulating[0]);
    EXPECT_FLOAT_EQ(restored.modulation[4], -1.0f);
    // Saving after the load yields identical text, so loading neither drops nor reorders entries.
    EXPECT_EQ(handler.saveToXml("parameterHandler")->toString(), xml->toString());
}

TEST_F(Matrix, EntriesForVanishedSourcesAreDroppedOnModulationChange)
{
    list.setModulation(FilterCutoff, Lfo1, 0.5f);
    handler.addAuxModToModulationList(FilterCutoff, Lfo1, 0);
    // FilterDrive has no slot in the list, so this entry refers to a pair the matrix lacks.
    handler.addAuxModToModulationList(FilterDrive, Lfo1, 0); // no such matrix source
    // Sending ModulationChanged on the bus triggers the pruning, so only the FilterCutoff entry
    // survives.
    bus->sendEvent(ModulationChanged, 0);
    const auto keys = handler.getModulationSlotAuxModulations();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].target, FilterCutoff);
}

TEST_F(Matrix, RemovingTheLastSourceRemovesTheSlotAndAnnouncesOnTheMessageThread)
{
    RecordingListener recorder;
    recorder.listenTo(bus, ModulationChanged);
    list.setModulation(FilterCutoff, Lfo1, 0.5f);
    // The removal runs on a separate thread that is joined before the checks, so the announcement
    // is queued, not delivered there.
    std::thread([&] { list.removeModulation(FilterCutoff, Lfo1); }).join();
    EXPECT_TRUE(list.getSlots().empty());
    EXPECT_FALSE(list.isTargetModulated(FilterCutoff));
    EXPECT_EQ(list.getModulationFor(FilterCutoff, 4, false), nullptr);
    EXPECT_TRUE(recorder.received.empty()); // the editor's listeners never run on another thread

    // Delivering the bus's queued message events on this thread hands the single announcement to
    // the recorder.
    bus->deliverMessageEvents();
    EXPECT_EQ(recorder.received.size(), 1u);
}

TEST_F(Matrix, PendingRampIsAddedFromTheSmoothingPosition)
{
    handler.setParam(params::filter_cutoff, 0.2);
    handler.prepareSmoothing(512);
    handler.enableSmoothing();
    handler.setParam(params::filter_cutoff, 0.6);
    handler.smoothParameters(512);
    handler.setSmoothingPosition(256);

    // No slot: the ramp itself, read from the position.
    const float* ramp = list.getModulationFor(FilterCutoff, 4, false);
    ASSERT_NE(ramp, nullptr);
    // Subtracting 0.2 as a float gives the same difference the float ramp holds, so FLOAT_EQ
    // compares like with like.
    const float change = 0.6f - static_cast<float>(0.2);
    // The ramp holds offsets from the committed value, i × change / 512 at sample i, and reads
    // start at the smoothing position. Element 0 is therefore 256 × 0.4 / 512 = 0.2.
    EXPECT_FLOAT_EQ(ramp[0], 256.0f * change / 512.0f);

    // With a slot: sources plus the ramp.
    list.setModulation(FilterCutoff, Envelope1, 1.0f);
    // Element 1 is ramp sample 257 plus Envelope1's 0.06 at amount 1.
    EXPECT_FLOAT_EQ(list.getModulationFor(FilterCutoff, 4, false)[1], 0.06f + 257.0f * change / 512.0f);

    handler.commitSmoothedParameters();
    list.removeModulation(FilterCutoff, Envelope1);
    // After the commit no ramp is pending, so removing the only slot leaves nothing to return.
    EXPECT_EQ(list.getModulationFor(FilterCutoff, 4, false), nullptr);
}

TEST_F(Matrix, BusyListHoldsTheLastValueInsteadOfWaiting)
{
    list.setModulation(FilterCutoff, Envelope1, 1.0f);
    // A first successful read gives the list a last value to hold.
    ASSERT_NE(list.getModulationFor(FilterCutoff, 8, false), nullptr);

    const float* held = nullptr;
    const float* unmodulated = nullptr;
    {
        const LockHeldElsewhere editor(list.getLock());
        // With another owner holding the list's lock, the read does not wait. The modulated target
        // returns its previous buffer.
        held = list.getModulationFor(FilterCutoff, 8, false);
        unmodulated = list.getModulationFor(FilterDrive, 8, false);
    }

    ASSERT_NE(held, nullptr);
    EXPECT_FLOAT_EQ(held[7], 0.06f);
    // A target with no slot still returns nullptr while the lock is taken.
    EXPECT_EQ(unmodulated, nullptr);
}

TEST_F(Matrix, XmlRoundTripsAndSkipsRefusedSources)
{
    list.setModulation(FilterCutoff, Envelope1, 0.75f);
    list.setModulation(oscillatorTarget(1, TuneField), Oscillator1, -0.1f);
    juce::XmlElement parent("patch");
    list.saveToXML(parent);
    auto* saved = parent.getChildByName("ModulationList");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getNumChildElements(), 2);
    // The oscillator slot is saved first although it was set second, so the saved order is not the
    // insertion order.
    EXPECT_EQ(saved->getChildElement(0)->getIntAttribute("target"), oscillatorTarget(1, TuneField));

    auto hostile = juce::parseXML("<ModulationList><slot target='51'><source amount='0.5' sourceID='15'/>"
                                  "<source amount='0.25' sourceID='7'/></slot><anything target='52'>"
                                  "<source amount='0.1' sourceID='0'/></anything></ModulationList>");
    // In this hand-written input, source 15 is dropped while source 7 is kept. The element that is
    // not named slot still loads as target 52.
    list.loadFromXML(*hostile);
    const auto slots = list.getSlots();
    // Only the two slots from the input remain, so loading replaces the slots set above instead of
    // merging with them.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].sources, (std::vector<std::pair<int, float>> { { 7, 0.25f } }));
    EXPECT_EQ(slots[1].target, FilterResonance);

    list.loadFromXML(*saved);
    juce::XmlElement again("patch");
    list.saveToXML(again);
    EXPECT_EQ(again.toString(), parent.toString());
}

TEST(ModulationNames, SourcesAndTargets)
{
    // Negative indices other than −1, and indices past the table, read as "unknown" rather than
    // failing.
    const std::pair<int, const char*> sources[] = { { -1, "nosource" }, { 0, "lfo 1" }, { 9, "env 5" }, { 12, "osc 3" },
                                                    { 16, "aux 4" }, { 17, "m. wh." }, { 18, "velocity" },
                                                    { 19, "release velocity" }, { 20, "key" }, { 21, "pressure" },
                                                    { 22, "slide" }, { 23, "random" }, { 24, "unknown" }, { -2, "unknown" } };
    for (const auto& [source, name] : sources)
        EXPECT_EQ(ModulationSourceToName(source), name) << source;

    // An index inside a unit's range that has no field reads as the unit name followed by "BAD
    // TARGET".
    const std::pair<int, const char*> targets[] = { { 0, "osc 1 tune" }, { 26, "osc 3 w.t. pos" }, { 17, "osc 2 BAD TARGET" },
                                                    { 51, "filter cutoff" }, { 57, "filter BAD TARGET" }, { 60, "lfo 1 tempo" },
                                                    { 61, "unknown" }, { 100, "lfo 5 tempo" }, { 113, "env 1 sustain" },
                                                    { 154, "env 5 release" }, { -3, "unknown" } };
    for (const auto& [target, name] : targets)
        EXPECT_EQ(ModulationTargetToName(target), name) << target;
}

TEST(ModulationNames, TargetsMapToTheirParameters)
{
    // Targets land on parameter indices with fixed offsets within a unit, for example LFO targets
    // 60 and 100 map to 310 and 350, both 250 higher.
    const std::pair<int, int> cases[] = { { 0, 60 }, { 1, 62 }, { 2, 63 }, { 3, 64 }, { 4, 70 }, { 5, 72 }, { 6, 73 },
                                          { 26, 173 }, { 51, 1 }, { 56, 6 }, { 60, 310 }, { 100, 350 },
                                          { 110, 360 }, { 119, 369 }, { 120, 10 }, { 159, 49 } };
    for (const auto& [target, parameter] : cases)
        EXPECT_EQ(ModulationTargetToParamNr(target), parameter) << target;
}
