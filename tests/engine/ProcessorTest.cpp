/*
 * Drives OndrelAudioProcessor the way a host does: prepareToPlay, then processBlock with buffers
 * and MIDI, checking the render stats, engine context, meters and announced events. Each test gets
 * a fresh processor from the Processor fixture, which listens for SampleRateChanged and
 * TransportJumpedBack from the start. ScriptedPlayHead lets a test set the tempo and position the
 * next render will read. Parameter changes reach listeners only through
 * deliverMessageThreadChanges. The refresh-callback tests sleep 40 ms before rendering so that a
 * refresh is due.
 */
#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockHeldElsewhere.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Reports whatever bpm and ppq the test last set, always as playing; the fields are read at each
// getPosition call, so a test can change them between renders.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
};

class Processor : public ::testing::Test
{
protected:
    Processor()
    {
        processor = std::make_unique<OndrelAudioProcessor>();
        // The listener is attached before any prepareToPlay, so the first rate the processor is
        // given is counted too.
        events.listenTo(processor->getEventAggregator(), SampleRateChanged);
        events.listenTo(processor->getEventAggregator(), TransportJumpedBack);
    }

    void render(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // A test fills the buffer with 0.5 so that a magnitude of exactly zero afterwards proves the
    // block was cleared and not left holding the input.
    static juce::AudioBuffer<float> filledBuffer(int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
        return buffer;
    }

    std::unique_ptr<OndrelAudioProcessor> processor;
    RecordingListener events;
};
} // namespace

TEST_F(Processor, AnswersTheHost)
{
    EXPECT_EQ(processor->getName(), "Ondrel");
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getProgramName(0), "");
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");

    // Only stereo: a mono bus would be offered and then never rendered.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses = { juce::AudioChannelSet::stereo() };
    EXPECT_TRUE(processor->isBusesLayoutSupported(layout));
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1() })
    {
        layout.outputBuses = { set };
        EXPECT_FALSE(processor->isBusesLayoutSupported(layout)) << set.getDescription();
    }
}

TEST_F(Processor, ExposesEveryParameterAsAHostParameterObject)
{
    const auto& hostParameters = processor->getParameters();
    ASSERT_EQ(hostParameters.size(), kNumParameters);
    EXPECT_EQ(processor->getNumParameters(), kNumParameters);
    EXPECT_EQ(hostParameters[375]->getName(64), "reverb size");
    EXPECT_EQ(hostParameters[364]->getName(64), "aux 5");

    hostParameters[params::filter_resonance]->setValue(0.25f);
    EXPECT_EQ(processor->getParameterText(params::filter_resonance), "0.250");
    EXPECT_FLOAT_EQ(hostParameters[params::filter_resonance]->getValue(), 0.25f);
    EXPECT_EQ(hostParameters[params::filter_cutoff]->getText(0.5f, 100), "5512.500000 hz");
    EXPECT_EQ(processor->getParameter(423), 0.0f);
    EXPECT_EQ(processor->getParameterText(2, 2), "0.");
}

TEST_F(Processor, StartsFromTheDefaultPatch)
{
    EXPECT_FLOAT_EQ(processor->getParameter(params::osc_volume(0)), 0.972f);
    EXPECT_FLOAT_EQ(processor->getParameter(params::lfo_rate(1)), 0.256f);
    EXPECT_EQ(processor->getParameter(params::filter_resonance), 0.0f);
}

TEST_F(Processor, SetParameterIgnoresBadIndicesAndValuesAndAnnouncesGoodOnes)
{
    processor->deliverMessageThreadChanges(); // the default patch's own changes
    RecordingListener changes;
    changes.listenTo(processor->getEventAggregator(), ParameterChanged);
    processor->setParameter(-3, 0.5f);
    processor->setParameter(500, 0.5f);
    // The two out-of-range indices and the NaN are dropped, so only the 0.4 on glide produces an
    // announcement, which is why exactly one arrives.
    processor->setParameter(params::glide, std::numeric_limits<float>::quiet_NaN());
    processor->setParameter(params::glide, 0.4f);
    EXPECT_TRUE(changes.received.empty()); // the editor hears of it from the message pump
    processor->deliverMessageThreadChanges();
    ASSERT_EQ(changes.received.size(), 1u);
    EXPECT_EQ(changes.received[0].second, params::glide);
    EXPECT_FLOAT_EQ(processor->getParameter(params::glide), 0.4f);
}

