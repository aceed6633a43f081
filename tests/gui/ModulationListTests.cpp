/*
 * Checks the modulation list panel against the processor's model: which rows appear, in what order
 * and how they are stacked. It also checks how each row's knobs and close crosses change amounts,
 * matrix entries and aux assignments in the model. The panel rebuilds its rows from the model only
 * when tick() runs. So the tests change the model, tick, and look the row up again by its label.
 * One helper reads the same matrix entry from each voice and its four slaves, because a knob
 * change is expected to reach all of them.
 */
#include "EditorFixture.h"

#include "engine/OndrelVoice.h"
#include "gui/ModulationListPanel.h"
#include "parameters/ModulationTypes.h"

#include <cmath>

namespace
{
class ModulationListPanelTest : public EditorFixture
{
protected:
    ModulationListGuiComponent& list() { return mainGui().getModulationList().getList(); }
    const std::vector<std::shared_ptr<ModulationSlotGuiComponent>>& rows() { return list().getRows(); }

    // The row whose label is that text, or null.
    ModulationSlotGuiComponent* rowLabelled(const juce::String& label)
    {
        for (const auto& row : rows())
            if (row->getLabel() == label)
                return row.get();
        return nullptr;
    }

    // Gathers the row's band captions in order so that they can be compared as one joined string.
    juce::StringArray bandTexts(const ModulationSlotGuiComponent& row)
    {
        juce::StringArray texts;
        for (int i = 0; i < row.getNumBands(); ++i)
            texts.add(row.getBandText(i));
        return texts;
    }

    void pressClose(ModulationSlotGuiComponent& row, int band)
    {
        // Presses the centre of the band's close cross, taking the same path as a click.
        row.mouseDown(Mouse::at(row, row.getCloseArea(band).getCentre()));
    }

    // Every voice and slave holds the same matrix: the amount of one entry in each.
    std::vector<float> amountsInEveryList(int target, int source)
    {
        std::vector<float> amounts;
        // Each voice gives five lists, its own and those of slaves 0 to 3. Every matching source
        // in a slot with this target adds one amount.
        for (int v = 0; v < OndrelAudioProcessor::numVoices; ++v)
        {
            auto& voice = processor.getVoice(v);
            std::vector<modulation::ModulationList*> lists { &voice.getModulationList() };
            for (int j = 0; j < 4; ++j)
                lists.push_back(&voice.getSlave(j).getModulationList());
            for (auto* matrix : lists)
                for (const auto& slot : matrix->getSlots())
                    if (slot.target == target)
                        for (const auto& [s, amount] : slot.sources)
                            if (s == source)
                                amounts.push_back(amount);
        }
        return amounts;
    }
};
} // namespace

TEST_F(ModulationListPanelTest, AnEmptyPatchShowsOnlyTheEnvelopeThatDrivesTheVolume)
{
    openEditor();
    // With nothing modulated, the only row is the fixed volume row, target 999, which has no knob
    // and no close area.
    ASSERT_EQ(rows().size(), 1u);
    const auto& fixed = *rows().front();
    EXPECT_FALSE(fixed.isSlot());
    EXPECT_EQ(fixed.getTarget(), 999);
    EXPECT_EQ(fixed.getLabel(), "volume");
    EXPECT_EQ(bandTexts(fixed).joinIntoString("|"), "env 1");
    EXPECT_EQ(fixed.getHeight(), 35);
    EXPECT_EQ(fixed.getKnob(0), nullptr);
    EXPECT_TRUE(fixed.getCloseArea(0).isEmpty());
    EXPECT_EQ(fixed.getBandColour(), juce::Colour(0xFF606060));
    EXPECT_EQ(list().getHeight(), 35);
    EXPECT_EQ(mainGui().getModulationList().getViewport().getName(), "ModListViewport");
}

