#include "engine/PluginProcessor.h"
#include "wavetables/WaveTableNames.h"
#include "wavetables/WaveTableSlot.h"

#include <gtest/gtest.h>

#include <memory>

// A project holds many instances of the plug-in in one process; a table built from the same
// text or file is the same sound in each of them, so it is built and held once.
namespace
{
std::shared_ptr<const WaveTable> playing(OndrelAudioProcessor& processor, int oscillator)
{
    return processor.getWaveTables().slot(oscillator).current().table;
}

const float* storage(const std::shared_ptr<const WaveTable>& table) { return table == nullptr ? nullptr : table->level(0, 0); }

void select(OndrelAudioProcessor& processor, int oscillator, const juce::String& expression)
{
    processor.requestWaveTable(oscillator, expressionWaveTableName(expression));
    processor.waitForWaveTables();
}
} // namespace

TEST(SharedTables, InstancesShareTheTablesOfOneSourceAndNeverAnothers)
{
    auto first = std::make_unique<OndrelAudioProcessor>();
    auto second = std::make_unique<OndrelAudioProcessor>();

    // The factory table every new instance starts with.
    ASSERT_NE(playing(*first, 0), nullptr);
    EXPECT_EQ(storage(playing(*first, 0)), storage(playing(*second, 0)));
    EXPECT_EQ(storage(playing(*first, 0)), storage(playing(*first, 2)));

    select(*first, 1, "sin(w*3)*0.7");
    select(*second, 2, "sin(w*3)*0.7");
    select(*second, 1, "sin(w*5)*0.7");
    const auto shared = playing(*first, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(storage(shared), storage(playing(*second, 2)));
    EXPECT_NE(storage(shared), storage(playing(*second, 1)));
    // Different texts: the other instance plays its own content, not the first one's.
    const float* third = shared->level(0, 0);
    const float* fifth = playing(*second, 1)->level(0, 0);
    float difference = 0.0f;
    for (int i = 0; i < WaveTable::frameLength; ++i)
        difference = std::max(difference, std::abs(third[i] - fifth[i]));
    EXPECT_GT(difference, 0.1f);
}

TEST(SharedTables, ATableOutlivesAnInstanceThatDropsItWhileAnotherPlaysIt)
{
    const juce::String text = "sin(w*7)*0.5";
    auto keeper = std::make_unique<OndrelAudioProcessor>();
    auto leaver = std::make_unique<OndrelAudioProcessor>();
    keeper->prepareToPlay(48000.0, 256);
    select(*keeper, 0, text);
    select(*leaver, 0, text);
    std::weak_ptr<const WaveTable> table = playing(*keeper, 0);
    ASSERT_FALSE(table.expired());
    std::vector<float> before(table.lock()->level(0, 0), table.lock()->level(0, 0) + WaveTable::frameLength);

    // The leaver drops it for another table, then goes altogether.
    select(*leaver, 0, "sin(w*2)*0.5");
    leaver->getWaveTables().releaseRetiredTables();
    leaver.reset();
    WaveTableSlot().releaseRetired();

    ASSERT_FALSE(table.expired());
    EXPECT_EQ(playing(*keeper, 0), table.lock());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), table.lock()->level(0, 0)));

    // The keeper still plays it.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        keeper->processBlock(buffer, midi);
        midi.clear();
        peak = std::max(peak, buffer.getMagnitude(0, 0, 256));
    }
    EXPECT_GT(peak, 0.01f);
}
