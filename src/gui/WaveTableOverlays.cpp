/*
 * Two overlay pages, each holding a multi-line text editor that is created the first time the page
 * becomes visible. WaveTableEditor checks the typed expression on every change and on return,
 * escape or focus loss. It sends a valid text to the processor only once the user has edited it.
 * EditWaveTablePathsGui parses its text into existing absolute folders and stores them whenever
 * the list differs. It can also append a folder picked from an asynchronous chooser. Both pages
 * stop their timer and draw only a titled box behind their child components.
 */
#include "gui/WaveTableOverlays.h"

#include "engine/PluginProcessor.h"
#include "script/ExpressionTable.h"

namespace
{
std::unique_ptr<juce::TextEditor> makeTextEditor(const juce::Font& font)
{
    auto editor = std::make_unique<juce::TextEditor>("texteditor");
    editor->setMultiLine(true, false);
    editor->setReturnKeyStartsNewLine(true);
    editor->setScrollbarsShown(true);
    editor->setFont(font);
    return editor;
}

void drawOverlayBox(GuiPage& page, juce::Graphics& g, const juce::String& title)
{
    page.drawPrettyBox(g, 0.0f, 0.0f, static_cast<float>(page.getWidth()), static_cast<float>(page.getHeight()), 3.0f, title, false);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The expression editor

WaveTableEditor::WaveTableEditor(EditorContext& editorContext, int osc) : GuiPage("WaveTableEditor", editorContext), oscillator(osc)
{
    stopTimer();
    setBufferedToImage(false);
    status.setJustificationType(juce::Justification::centred);
    status.setFont(getFont(0));
    addAndMakeVisible(status);
}

WaveTableEditor::~WaveTableEditor()
{
    if (editor != nullptr)
        editor->removeListener(this);
}

void WaveTableEditor::visibilityChanged()
{
    // The editor is built once, on the first show; later shows keep it and its text as they are.
    if (!isVisible() || editor != nullptr)
        return;
    auto& processor = context.processor;
    // A stored expression comes first; failing that, the expression behind the current table is
    // recovered when that table is one.
    juce::String text = processor.getStoredExpression(oscillator);
    if (text.isEmpty() && processor.currentWaveTableIsExpression(oscillator))
        text = processor.currentWaveTableAsExpression(oscillator);

    editor = makeTextEditor(getFont(0));
    // 20 px side margins and 40 px at the top; the 60 px left below hold the status label, placed
    // 45 px above the bottom.
    editor->setBounds(20, 40, getWidth() - 40, getHeight() - 100);
    editor->setText(text, false);
    editor->addListener(this);
    addAndMakeVisible(*editor);
    status.setBounds(getWidth() / 2 - 65, getHeight() - 45, 130, 30);
    // edited is still false here, so opening the overlay only shows OK or error and does not
    // replace the oscillator's table.
    readTextEditor();
}

void WaveTableEditor::textEditorTextChanged(juce::TextEditor&)
{
    // Set before reading, so this change and every later check may send the text to the processor.
    edited = true;
    readTextEditor();
}

void WaveTableEditor::readTextEditor()
{
    if (editor == nullptr)
        return;
    const auto text = editor->getText().trim();
    // An empty text is no table: the oscillator keeps the one it has.
    const bool valid = text.isNotEmpty() && !MirlScript::checkExpression(text.toStdString()).has_value();
    // An invalid text is only flagged: the oscillator keeps the last valid table it received.
    if (valid && edited)
        context.processor.setWaveTableExpression(oscillator, text);
    status.setText(valid ? "OK" : "error in expression", juce::dontSendNotification);
    status.setColour(juce::Label::textColourId, juce::Colour(valid ? okColour : errorColour));
}

void WaveTableEditor::paint(juce::Graphics& g)
{
    drawOverlayBox(*this, g, "Enter wavetable expression");
}

// ---------------------------------------------------------------------------------------------
// The folders overlay

const char* const EditWaveTablePathsGui::helpText =
    "Add paths to third party wave table collections here.\nOne path per line.\nOndrel can load wavetables in Serum format "
    "(wav).\nIf you own a copy of Serum you can point out it's factory wave tables here too.";

EditWaveTablePathsGui::EditWaveTablePathsGui(EditorContext& editorContext)
    : GuiPage("EditWaveTablePathsGui", editorContext),
      openFolder("openFolder", "open folder", [this](MirlTextButton&) { openFolderChoice(); })
{
    stopTimer();
    setBufferedToImage(false);
    help.setText(helpText, juce::dontSendNotification);
    help.setFont(getFont(0).withHeight(15.0f));
    help.setJustificationType(juce::Justification::topLeft);
    addAndMakeVisible(help);
    openFolder.getProperties().set("fontHeight", 13);
    addAndMakeVisible(openFolder);
}

EditWaveTablePathsGui::~EditWaveTablePathsGui()
{
    if (editor != nullptr)
        editor->removeListener(this);
}

void EditWaveTablePathsGui::visibilityChanged()
{
    if (!isVisible() || editor != nullptr)
        return;
    // The help text leaves 140 px on the right, where the open-folder button sits level with the
    // help's last line.
    help.setBounds(20, 40, getWidth() - 140, 75);
    openFolder.setBounds(getWidth() - 120, help.getBottom() - 20, 100, 20);

    juce::String text;
    // Each stored folder goes on its own line; empty entries are left out.
    for (const auto& folder : context.processor.getCustomWaveTablePaths())
        if (folder.isNotEmpty())
            text << folder << "\n";
    editor = makeTextEditor(getFont(0));
    // The editor fills the space below the help text, keeping a 10 px gap.
    editor->setBounds(20, help.getBottom() + 10, getWidth() - 40, getHeight() - 70 - help.getHeight());
    editor->setText(text, false);
    editor->addListener(this);
    addAndMakeVisible(*editor);
}

void EditWaveTablePathsGui::openFolderChoice()
{
    // While a chooser is open, further clicks do nothing.
    if (chooser != nullptr)
        return;
    chooser = std::make_unique<juce::FileChooser>("Choose a folder of wavetables",
                                                  juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    // The SafePointer turns null if the page is deleted before the chooser answers, so the
    // callback then does nothing.
    juce::Component::SafePointer<EditWaveTablePathsGui> safe(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                         [safe](const juce::FileChooser& chosen) {
                             if (safe == nullptr)
                                 return;
                             const auto folder = chosen.getResult();
                             if (folder != juce::File())
                                 safe->addChosenFolder(folder);
                             // Destroyed from its own callback only after it returns.
                             juce::MessageManager::callAsync([safe] {
                                 if (safe != nullptr)
                                     safe->chooser.reset();
                             });
                         });
}

void EditWaveTablePathsGui::addChosenFolder(const juce::File& folder)
{
    if (editor == nullptr)
        return;
    // Adding newlines on both sides puts the folder on its own line; blank lines are then
    // collapsed, e.g. "a\n" becomes "a\n\n/x\n" and then "a\n/x\n". The loop is capped at 100
    // passes.
    auto text = editor->getText() + "\n" + folder.getFullPathName() + "\n";
    for (int i = 0; i < 100 && text.contains("\n\n"); ++i)
        text = text.replace("\n\n", "\n");
    editor->setText(text, false);
    // setText was told not to notify listeners, so the list has to be stored explicitly here.
    readTextEditor();
}

juce::StringArray EditWaveTablePathsGui::foldersFromText(const juce::String& text)
{
    juce::StringArray tokens;
    // Splits on CR, LF and commas; a double-quoted name stays whole even if it contains a comma.
    tokens.addTokens(text.trim(), "\r\n,", "\"");
    juce::StringArray folders;
    for (auto token : tokens)
    {
        token = token.trim().unquoted().trim();
        // Names with a drive letter or a scheme keep their colons.
        if (token.length() - token.removeCharacters(":").length() < 2)
            token = juce::File::createLegalPathName(token);
        // Relative, empty or missing paths are dropped from the stored list but stay in the
        // editor's text.
        if (token.isNotEmpty() && juce::File::isAbsolutePath(token) && juce::File(token).isDirectory())
            folders.add(token);
    }
    return folders;
}

void EditWaveTablePathsGui::readTextEditor()
{
    if (editor == nullptr)
        return;
    const auto folders = foldersFromText(editor->getText());
    // Stores only when the parsed list differs, so edits that change no folder do not touch the
    // processor.
    if (folders != context.processor.getCustomWaveTablePaths())
        context.processor.setWaveTablePaths(folders);
}

void EditWaveTablePathsGui::paint(juce::Graphics& g)
{
    drawOverlayBox(*this, g, "Edit wave table paths");
}
