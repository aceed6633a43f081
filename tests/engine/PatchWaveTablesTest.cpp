#include "engine/PluginProcessor.h"
#include "persistence/PatchDocument.h"
#include "support/Watchdog.h"
#include "wavetables/ExpressionFrames.h"
#include "wavetables/WaveTableNames.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include <sys/stat.h>

// The wavetable names a patch stores are read or computed after the load has returned: a host
// loads patches on its message thread, which must not wait for a file or an expression, and a
// name that points at something hostile must not hold it at all.
namespace
{
// The patch the processor holds, with oscillator 1's wavetable named `name`.
std::string patchNaming(OndrelAudioProcessor& processor, const juce::String& name)
{
    const auto saved = processor.savePatch().toStdString();
    auto read = patch::readPatch(saved.data(), saved.size());
    EXPECT_NE(read.patch, nullptr);
    read.patch->waveTableNames[0] = name;
    return patch::writePatch(*read.patch).toStdString();
}

std::string displayText(OndrelAudioProcessor& processor)
{
    return processor.getEventAggregator()->getParameterDisplayText();
}

// Holds the expression source until opened.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(PatchWaveTables, APatchLoadReturnsBeforeItsTableIsBuilt)
{
    OndrelAudioProcessor processor;
    Gate gate;
    processor.getWaveTables().setExpressionSource([&](const juce::String& expression) {
        gate.pass();
        return buildExpressionFrames(expression);
    });
    const auto name = expressionWaveTableName("sin(2*pi*w)*z");
    const auto document = patchNaming(processor, name);

    testsupport::Watchdog watchdog;
    watchdog.arm("a patch load while its expression is being built");
    ASSERT_EQ(processor.loadPatch(document.data(), document.size()), "");
    watchdog.disarm();
    // The name is the patch's at once: a save before the table arrives keeps it.
    EXPECT_EQ(processor.getStoredWaveTableName(0), name);
    EXPECT_EQ(processor.savePatch().toStdString(), document);
    EXPECT_NE(processor.getWaveTables().getPlayingName(0), name);

    gate.release();
    processor.waitForWaveTables();
    EXPECT_EQ(processor.getWaveTables().getPlayingName(0), name);
    EXPECT_EQ(processor.getWaveTableLoadMessage(0), "");
}

// What the expression computed before it raised is the patch's table; keeping the table of
// the patch before would play another sound under this patch's name.
TEST(PatchWaveTables, AnExpressionThatRaisesWhileEvaluatingIsStillSelected)
{
    OndrelAudioProcessor processor;
    const auto name = expressionWaveTableName("w + (--3)/rint(z*2)"); // raises from frame 64 on
    const auto document = patchNaming(processor, name);
    ASSERT_EQ(processor.loadPatch(document.data(), document.size()), "");
    processor.waitForWaveTables();

    EXPECT_EQ(processor.getWaveTables().getPlayingName(0), name);
    const auto table = processor.getWaveTables().slot(0).current().table;
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table->level(10, 0)[600], (600 + 1.0 / 3) / 2048, 1e-6) << "a frame computed before the error";
    EXPECT_EQ(table->level(200, 0)[600], 0.0f) << "a frame after it";
    EXPECT_EQ(displayText(processor), "can't get value from (-)");
    EXPECT_EQ(processor.getWaveTableLoadMessage(0), "can't get value from (-)");
}

// A table that cannot be had leaves the oscillator its table and says why; nothing waits for
// a name that points at a device or a FIFO, or for an expression beyond the work budget.
TEST(PatchWaveTables, NamesThatCannotBeLoadedLeaveTheTableAndSayWhy)
{
    const juce::TemporaryFile fifo(".wav");
    ASSERT_EQ(::mkfifo(fifo.getFile().getFullPathName().toRawUTF8(), 0600), 0);
    juce::String costly;
    for (int i = 0; i < 1000; ++i)
        costly << "w^z*";
    costly << "w";

    struct Case
    {
        juce::String name;
        std::string message; // its beginning
    };
    const Case cases[] = {
        { "/dev/zero", "failed to load wavetable for osc 1" },
        { "/dev/urandom", "failed to load wavetable for osc 1" },
        { fifo.getFile().getFullPathName(), "failed to load wavetable for osc 1" },
        { expressionWaveTableName(costly), "expression too costly: 2000 operations" },
        { expressionWaveTableName("sin(w"), "no matching parenthesis" },
    };
    testsupport::Watchdog watchdog;
    for (const Case& c : cases)
    {
        watchdog.arm(c.name.substring(0, 80).toStdString());
        OndrelAudioProcessor processor;
        processor.waitForWaveTables();
        const auto playing = processor.getWaveTables().slot(0).current().table;
        const auto document = patchNaming(processor, c.name);
        ASSERT_EQ(processor.loadPatch(document.data(), document.size()), "");
        processor.waitForWaveTables();
        EXPECT_EQ(processor.getWaveTables().slot(0).current().table, playing) << c.name;
        EXPECT_EQ(displayText(processor).substr(0, c.message.size()), c.message) << c.name;
        EXPECT_EQ(processor.getWaveTableLoadMessage(0).toStdString().substr(0, c.message.size()), c.message) << c.name;
        EXPECT_EQ(processor.getStoredWaveTableName(0), c.name) << "the patch keeps its name";
    }
    watchdog.disarm();
}
} // namespace
