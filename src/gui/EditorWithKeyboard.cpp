/*
 * Stacks the wrapped editor above a MIDI keyboard, sizes the component from the editor, and turns
 * each note on and off from the keyboard state into a MidiMessage for the sink. It listens to the
 * editor's component events so that a change of the editor's size resizes the whole component.
 */
#include "gui/EditorWithKeyboard.h"

#include "gui/PluginEditor.h"

EditorWithKeyboard::EditorWithKeyboard(std::unique_ptr<juce::AudioProcessorEditor> processorEditor, MidiSink midiSink)
    : editor(std::move(processorEditor)), sink(std::move(midiSink))
{
    setName("EditorWithKeyboard");
    keyboard.setName("keyboard");
    keyboard.setAvailableRange(lowestNote, highestNote);
    // The computer keyboard's row starts at middle C.
    keyboard.setKeyPressBaseOctave(5);
    keyboard.setOctaveForMiddleC(4);
    keyboard.setVelocity(0.8f, true);
    keyboard.setWantsKeyboardFocus(true);
    // Listening starts before the keyboard is shown, and the destructor stops it first.
    state.addListener(this);
    addAndMakeVisible(keyboard);

    if (editor != nullptr)
    {
        addAndMakeVisible(*editor);
        editor->addComponentListener(this);
        // Only an Ondrel editor is handed the sink, so its wheels send to the same place as the
        // keyboard.
        if (auto* ondrel = dynamic_cast<OndrelAudioProcessorEditor*>(editor.get()))
            ondrel->setMidiSink(sink);
    }
    fitToEditor();
}

EditorWithKeyboard::~EditorWithKeyboard()
{
    state.removeListener(this);
    // Runs after removeListener, so the note-offs it produces stay inside the state.
    state.allNotesOff(0);
    if (editor != nullptr)
    {
        editor->removeComponentListener(this);
        // Tells the processor its editor is going before the reset destroys it.
        editor->processor.editorBeingDeleted(editor.get());
        editor.reset();
    }
}

void EditorWithKeyboard::fitToEditor()
{
    // Without an editor the component is 920 wide and only as tall as the keyboard.
    const int width = editor != nullptr ? editor->getWidth() : 920;
    const int height = editor != nullptr ? editor->getHeight() : 0;
    setSize(width, height + keyboardHeight);
}

void EditorWithKeyboard::resized()
{
    auto area = getLocalBounds();
    if (editor != nullptr)
        editor->setTopLeftPosition(0, 0);
    area.removeFromTop(editor != nullptr ? editor->getHeight() : 0);
    keyboard.setBounds(area);
    // Every key of the range in view at any width.
    int whiteKeys = 0;
    for (int note = lowestNote; note <= highestNote; ++note)
        whiteKeys += juce::MidiMessage::isMidiNoteBlack(note) ? 0 : 1;
    // Example: notes 36 to 96 hold 36 white keys, so a 920-pixel keyboard gets keys about 25.6
    // pixels wide.
    keyboard.setKeyWidth(static_cast<float>(area.getWidth()) / static_cast<float>(juce::jmax(1, whiteKeys)));
}

void EditorWithKeyboard::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    // Moves alone change nothing; only a new editor size resizes the component.
    if (wasResized)
        fitToEditor();
}

bool EditorWithKeyboard::keyPressed(const juce::KeyPress& key)
{
    return keyboard.keyPressed(key);
}

bool EditorWithKeyboard::keyStateChanged(bool isKeyDown)
{
    return keyboard.keyStateChanged(isKeyDown);
}

void EditorWithKeyboard::handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    // An empty sink drops the note.
    if (sink)
        sink(juce::MidiMessage::noteOn(channel, note, velocity));
}

void EditorWithKeyboard::handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (sink)
        sink(juce::MidiMessage::noteOff(channel, note, velocity));
}