TEST_F(ModulationListPanelTest, RowsFollowTheModelInOrderAndStackTopToBottom)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.75f);
    processor.addModulation(modulation::FilterCutoff, modulation::envelopeSource(2), -0.5f);
    processor.addModulation(modulation::oscillatorTarget(0, modulation::TuneField), modulation::lfoSource(1), 0.1f);
    processor.addAuxModulation(0, params::filter_resonance);
    processor.getParameterHandler().addAuxModToModulationList(modulation::FilterCutoff, modulation::lfoSource(0), 1);
    openEditor();

    juce::StringArray labels;
    for (const auto& row : rows())
        labels.add(row->getLabel());
    // The order is not the order of adding: osc 1 tune comes before filter cutoff. The aux rows
    // follow the matrix rows, and the fixed volume row is last.
    EXPECT_EQ(labels.joinIntoString("|"), "osc 1 tune|filter cutoff|filter resonance|lfo 1->filter cutoff|volume");

    // Matrix rows expect 0xFF808080 and aux rows 0xFF9C9C9C. Each band is 35 pixels tall, so the
    // two-band cutoff row is 70. Every row sits at x = 2, 4 pixels narrower than the list, and
    // starts where the row above ends.
    const juce::uint32 colours[] = { 0xFF808080, 0xFF808080, 0xFF9C9C9C, 0xFF9C9C9C, 0xFF606060 };
    const int heights[] = { 35, 70, 35, 35, 35 };
    int y = 0;
    for (size_t i = 0; i < rows().size(); ++i)
    {
        SCOPED_TRACE(labels[static_cast<int>(i)]);
        const auto& row = *rows()[i];
        EXPECT_EQ(row.getBandColour(), juce::Colour(colours[i]));
        EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(2, y, list().getWidth() - 4, heights[i]));
        y += heights[i];
    }
    EXPECT_EQ(list().getHeight(), y);

    auto* cutoff = rowLabelled("filter cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(bandTexts(*cutoff).joinIntoString("|"), "lfo 1|env 3");
    // The second band's knob lies at y = 40 in the row, inside the lower 35-pixel band.
    EXPECT_EQ(cutoff->getKnob(1)->getBounds(), juce::Rectangle<int>(60, 40, 25, 25));
    EXPECT_EQ(bandTexts(*rowLabelled("lfo 1->filter cutoff")).joinIntoString("|"), "aux 2");

    // A change of the model rebuilds the list at the next tick, not before.
    processor.removeModulation(modulation::oscillatorTarget(0, modulation::TuneField), modulation::lfoSource(1));
    EXPECT_EQ(rows().size(), 5u);
    tick();
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows().front()->getLabel(), "filter cutoff");
}

TEST_F(ModulationListPanelTest, AmountKnobsAreFinerNearZero)
{
    struct Case
    {
        double knob;
        float amount;
        const char* text;
    };
    // Amount is the signed square of the knob's distance from the centre. For 0.75 that is
    // 2*0.75-1 = 0.5, squared 0.25; for 0.25 it is -0.25. So small amounts take up more of the
    // knob's travel.
    const Case cases[] = {
        { 0.5, 0.0f, "0.0%" }, { 0.75, 0.25f, "25.0%" }, { 0.0, -1.0f, "-100.0%" }, { 1.0, 1.0f, "100.0%" }, { 0.25, -0.25f, "-25.0%" },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(modlist::amountForKnobValue(c.knob), c.amount) << c.knob;
        EXPECT_NEAR(modlist::knobValueForAmount(c.amount), c.knob, 1e-9) << c.amount;
    }

    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(2), 0.75f);
    openEditor();
    auto* row = rowLabelled("filter cutoff");
    ASSERT_NE(row, nullptr);
    auto* knob = row->getKnob(0);
    ASSERT_NE(knob, nullptr);
    // Going the other way, an amount of 0.75 maps to (sqrt(0.75)+1)/2, about 0.933.
    EXPECT_NEAR(knob->getValue(), (std::sqrt(0.75) + 1.0) / 2.0, 1e-6);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.knob);
        // The notification is synchronous, so the amount reaches the model before the lists are
        // read.
        knob->setValue(c.knob, juce::sendNotificationSync);
        const auto amounts = amountsInEveryList(modulation::FilterCutoff, modulation::lfoSource(2));
        ASSERT_EQ(amounts.size(), static_cast<size_t>(OndrelAudioProcessor::numVoices * 5));
        for (float amount : amounts)
            ASSERT_FLOAT_EQ(amount, c.amount);
        EXPECT_EQ(juce::String(processor.getEventAggregator()->getParameterDisplayText()), c.text);
    }
    // Turning changes amounts only: the row and its knob stay.
    tick();
    EXPECT_EQ(rowLabelled("filter cutoff"), row);
}