TEST_F(Processor, SkippedBlocksAreSilentNotStale)
{
    struct Case
    {
        const char* why;
        double rate;
        int channels;
    };
    // Each case is a setup the processor refuses to render; the output must still be zeroed, and
    // no pieces may be counted.
    const Case cases[] = {
        { "rate below 40 kHz", 32000.0, 2 },
        { "mono output", 48000.0, 1 },
        { "three channels", 48000.0, 3 },
    };
    for (const auto& c : cases)
    {
        processor->prepareToPlay(c.rate, 512);
        auto buffer = filledBuffer(c.channels, 512, 0.5f);
        render(buffer);
        EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f) << c.why;
        EXPECT_EQ(processor->getLastRenderStats().piecesRendered, 0) << c.why;
    }
}

TEST_F(Processor, BlockArrivingWhileStateIsHeldIsSilentAndRendersNothing)
{
    processor->prepareToPlay(48000.0, 512);
    auto buffer = filledBuffer(2, 256, 0.5f);
    {
        // While another holder has the processing lock, as a state save would, the render does not
        // wait for it: the block comes out silent and nothing is rendered.
        const LockHeldElsewhere stateSave(processor->getProcessingLock());
        render(buffer);
    }

    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(processor->getLastRenderStats().piecesRendered, 0);
}

TEST_F(Processor, RendersAtFourTimesTheHostRate)
{
    processor->prepareToPlay(44100.0, 1000);
    auto buffer = filledBuffer(2, 1000, 0.5f);
    render(buffer);
    // 1000 host samples at four times the rate give 4000 oversampled samples, in a single piece.
    EXPECT_EQ(processor->getLastRenderStats().lastOversampledLength, 4000);
    EXPECT_EQ(processor->getLastRenderStats().piecesRendered, 1);
    EXPECT_EQ(buffer.getNumSamples(), 1000);
    EXPECT_EQ(buffer.getMagnitude(0, 1000), 0.0f); // no voices sound yet
}

TEST_F(Processor, HostBlockLongerThanTheOversampledBufferRendersInPieces)
{
    // A host that promised small blocks and then sends a huge one.
    processor->prepareToPlay(48000.0, 512);
    auto buffer = filledBuffer(2, 100000, 0.5f);
    render(buffer);
    // The buffer was sized for the promised 512 host samples, so 100000 samples render 512 at a
    // time: ceil(100000 / 512) = 196 pieces.
    EXPECT_EQ(processor->getLastRenderStats().piecesRendered, (100000 + 511) / 512);
    EXPECT_EQ(buffer.getMagnitude(0, 100000), 0.0f);

    // Even when it promised a block longer than the buffer can ever hold.
    processor->prepareToPlay(48000.0, 200000);
    auto huge = filledBuffer(2, 200000, 0.5f);
    render(huge);
    // Pieces here hold at most 96000 host samples, so 200000 splits into 96000, 96000 and 8000;
    // the last is 8000 * 4 = 32000 oversampled samples.
    EXPECT_EQ(processor->getLastRenderStats().piecesRendered, 3);
    EXPECT_EQ(processor->getLastRenderStats().lastOversampledLength, (200000 - 2 * 96000) * 4);
}

TEST_F(Processor, SampleRateChangeIsAnnouncedOnlyWhenTheRateChanges)
{
    processor->prepareToPlay(48000.0, 512);
    processor->prepareToPlay(48000.0, 256);
    processor->prepareToPlay(96000.0, 256);
    // The first prepare is a change from no rate, the repeat at 48 kHz with a new block size is
    // not, and 96 kHz is: two announcements.
    EXPECT_EQ(events.count(SampleRateChanged), 2);
    EXPECT_EQ(processor->getEngineContext().hostRate.load(), 96000.0);
}

TEST_F(Processor, PlayHeadMovingBackIsAnnouncedOnce)
{
    ScriptedPlayHead playHead;
    processor->setPlayHead(&playHead);
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);

    // Only the step from 3.0 to 0.5 goes backwards; 0.5 to 1.0 moves forward again, so one jump is
    // expected, and the last position, 1.0, is what the context keeps.
    for (double ppq : { 1.0, 2.0, 3.0, 0.5, 1.0 })
    {
        playHead.ppq = ppq;
        playHead.bpm = 140.0;
        render(buffer);
    }
    processor->deliverMessageThreadChanges();
    EXPECT_EQ(events.count(TransportJumpedBack), 1);
    const EngineContext& context = processor->getEngineContext();
    EXPECT_EQ(context.tempo(), 140.0);
    EXPECT_EQ(context.ppqPosition.load(), 1.0);
    EXPECT_TRUE(context.playing.load());
    // The play head is a local object, so it is detached before it goes out of scope.
    processor->setPlayHead(nullptr);
}

