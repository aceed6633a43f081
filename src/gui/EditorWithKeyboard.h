#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

// The Standalone window's content: the editor, and under it a keyboard to play with the
// mouse or the computer keyboard (the row "a w s e d f t g y h u j k o l p ;" from middle C),
// because the Standalone may run where no MIDI hardware is. What the keyboard and the
// editor's wheels play goes to the sink, which the Standalone feeds into its audio callback.
// Plug-in hosts show the editor alone.
class EditorWithKeyboard : public juce::Component, private juce::ComponentListener, private juce::MidiKeyboardState::Listener
{
public:
    using MidiSink = std::function<void(const juce::MidiMessage&)>;

    static constexpr int keyboardHeight = 72;
    static constexpr int lowestNote = 36;  // C2
    static constexpr int highestNote = 96; // C7

    EditorWithKeyboard(std::unique_ptr<juce::AudioProcessorEditor> editor, MidiSink sink);
    ~EditorWithKeyboard() override;

    juce::AudioProcessorEditor& getEditor() { return *editor; }
    juce::MidiKeyboardComponent& getKeyboard() { return keyboard; }

    void resized() override;
    // Keys reach the keyboard whichever part of the window has the focus.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;

private:
    // The editor's zoom sets the window's width; the keyboard keeps its height.
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void fitToEditor();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MidiSink sink;
    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent keyboard { state, juce::MidiKeyboardComponent::horizontalKeyboard };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorWithKeyboard)
};
