#pragma once

#include "gui/GuiPage.h"
#include "persistence/PresetOrder.h"

#include <functional>
#include <vector>

// The preset browser: a page laid over the whole editor, listing every preset of the library
// with its folder, the selected preset's comments (editable for the user's own presets, which
// are saved a few seconds after the last keystroke and when the browser closes), a search box
// that narrows the list as one types and column headers that sort it by name or by folder.
// Double-click or Return loads a preset; Escape or a press on the veil closes the browser.
class PresetsBrowser : public GuiPage, public juce::TableListBoxModel, public juce::TextEditor::Listener
{
public:
    static constexpr int nameColumn = 1;
    static constexpr int folderColumn = 2;
    // Timer ticks of one second between the last keystroke in the comments and their save.
    static constexpr int saveCountdownStart = 5;
    static constexpr juce::uint32 userCommentsColour = 0xFFE6E6E6;
    static constexpr juce::uint32 readOnlyCommentsColour = 0xFFB4B4B4;

    PresetsBrowser(EditorContext& context, std::function<void()> closeCallback);
    ~PresetsBrowser() override;

    // --- the library
    // Every preset of the library now, in the order the walk found them.
    std::vector<presets::PresetMetaData> getLocalPresets();
    // Installs missing factory presets, once per process.
    void unpackFactoryPresetsIfNeeded();
    void loadPresetFromRow(int row);
    // Selects the preset the instance plays or last selected ("lastSelectedPreset"): the
    // first row when there is none, no row when it is not listed.
    void setStartSelection();
    // Keys go to the list once the browser is on screen.
    void focusList();
    void updateCommentsEditor();
    // Writes a pending comment edit back into the selected user preset.
    void saveIfNeedTosave();

    // --- beyond the plain list
    void setSearchText(const juce::String& text);
    void setSort(presets::SortColumn column, bool ascending);
    const presets::ListOrder& getOrder() const { return order; }
    // Selects and loads the preset one step (+1 or -1) from the selected one, wrapping round.
    void step(int direction);

    const std::vector<presets::PresetMetaData>& getListed() const { return listed; }
    int getSelectedRow() const { return selectedRow; }
    const juce::String& getSelectedPath() const { return selectedPath; }
    int getSaveCountdown() const { return saveCountdown; }
    juce::TableListBox& getTable() { return table; }
    juce::TextEditor& getCommentsEditor() { return commentsEditor; }
    juce::TextEditor& getSearchBox() { return searchBox; }
    static juce::Rectangle<int> boxArea() { return { 90, 90, 740, 520 }; }

    // --- component and timer
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;

    // --- table
    void selectedRowsChanged(int lastRowSelected) override;
    int getNumRows() override { return static_cast<int>(listed.size()); }
    void cellDoubleClicked(int row, int column, const juce::MouseEvent&) override;
    void returnKeyPressed(int lastRowSelected) override { loadPresetFromRow(lastRowSelected); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;

    // --- comments and search
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;

private:
    bool isRow(int row) const { return row >= 0 && row < static_cast<int>(listed.size()); }
    void arrangeList();
    void selectPath(const juce::String& path);
    void close();

    std::function<void()> onClose;
    juce::File root;
    std::vector<presets::PresetMetaData> all;
    std::vector<presets::PresetMetaData> listed;
    presets::ListOrder order;
    juce::TableListBox table;
    juce::TextEditor commentsEditor { "commentsEditor" };
    juce::TextEditor searchBox { "searchBox" };
    int selectedRow = -1;
    juce::String selectedPath;
    int saveCountdown = -1;
    // Set while the list is rebuilt, when the table reports selections nobody made.
    bool rearranging = false;
};
