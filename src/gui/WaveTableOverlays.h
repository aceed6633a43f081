#pragma once

#include "gui/Buttons.h"
#include "gui/GuiPage.h"

#include <memory>

// The expression editor laid over the page for one oscillator: the text is checked as it is
// typed and, whenever it is a valid expression, played at once.
class WaveTableEditor : public GuiPage, private juce::TextEditor::Listener
{
public:
    static constexpr juce::uint32 okColour = 0xFF30A030;
    static constexpr juce::uint32 errorColour = 0xFFA03030;

    WaveTableEditor(EditorContext& context, int oscillator);
    ~WaveTableEditor() override;

    int getOscillator() const { return oscillator; }
    // Null until the overlay was first shown.
    juce::TextEditor* getTextEditor() const { return editor.get(); }
    const juce::Label& getStatus() const { return status; }
    // Checks the text: "OK" and the expression selected when it is valid, otherwise "error in
    // expression" and the table left as it is. Opening the overlay only checks: the oscillator
    // keeps what it plays until the text is edited.
    void readTextEditor();

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;

private:
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override { readTextEditor(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { readTextEditor(); }
    void textEditorFocusLost(juce::TextEditor&) override { readTextEditor(); }

    const int oscillator;
    std::unique_ptr<juce::TextEditor> editor;
    juce::Label status;
    bool edited = false;
};

// The user's wavetable folders, one per line, laid over the page. Every edit stores the lines
// that name existing folders; the others stay in the text until the overlay closes.
class EditWaveTablePathsGui : public GuiPage, private juce::TextEditor::Listener
{
public:
    static const char* const helpText;

    explicit EditWaveTablePathsGui(EditorContext& context);
    ~EditWaveTablePathsGui() override;

    juce::TextEditor* getTextEditor() const { return editor.get(); }
    MirlTextButton& getOpenFolderButton() { return openFolder; }
    // Shows a folder chooser (asynchronous: the host's message loop keeps running); a chosen
    // folder is added as addChosenFolder does. One chooser at a time.
    void openFolderChoice();
    bool isChoosingFolder() const { return chooser != nullptr; }
    // Appends the folder on a line of its own and stores the list.
    void addChosenFolder(const juce::File& folder);
    void readTextEditor();
    // Lines and commas separate folders (double quotes keep a name whole); the names that are
    // absolute paths of existing folders, in order, repeats kept.
    static juce::StringArray foldersFromText(const juce::String& text);

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;

private:
    void textEditorTextChanged(juce::TextEditor&) override { readTextEditor(); }
    void textEditorReturnKeyPressed(juce::TextEditor&) override { readTextEditor(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { readTextEditor(); }
    void textEditorFocusLost(juce::TextEditor&) override { readTextEditor(); }

    juce::Label help;
    MirlTextButton openFolder;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<juce::FileChooser> chooser;
};
