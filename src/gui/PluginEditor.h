#pragma once

#include "engine/PluginProcessor.h"
#include "gui/EditorResources.h"
#include "gui/GuiPage.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MainGui;

// The plug-in's window: a 920 x 700 page, zoomed as a whole. It holds no engine state; it
// talks to the engine through the parameter store, the event bus and the processor's setters.
class OndrelAudioProcessorEditor : public juce::AudioProcessorEditor, public EventListener, public ModulationDragHost
{
public:
    static constexpr int baseWidth = 920;
    static constexpr int baseHeight = 700;

    OndrelAudioProcessorEditor(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> aggregator);
    ~OndrelAudioProcessorEditor() override;

    // Applies "gui_size": scale p / 100 when strictly between 0.1 and 3, else nothing changes.
    void updateGuiSize();
    void receiveEvent(EventType type, int value) override;

    int getDragSource() const override { return dragSource; }
    void setDragSource(int source) override { dragSource = source; }
    void onDragDropModulation(int parameterIndex) override;

    // The Standalone's MIDI input: the wheels play through it (EditorContext::playMidi).
    void setMidiSink(std::function<void(const juce::MidiMessage&)> sink) { context.playMidi = std::move(sink); }

    MainGui& getMainGui() { return *mainGui; }
    juce::Component& getContent() { return content; }
    OrvelleLookAndFeel& getOrvelleLookAndFeel() { return resources->getLookAndFeel(); }

    // Guards editor construction, zoom changes and full repaints across the process.
    static juce::CriticalSection& pluginEditorLock();

    void paint(juce::Graphics&) override {}

private:
    OndrelAudioProcessor& ondrelProcessor;
    std::shared_ptr<EventAggregator> eventAggregator;
    EditorResources::Handle resources;
    ComponentRepaintTimer repaintTimer;
    EditorSettings settings;
    EditorContext context;
    juce::Component content;
    std::unique_ptr<MainGui> mainGui;
    int dragSource = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OndrelAudioProcessorEditor)
};
