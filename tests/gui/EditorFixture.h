#pragma once

#include "engine/PluginProcessor.h"
#include "gui/EditorSettings.h"
#include "gui/MainGui.h"
#include "gui/PluginEditor.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Each test starts from a user who has no settings file yet (in the test program's own
// configuration folder), so no choice made by an earlier test leaks into the next.
struct FreshSettingsFile
{
    FreshSettingsFile() { PropertyProxy::getSettingsFile().deleteFile(); }
};

constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;

// A processor prepared at 48 kHz with an open editor, and fresh settings for each test.
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() { testsupport::prepare(processor, { sampleRate, blockSize }); }

    ~EditorFixture() override
    {
        editor.reset();
    }

    OndrelAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<OndrelAudioProcessorEditor>(processor, processor.getEventAggregator());
        settle();
        return *editor;
    }

    MainGui& mainGui() { return editor->getMainGui(); }
    // The settings the editors read: the processor's store.
    EditorSettings settings() { return EditorSettings(processor.getSettings()); }

    // What the message loop would do between two page ticks: the processor's message pump,
    // then one tick of the main page.
    void pump() { processor.deliverMessageThreadChanges(); }
    void tick()
    {
        pump();
        mainGui().timerCallback();
    }
    void settle()
    {
        tick();
        tick();
    }

    FreshSettingsFile freshSettings;
    OndrelAudioProcessor processor;
    std::unique_ptr<OndrelAudioProcessorEditor> editor;
};

// Renders blocks with a note held from the first one; returns the RMS of the last block.
inline float renderBlocks(OndrelAudioProcessor& processor, int blocks, bool startNote)
{
    const auto notes = startNote ? testsupport::struck(0.0, { 57 }, 0.8f) : std::vector<testsupport::TimedMidi> {};
    const auto left = testsupport::render(processor, { sampleRate, blockSize }, notes, blocks * blockSize / sampleRate).left;
    double sum = 0.0;
    for (auto sample = left.end() - blockSize; sample != left.end(); ++sample)
        sum += static_cast<double>(*sample) * *sample;
    return static_cast<float>(std::sqrt(sum / blockSize));
}

// What the host hears of parameter changes and gestures.
struct RecordingHost : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    int gesturesStarted = 0, gesturesEnded = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override { changes.emplace_back(index, value); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gesturesStarted; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gesturesEnded; }
};

// A host's render thread beside the test: a note held from the first block, blocks of 256
// samples with a short pause between them, until stopped. Past the attack a held note never
// renders a silent block unless the render skipped one.
class RenderBeside
{
public:
    static constexpr int blockSize = 256;

    explicit RenderBeside(OndrelAudioProcessor& processor) : thread([this, &processor] { run(processor); }) {}
    ~RenderBeside() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    int getBlocks() const { return blocks; }
    int getSilentBlocks() const { return silentBlocks; }
    double getLongestMs() const { return longestMs; }

private:
    void run(OndrelAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        bool first = true;
        while (running)
        {
            juce::MidiBuffer midi;
            if (first)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
            const auto t0 = std::chrono::steady_clock::now();
            processor.processBlock(buffer, midi);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longestMs = std::max(longestMs.load(), ms);
            if (!first && blocks > 20 && buffer.getMagnitude(0, 0, blockSize) == 0.0f)
                ++silentBlocks;
            first = false;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, silentBlocks { 0 };
    std::atomic<double> longestMs { 0.0 };
    std::thread thread;
};

// Synthetic mouse events, positioned in the component's own coordinates.
struct Mouse
{
    static juce::MouseEvent at(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                               int clicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f })
    {
        const auto now = juce::Time::getCurrentTime();
        const auto down = downAt.x < 0.0f ? position : downAt;
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                                0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, clicks, position != down);
    }

    // Press at from, drag to to, release there.
    static void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        c.mouseDown(at(c, from));
        c.mouseDrag(at(c, to, juce::ModifierKeys::leftButtonModifier, 1, from));
        c.mouseUp(at(c, to, {}, 1, from));
    }
};

// The component of that name and type under root, depth first.
template <typename T>
T* findNamed(juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && child->getName() == name)
            return typed;
        if (auto* found = findNamed<T>(*child, name))
            return found;
    }
    return nullptr;
}
