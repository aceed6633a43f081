#include "engine/HostParameter.h"
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "parameters/AudioThread.h"
#include "parameters/ModulationTypes.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"
#include "support/RecordingListener.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <thread>
#include <vector>

// What hosts do with threads: automation on the render thread while the message thread is
// busy, and several instances at different rates in one process.
namespace
{
using Clock = std::chrono::steady_clock;

// Holds many locks until released, the way a busy message thread does while the editor edits
// the matrix, installs callbacks and delivers its own events. A few dozen locks per holding
// thread, which is as many as ThreadSanitizer's bookkeeping follows on one thread.
class LocksHeldElsewhere
{
public:
    explicit LocksHeldElsewhere(const std::vector<juce::CriticalSection*>& locks)
    {
        constexpr size_t perThread = 32;
        std::vector<std::future<void>> held;
        for (size_t first = 0; first < locks.size(); first += perThread)
        {
            std::vector<juce::CriticalSection*> group(locks.begin() + static_cast<long>(first),
                                                      locks.begin() + static_cast<long>(std::min(locks.size(), first + perThread)));
            auto& promise = heldSignals.emplace_back();
            held.push_back(promise.get_future());
            holders.emplace_back([this, group = std::move(group), &promise] {
                for (auto* lock : group)
                    lock->enter();
                promise.set_value();
                released.wait();
                for (auto* lock : group)
                    lock->exit();
            });
        }
        for (auto& future : held)
            future.wait();
    }

    ~LocksHeldElsewhere()
    {
        releaseSignal.set_value();
        for (auto& holder : holders)
            holder.join();
    }

private:
    std::list<std::promise<void>> heldSignals;
    std::promise<void> releaseSignal;
    std::shared_future<void> released = releaseSignal.get_future().share();
    std::vector<std::thread> holders;
};

std::vector<juce::CriticalSection*> everyMessageSideLock(OndrelAudioProcessor& processor)
{
    auto& parameters = processor.getParameterHandler();
    std::vector<juce::CriticalSection*> locks { &parameters.getCallbackLock(), &parameters.getSlotAuxLock() };
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
    {
        auto& voice = processor.getVoice(i);
        locks.push_back(&voice.getModulationList().getLock());
        for (int j = 0; j < unison::maxSlaves; ++j)
            locks.push_back(&voice.getSlave(j).getModulationList().getLock());
        for (int e = 0; e < OndrelVoice::numEnvelopes; ++e)
            locks.push_back(&voice.getEnvelope(e).getLock());
    }
    return locks;
}
} // namespace

TEST(HostThreads, AutomationOnTheRenderThreadNeverWaitsForTheMessageSide)
{
    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    // The first processor of a process band-limits its "init" wavetable in the background: on
    // two cores, under ThreadSanitizer, that work alone can stretch a block past the bound.
    processor.waitForWaveTables();
    auto& parameters = processor.getParameterHandler();
    // Aux controllers reach parameters and matrix amounts: the paths that took every lock.
    processor.addModulation(modulation::FilterCutoff, modulation::envelopeSource(1), 0.5f);
    processor.addAuxModulation(0, params::filter_resonance);
    parameters.addAuxModToModulationList(modulation::FilterCutoff, modulation::envelopeSource(1), 1);
    processor.deliverMessageThreadChanges();

    // The editor is busy inside one of its own listeners, holding the bus's message side.
    std::promise<void> editorBusy, renderDone;
    RecordingListener slowEditor;
    slowEditor.onReceive = [&](EventType, int) {
        editorBusy.set_value();
        renderDone.get_future().wait();
    };
    slowEditor.listenTo(processor.getEventAggregator(), LookChanged);
    std::thread editor([&] {
        processor.getEventAggregator()->sendEvent(LookChanged, 0); // queued: not the message thread
        processor.getEventAggregator()->deliverMessageEvents();
    });
    editorBusy.get_future().wait();

    const LocksHeldElsewhere messageSide(everyMessageSideLock(processor));

    auto render = std::async(std::launch::async, [&] {
        const auto& hostParameters = processor.getParameters();
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        double longestMs = 0.0;
        juce::Random random(7);
        for (int block = 0; block < 200; ++block)
        {
            const auto start = Clock::now();
            // As the VST3 and LV2 wrappers do: the host's changes, on this thread, just
            // before the block.
            for (int index : { params::aux1, params::aux2, params::mod_wheel, params::filter_cutoff, params::env_attack(0),
                               params::lfo_rate(1), params::glide, params::osc_volume(0) })
                hostParameters[index]->setValue(random.nextFloat());
            midi.clear();
            if (block % 20 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block / 20, 0.8f), 0);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, block % 128), 100);
            processor.processBlock(buffer, midi);
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return longestMs;
    });

    const bool finished = render.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    renderDone.set_value();
    editor.join();
    ASSERT_TRUE(finished) << "the render waited for a lock the message side held";
    const double longestMs = render.get();
    RecordProperty("longest_block_ms", std::to_string(longestMs));
    std::printf("longest block with every message-side lock held: %.3f ms\n", longestMs);
    // 512 samples at 48 kHz last 10.7 ms; a render that waited would take the whole hold and
    // never finish. Under ThreadSanitizer a block costs several times more, and on two busy
    // cores the render is preempted for whole scheduler slices, so its outliers reach 250 ms.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(longestMs, 1000.0);