TEST_F(Processor, DecimationFilterFollowsTheHostRate)
{
    juce::AudioBuffer<float> buffer(2, 64);
    for (double rate : { 44100.0, 96000.0 })
    {
        processor->prepareToPlay(rate, 64);
        render(buffer);
        // The filter is redesigned for the oversampled rate, 176400 Hz and then 384000 Hz, and its
        // half-power point stays at 20 kHz at either rate.
        EXPECT_EQ(processor->getDecimationFilter(0).getDesignRate(), rate * 4);
        EXPECT_NEAR(processor->getDecimationFilter(1).magnitudeAt(20000.0), std::sqrt(0.5), 1e-6);
    }
}

TEST_F(Processor, RefreshCallbacksRunOnlyWhenInstalled)
{
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    render(buffer); // nothing installed: nothing to call

    int refreshes = 0;
    processor->setRefreshCallback(1, [&] { ++refreshes; });
    // The wait makes a refresh due; the render straight after it comes too soon for a second one.
    juce::Thread::sleep(40);
    render(buffer);
    render(buffer); // too soon for another refresh
    EXPECT_EQ(refreshes, 1);

    processor->clearRefreshCallbacks();
    juce::Thread::sleep(40);
    render(buffer);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Processor, SmoothedChangeRampsOverTheNextRender)
{
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    render(buffer);
    processor->setParameter(params::filter_cutoff, 0.3f);
    EXPECT_FLOAT_EQ(processor->getParameter(params::filter_cutoff), 0.3f);
    // getParameter already reports 0.3, but the handler's value stays 1.0 until the next render
    // commits the change.
    EXPECT_EQ(processor->getParameterHandler().getValue(params::filter_cutoff), 1.0);

    // The refresh callback runs on the render thread after the voices and before the
    // commit: the ramp the voices read is still there to look at.
    std::vector<float> ramp;
    processor->setRefreshCallback(0, [&] {
        const auto& handler = processor->getParameterHandler();
        if (const float* r = handler.getPendingRamp(params::filter_cutoff))
            ramp.assign(r, r + handler.getSmoothingLength());
    });
    juce::Thread::sleep(40);
    render(buffer);
    processor->clearRefreshCallbacks();

    constexpr int n = 256 * kOversampling;
    ASSERT_EQ(ramp.size(), static_cast<size_t>(n));
    const float change = 0.3f - 1.0f;
    // The ramp holds the offset from the old value, rising linearly from 0 across the oversampled
    // block: sample n/2 is (n/2) * (0.3 - 1.0) / n = -0.35, whatever n is.
    for (int i : { 0, 1, n / 4, n / 2, n - 1 })
        EXPECT_FLOAT_EQ(ramp[static_cast<size_t>(i)], static_cast<float>(i) * change / n) << "sample " << i;
    EXPECT_FLOAT_EQ(static_cast<float>(processor->getParameterHandler().getValue(params::filter_cutoff)), 0.3f);
}

TEST_F(Processor, RenderingAllocatesNothing)
{
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 10);
    processor->setParameter(params::filter_cutoff, 0.5f);

    // Only the rendering loop is counted; preparing, building the MIDI buffer and the parameter
    // change happen before the counter starts. The note-on stays in the buffer, so all 20 blocks
    // carry it.
    const ScopedAllocationCounter allocations;
    for (int block = 0; block < 20; ++block)
        processor->processBlock(buffer, midi);
    EXPECT_EQ(allocations.count(), 0);
}

TEST_F(Processor, MetersHoldThePeakUntilReset)
{
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    float loudest = 0.0f;
    // The MIDI buffer is cleared after the first block, so the note starts once and then sustains
    // for the remaining blocks.
    for (int block = 0; block < 40; ++block)
    {
        processor->processBlock(buffer, midi);
        midi.clear();
        loudest = juce::jmax(loudest, buffer.getMagnitude(0, 0, 256));
    }
    ASSERT_GT(loudest, 0.05f);
    // Meter 0 holds the largest block magnitude seen on channel 0 over all 40 blocks, not the last
    // block's level.
    EXPECT_EQ(processor->getMeter(0), loudest);

    // Released and faded out: the meter keeps the old peak until the editor resets it.
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    // 400 blocks of 256 samples is about 2.1 s at 48 kHz, enough for the released note to fade
    // out.
    for (int block = 0; block < 400; ++block)
    {
        processor->processBlock(buffer, midi);
        midi.clear();
    }
    EXPECT_EQ(processor->getMeter(1), loudest);
    processor->resetMeters();
    render(buffer);
    // After the reset, one silent render leaves the meter near zero, showing that the held value
    // came from the old peak and not from current output.
    EXPECT_LT(processor->getMeter(1), 1e-4f);
}
