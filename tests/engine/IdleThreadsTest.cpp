// An instance that plays nothing costs its render and nothing else: the threads it keeps in
// the background (the spline-to-wavetable generators, the table loader, the low-passing
// thread, the frame pool) sleep until someone hands them work, and rendering silence hands
// them none. A thread that polls would be found in a timed wait; a render that asked for work
// would notify one.

#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"
#include "support/RenderThreadWakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct IdleCase
{
    const char* name;
    std::function<void(OndrelAudioProcessor&)> setUp;
};

void renderBlocks(OndrelAudioProcessor& processor, int count, bool noteOn = false, bool noteOff = false)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        midi.clear();
        if (b == 0 && noteOn)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.8f), 0);
        if (b == 0 && noteOff)
            midi.addEvent(juce::MidiMessage::noteOff(1, 57), 0);
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}

// Every slot playing what needs a background thread: a drawn shape, a wavetable and its
// band-limiting, with a note played and released before the silence.
void everyTableKind(OndrelAudioProcessor& processor)
{
    processor.setParameter(params::osc_type(0), 0.01f); // the spline type
    processor.setParameter(params::osc_type(1), 0.02f); // the wavetable type
    std::vector<double> shape(spline::shapeBlockSize);
    ASSERT_TRUE(readSplineShapeDocument(getInitShape("pulse"), shape.data()));
    processor.setOscillatorSplineValues(0, shape.data());
    processor.waitForWaveTables();
    renderBlocks(processor, 20, true);
    renderBlocks(processor, 1, false, true);
}
} // namespace

TEST(IdleThreads, RenderingSilenceWakesNoBackgroundThread)
{
    const std::vector<IdleCase> cases {
        { "default patch, never played", [](OndrelAudioProcessor&) {} },
        { "spline and wavetable slots after a note", everyTableKind },
        { "silence not skipped", [](OndrelAudioProcessor& processor) { processor.setSkipsSilence(false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OndrelAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
        c.setUp(processor);
        processor.waitForWaveTables();
        // Long enough for any tail to decay and silence to be skipped.
        renderBlocks(processor, 1000);

        const auto before = testsupport::engineWakes();
        EXPECT_EQ(before.inTimedWait, 0) << "a thread is polling";
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        int pollingSeen = 0;
        for (int b = 0; b < 1000; ++b)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            if (testsupport::engineWakes().inTimedWait != 0)
                ++pollingSeen;
        }
        const auto after = testsupport::engineWakes();
        EXPECT_EQ(after.notifications, before.notifications) << "a thread was woken";
        EXPECT_EQ(after.timedWaits, before.timedWaits) << "a thread waited with a timeout";
        EXPECT_EQ(pollingSeen, 0);
    }
}

namespace
{
class BareEditor : public juce::AudioProcessorEditor
{
public:
    explicit BareEditor(juce::AudioProcessor& owner) : juce::AudioProcessorEditor(owner) { setSize(100, 100); }
};

struct EditorFactoryReset
{
    ~EditorFactoryReset() { OndrelAudioProcessor::setEditorFactory(nullptr); }
};
} // namespace

// The pump that hands the message side its changes keeps the editor's pace only while an editor
// is open; an instance nobody looks at wakes the process a few times a second.
TEST(IdleThreads, TheMessagePumpRunsSlowlyWhileNoEditorIsOpen)
{
    const EditorFactoryReset reset;
    OndrelAudioProcessor::setEditorFactory([](OndrelAudioProcessor& owner) { return new BareEditor(owner); });
    OndrelAudioProcessor processor;
    const int idle = processor.getMessagePumpIntervalMs();
    EXPECT_GE(idle, 200);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_LE(processor.getMessagePumpIntervalMs(), 40);
    processor.paceMessagePump(); // a tick with the editor open keeps the pace
    EXPECT_LE(processor.getMessagePumpIntervalMs(), 40);

    // As a host's wrapper closes it.
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    processor.paceMessagePump();
    EXPECT_EQ(processor.getMessagePumpIntervalMs(), idle);
}