#else
    EXPECT_LT(longestMs, 100.0);
#endif
}

TEST(HostThreads, InstancesAtDifferentRatesEachPlayInTune)
{
    // Each instance prepares for its own rate; a rate shared through the process would put
    // one of them an octave off.
    struct Instance
    {
        double rate;
        OndrelAudioProcessor processor;
        std::vector<float> left;
    };
    auto renderSecond = [](Instance& instance, int block) {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, 0.8f), 0);
        instance.processor.processBlock(buffer, midi);
        instance.left.insert(instance.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    };
    auto pitchOf = [](const Instance& instance) {
        const std::vector<float> steady(instance.left.end() - 32768, instance.left.end());
        return testsupport::peakFrequencyHz(steady, instance.rate);
    };

    for (const bool onTwoThreads : { false, true })
    {
        SCOPED_TRACE(onTwoThreads ? "on two threads" : "interleaved on one thread");
        Instance low { 48000.0, {}, {} }, high { 96000.0, {}, {} };
        for (auto* instance : { &low, &high })
            instance->processor.prepareToPlay(instance->rate, 512);

        if (onTwoThreads)
        {
            auto run = [&](Instance& instance) {
                for (int block = 0; block * 512 < instance.rate; ++block)
                    renderSecond(instance, block);
            };
            std::thread other([&] { run(high); });
            run(low);
            other.join();
        }
        else
        {
            for (int block = 0; block * 512 < high.rate; ++block)
                for (auto* instance : { &low, &high })
                    if (block * 512 < instance->rate)
                        renderSecond(*instance, block);
        }
        EXPECT_NEAR(pitchOf(low), 440.0, 1.0);
        EXPECT_NEAR(pitchOf(high), 440.0, 1.0);
    }
}

TEST(HostThreads, ShapesEditedOnTheMessageSideReachTheRenderWithoutHoldingItOff)
{
    // An editor drags the shape of a spline slot and of an LFO the matrix uses, as fast as it
    // can, while the render plays a note on that slot and the host saves the patch.
    OndrelAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    processor.getParameterHandler().setParam(params::osc_type(0), 0.01);
    for (int n : { 1, 2 })
        processor.setParameter(params::osc_volume(n), 0.0f);
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(0), 0.5f);
    std::array<std::array<double, spline::shapeBlockSize>, 3> shapes {};
    const char* names[] = { "sine", "pulse", "whackyshape" };
    for (size_t i = 0; i < shapes.size(); ++i)
        ASSERT_TRUE(readSplineShapeDocument(getInitShape(names[i]), shapes[i].data()));
    processor.setOscillatorSplineValues(0, shapes[0].data());
    processor.waitForWaveTables();

    std::atomic<bool> editing { true };
    std::atomic<int> edits { 0 };
    std::thread editor([&] {
        std::array<double, spline::shapeBlockSize> readBack {};
        for (size_t i = 0; editing; ++i)
        {
            processor.setOscillatorSplineValues(0, shapes[i % shapes.size()].data());
            processor.setLfoShapeValues(0, shapes[(i + 1) % shapes.size()].data());
            processor.readOscillatorSplineValues(0, readBack.data());
            ++edits;
            std::this_thread::yield();
        }
    });

    // Every save holds one whole shape, whichever the editor had written last.
    std::atomic<int> saves { 0 }, torn { 0 };
    std::thread host([&] {
        while (editing)
        {
            std::array<double, spline::shapeBlockSize> saved {};
            readSplineShapeDocument(juce::String(processor.splineToXml(0, false)), saved.data());
            if (std::find(shapes.begin(), shapes.end(), saved) == shapes.end())
                ++torn;
            juce::MemoryBlock state;
            processor.getStateInformation(state);
            ++saves;
        }
    });

    juce::AudioBuffer<float> buffer(2, 256);
    int silent = 0;
    // Until the editor has made a few hundred edits (a busy machine may give it little time).
    for (int b = 0; b < 400 || (edits < 300 && b < 20000); ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.8f), 0);
        processor.processBlock(buffer, midi);
        // A render held off by the editor would come back silent.
        if (b > 20 && buffer.getMagnitude(0, 0, 256) == 0.0f)
            ++silent;
    }
    editing = false;
    editor.join();
    host.join();
    EXPECT_GE(edits.load(), 300);
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(silent, 0);

    // The last shape written is the one the slot ends up playing.
    const int last = (edits.load() - 1) % static_cast<int>(shapes.size());
    std::array<double, spline::shapeBlockSize> stored {};
    processor.readOscillatorSplineValues(0, stored.data());
    EXPECT_EQ(stored, shapes[static_cast<size_t>(last)]);
    processor.waitForWaveTables();
    EXPECT_EQ(processor.getSplineToWaveTableGenerator(0).getInstalledCount(), processor.getOscillatorSplineShared(0).count.load());
}