TEST_F(ModulationListPanelTest, ClosingTheLastBandRemovesTheSlotAndItsRow)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    processor.addModulation(modulation::FilterCutoff, modulation::envelopeSource(1), 0.5f);
    openEditor();
    auto* row = rowLabelled("filter cutoff");
    ASSERT_NE(row, nullptr);
    // Closing band 1 removes only the envelope source, and lfo 1 keeps its entry in all the lists.
    pressClose(*row, 1);
    EXPECT_TRUE(amountsInEveryList(modulation::FilterCutoff, modulation::envelopeSource(1)).empty());
    EXPECT_EQ(amountsInEveryList(modulation::FilterCutoff, modulation::lfoSource(0)).size(), static_cast<size_t>(32 * 5));
    tick();
    row = rowLabelled("filter cutoff");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getNumBands(), 1);

    // A press beside the cross, or on a band that is gone, does nothing.
    row->mouseDown(Mouse::at(*row, { 40.0f, 17.0f }));
    row->onClose(3);
    EXPECT_TRUE(processor.getFirstVoice().getModulationList().isTargetModulated(modulation::FilterCutoff));

    // Closing the only remaining band removes the whole slot: no voice sees cutoff as modulated,
    // and the row is gone after a tick.
    pressClose(*row, 0);
    for (int v = 0; v < OndrelAudioProcessor::numVoices; ++v)
        EXPECT_FALSE(processor.getVoice(v).getModulationList().isTargetModulated(modulation::FilterCutoff)) << v;
    tick();
    EXPECT_EQ(rowLabelled("filter cutoff"), nullptr);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ModulationListPanelTest, ABandTakesAnAuxControllerButNotAnLfo)
{
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    openEditor();
    auto* knob = rowLabelled("filter cutoff")->getKnob(0);
    ASSERT_NE(knob, nullptr);
    auto& handler = processor.getParameterHandler();
    const modulation::ModulationSlotTarget key { modulation::FilterCutoff, modulation::lfoSource(0) };

    // An LFO dragged onto an existing slot's knob is refused: the knob shows no interest, accepts
    // no drop and makes no aux entry.
    editor->setDragSource(modulation::lfoSource(1));
    mainGui().findKnobsAndShowInterestInCurrentDragAndDrop(&mainGui(), true);
    EXPECT_FALSE(knob->hasInterestInCurrentDrag());
    EXPECT_FALSE(knob->isInterestedInDragSource({ {}, nullptr, {} }));
    knob->itemDropped({ {}, nullptr, {} });
    EXPECT_TRUE(handler.getModulationSlotAuxModulations().empty());

    // An aux controller is accepted and recorded against the slot's key at aux index 1, with
    // amount 0.5.
    editor->setDragSource(modulation::Aux1 + 1); // aux 2
    mainGui().findKnobsAndShowInterestInCurrentDragAndDrop(&mainGui(), true);
    EXPECT_TRUE(knob->hasInterestInCurrentDrag());
    knob->itemDropped({ {}, nullptr, {} });
    ASSERT_EQ(handler.getModulationSlotAuxModulations().size(), 1u);
    EXPECT_TRUE(handler.getAuxModulationsForModulationSlotTarget(key).isModulating[1]);
    EXPECT_FLOAT_EQ(handler.getAuxModToModulationList(key, 1), 0.5f);
    mainGui().dragOperationEnded({ {}, nullptr, {} });

    tick();
    auto* slotAux = rowLabelled("lfo 1->filter cutoff");
    ASSERT_NE(slotAux, nullptr);
    EXPECT_EQ(bandTexts(*slotAux).joinIntoString("|"), "aux 2");
    // Its knob sets the aux controller's share of the amount; its cross removes it.
    slotAux->getKnob(0)->setValue(0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(handler.getAuxModToModulationList(key, 1), -0.25f);
    pressClose(*slotAux, 0);
    EXPECT_TRUE(handler.getModulationSlotAuxModulations().empty());
    tick();
    EXPECT_EQ(rowLabelled("lfo 1->filter cutoff"), nullptr);
}

TEST_F(ModulationListPanelTest, AParameterDrivenByAux1AndTheModWheelShowsOneRowOfTwoBands)
{
    // The mod wheel is added first, yet the row shows aux 1 first and entries[0] holds aux index
    // 0.
    processor.addAuxModulation(params::modWheelAuxIndex, params::filter_key_track);
    processor.addAuxModulation(0, params::filter_key_track);
    // A parameter that no matrix target names goes by its host name.
    processor.addAuxModulation(2, params::reverb_mix);
    openEditor();
    auto* row = rowLabelled("filter key track");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(bandTexts(*row).joinIntoString("|"), "aux 1|m. wh.");
    EXPECT_EQ(row->getHeight(), 70);
    EXPECT_NE(rowLabelled("reverb mix"), nullptr);
    // Aux rows take no drops.
    editor->setDragSource(modulation::Aux1);
    EXPECT_FALSE(row->getKnob(0)->isInterestedInDragSource({ {}, nullptr, {} }));

    auto& handler = processor.getParameterHandler();
    // Knob 0.75 sets the wheel band's amount to 0.25 by the square law.
    row->getKnob(1)->setValue(0.75, juce::sendNotificationSync);
    auto entries = handler.getAuxModulationForModdedParam(params::filter_key_track);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FLOAT_EQ(entries[1].amount, 0.25f);
    EXPECT_EQ(entries[1].auxIndex, params::modWheelAuxIndex);
    EXPECT_FLOAT_EQ(entries[0].amount, 1.0f);
    processor.setParameter(params::mod_wheel, 1.0f);
    processor.setParameter(params::filter_key_track, 0.25f);
    // With the wheel at 1.0 and its amount at 0.25, the expected effective value is 0.25 above the
    // set value of 0.25.
    EXPECT_NEAR(handler.getEffectiveValue(params::filter_key_track), 0.5, 1e-6);

    // Closing aux 1's band leaves the wheel's entry, so the row survives with one band.
    pressClose(*row, 0);
    entries = handler.getAuxModulationForModdedParam(params::filter_key_track);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].auxIndex, params::modWheelAuxIndex);
    tick();
    ASSERT_NE(rowLabelled("filter key track"), nullptr);
    EXPECT_EQ(bandTexts(*rowLabelled("filter key track")).joinIntoString("|"), "m. wh.");
}
