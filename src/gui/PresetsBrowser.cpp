/*
 * Shows the preset library as a sortable, searchable table laid over the editor, with a comments
 * box for the selected preset. The constructor restores the stored order, points root at the
 * library, reads every preset into all, and builds listed from all with presets::arrange. Each
 * later search or sort change rebuilds listed the same way and reselects the same path.
 * selectedRow and selectedPath track the selection. saveCountdown, counted down by timer ticks,
 * decides when a comments edit is written back, and saveIfNeedTosave runs before anything replaces
 * the shown comments. The destructor saves, records the selected preset and stores the order.
 */
#include "gui/PresetsBrowser.h"

#include "engine/PluginProcessor.h"
#include "gui/PresetActions.h"
#include "persistence/SettingsKeys.h"

namespace
{
constexpr juce::uint32 veilColour = 0xA0606060;
// Every column can be shown, resized, dragged and sorted by a click on its header.
constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                            | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::sortable;
// Layout in the editor's own coordinates, inside boxArea (90,90 to 830,610): the table on the
// left, and on the right the comments, search box, count line and help text stacked from top to
// bottom.
const juce::Rectangle<int> tableArea { 100, 100, 520, 500 };
const juce::Rectangle<int> commentsArea { 630, 100, 190, 190 };
const juce::Rectangle<int> searchArea { 630, 300, 190, 24 };
const juce::Rectangle<int> countArea { 630, 328, 190, 18 };
const juce::Rectangle<int> helpArea { 630, 520, 190, 80 };
} // namespace

PresetsBrowser::PresetsBrowser(EditorContext& editorContext, std::function<void()> closeCallback)
    : GuiPage("presetsBrowser", editorContext), onClose(std::move(closeCallback)), table("presetTable", this)
{
    // The veil and the list repaint often and cheaply; a cached image of the whole editor would not pay.
    setBufferedToImage(false);
    setWantsKeyboardFocus(true);

    auto& header = table.getHeader();
    // 269 + 249 = 518 of the table's 520 pixels. Each column's minimum equals its width and its
    // maximum is one pixel more, so resizing barely moves them.
    header.addColumn("Name", nameColumn, 269, 269, 270, columnFlags);
    header.addColumn("folder", folderColumn, 249, 249, 250, columnFlags);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    table.setBounds(tableArea);
    // The two columns fill the table; the vertical scroll bar may cover the folder's last pixels.
    table.getViewport()->setScrollBarsShown(true, false);
    addAndMakeVisible(table);

    commentsEditor.setMultiLine(true, true);
    commentsEditor.setReturnKeyStartsNewLine(true);
    commentsEditor.setFont(getFont(0).withHeight(14.0f));
    commentsEditor.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    commentsEditor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    commentsEditor.setBounds(commentsArea);
    commentsEditor.setReadOnly(true);
    // The box starts read-only in the read-only colour; updateCommentsEditor switches both for
    // each selected preset.
    commentsEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(readOnlyCommentsColour));
    // Listening lets textEditorTextChanged restart the save countdown on each keystroke in this
    // box.
    commentsEditor.addListener(this);
    addAndMakeVisible(commentsEditor);

    searchBox.setFont(getFont(0).withHeight(14.0f));
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colour(userCommentsColour));
    searchBox.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    searchBox.setTextToShowWhenEmpty("search names and comments", juce::Colours::grey);
    searchBox.setBounds(searchArea);
    // Each keystroke here reaches setSearchText through textEditorTextChanged.
    searchBox.addListener(this);
    addAndMakeVisible(searchBox);

    // The stored order carries the sort column, the direction and the search text. The text is set
    // without notification, so no rearrange runs before the list exists.
    order = presetactions::storedOrder(context.processor);
    searchBox.setText(order.search, juce::dontSendNotification);
    // If the header reports this back through sortOrderChanged, order already matches and that
    // call returns at once.
    header.setSortColumnId(order.column == presets::SortColumn::name ? nameColumn : folderColumn, order.ascending);

    // Must come before getLocalPresets, which lists whatever root holds.
    unpackFactoryPresetsIfNeeded();
    all = getLocalPresets();
    // The flag makes selectedRowsChanged ignore any selection the table reports while its content
    // is replaced.
    rearranging = true;
    listed = presets::arrange(all, order);
    table.updateContent();
    rearranging = false;
    setStartSelection();
}

PresetsBrowser::~PresetsBrowser()
{
    commentsEditor.removeListener(this);
    searchBox.removeListener(this);
    // A pending comment edit is written before the browser goes, while commentsEditor still holds
    // it.
    saveIfNeedTosave();
    // Only a real selection is recorded, both as the lastSelectedPreset setting and as the
    // processor's current preset.
    if (selectedRow >= 0)
    {
        context.processor.getSettings().setValue(settings::lastSelectedPreset, selectedPath);
        presetactions::setCurrentPreset(context.processor, selectedPath);
    }
    presetactions::storeOrder(context.processor, order);
    // Detaches the model, so the table, a member destroyed after this body, holds no pointer to
    // this object.
    table.setModel(nullptr);
}

std::vector<presets::PresetMetaData> PresetsBrowser::getLocalPresets()
{
    // Lists root, so it needs unpackFactoryPresetsIfNeeded to have set root first.
    return presets::listPresets(root);
}

void PresetsBrowser::unpackFactoryPresetsIfNeeded()
{
    // Sets root to the processor's library folder. Nothing else happens here.
    root = presetactions::libraryFolder(context.processor);
}

void PresetsBrowser::setStartSelection()
{
    // An empty list gets no selection and no focus.
    if (listed.empty())
        return;
    const auto start = presetactions::currentPreset(context.processor);
    // With no current preset the first row is chosen. A current preset missing from listed, for
    // example because the restored search hides it, leaves no row selected.
    if (start.isEmpty())
        table.selectRow(0);
    else if (const int row = presets::indexOfPath(listed, start); row >= 0)
        table.selectRow(row);
    focusList();
}

void PresetsBrowser::focusList()
{
    // Focus is taken only while the page is showing.
    if (isShowing())
        table.grabKeyboardFocus();
}

void PresetsBrowser::selectedRowsChanged(int lastRowSelected)
{
    // During a rebuild, selectPath sets selectedRow and selectedPath itself, and no edit is saved
    // or comments reloaded.
    if (rearranging)
        return;
    // The text set below is the file's, not an edit; the old preset's edit goes first.
    saveIfNeedTosave();
    // A row of -1 or past the end clears the selection.
    if (isRow(lastRowSelected))
    {
        selectedRow = lastRowSelected;
        selectedPath = listed[static_cast<size_t>(lastRowSelected)].path;
    }
    else
    {
        selectedRow = -1;
        selectedPath.clear();
    }
    updateCommentsEditor();
    // The new preset's text came from its file, so nothing is pending. This overrides whatever
    // updateCommentsEditor left.
    saveCountdown = -1;
}

void PresetsBrowser::updateCommentsEditor()
{
    // Only a user preset's comments can be edited, and they change caret, colour and read-only
    // state together.
    const bool user = selectedRow >= 0 && listed[static_cast<size_t>(selectedRow)].isUserPreset();
    // The comments are read from the preset's file on disk, not from its entry in listed.
    const auto text = selectedRow >= 0 ? presets::readComments(juce::File(selectedPath)) : juce::String();
    commentsEditor.setReadOnly(!user);
    commentsEditor.setCaretVisible(user);
    commentsEditor.setText(text, juce::dontSendNotification);
    commentsEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(user ? userCommentsColour : readOnlyCommentsColour));
    // A read-only box has nothing to save.
    if (!user)
        saveCountdown = -1;
    commentsEditor.repaint();
}

void PresetsBrowser::saveIfNeedTosave()
{
    // Any countdown but -1 counts as pending, including 0 after a timed save. A row change after a
    // timed save therefore writes the same text once more.
    if (selectedRow < 0 || saveCountdown == -1 || !listed[static_cast<size_t>(selectedRow)].isUserPreset())
        return;
    const auto text = commentsEditor.getText();
    // A failed write leaves all, listed and the countdown as they are.
    if (!presets::writeComments(juce::File(selectedPath), text))
        return;
    // The search reads the comments as listed: keep them as they are now.
    for (auto* list : { &all, &listed })
        for (auto& preset : *list)
            if (preset.path == selectedPath)
                preset.comments = text;
}

void PresetsBrowser::loadPresetFromRow(int row)
{
    // Out-of-range rows, such as -1 from Return with no selection, load nothing.
    if (!isRow(row))
        return;
    // The preset is loaded through the processor and the event bus.
    presetactions::loadPreset(context.processor, *context.bus, listed[static_cast<size_t>(row)]);
}

void PresetsBrowser::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    // A double-click in either column loads the row.
    loadPresetFromRow(row);
}

void PresetsBrowser::textEditorTextChanged(juce::TextEditor& editor)
{
    // The search box narrows the list on every keystroke. A comments edit, only while the box is
    // editable, restarts the countdown at saveCountdownStart, so the save comes that many ticks
    // after the last keystroke.
    if (&editor == &searchBox)
        setSearchText(searchBox.getText());
    else if (&editor == &commentsEditor && !commentsEditor.isReadOnly())
        saveCountdown = saveCountdownStart;
}

void PresetsBrowser::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape inside either text box closes the browser, like Escape on the page.
    close();
}

void PresetsBrowser::timerCallback()
{
    // With saveCountdownStart 5, a keystroke sets 5, and four ticks later the countdown reaches 0
    // and saves. Further ticks do nothing because the test needs a value above 0.
    GuiPage::timerCallback();
    // After the save the countdown rests at 0 until the next edit or row change.
    if (saveCountdown > 0 && --saveCountdown == 0)
        saveIfNeedTosave();
}

void PresetsBrowser::setSearchText(const juce::String& text)
{
    // The box's own change already matches. Only text from another caller is copied in, without
    // notification, so this is not entered twice.
    if (searchBox.getText() != text)
        searchBox.setText(text, juce::dontSendNotification);
    // The search text travels in order, so storeOrder keeps it for the next browser.
    order.search = text;
    arrangeList();
}

void PresetsBrowser::setSort(presets::SortColumn column, bool ascending)
{
    // The header reports the change back through sortOrderChanged.
    table.getHeader().setSortColumnId(column == presets::SortColumn::name ? nameColumn : folderColumn, ascending);
    // The direct call applies the order now. A later report from the header finds order already
    // matching and returns.
    sortOrderChanged(column == presets::SortColumn::name ? nameColumn : folderColumn, ascending);
}

void PresetsBrowser::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // Any column id other than nameColumn is taken as the folder column.
    const auto column = newSortColumnId == nameColumn ? presets::SortColumn::name : presets::SortColumn::folder;
    // An unchanged order skips the rebuild, so repeated header reports cost nothing.
    if (column == order.column && isForwards == order.ascending)
        return;
    order.column = column;
    order.ascending = isForwards;
    arrangeList();
}

void PresetsBrowser::arrangeList()
{
    // The pending edit is saved first, so all and listed carry the new comments before the search
    // filters on them.
    saveIfNeedTosave();
    // Rows are renumbered by the rebuild, so the selection is kept as a path.
    const auto keep = selectedPath;
    rearranging = true;
    listed = presets::arrange(all, order);
    table.updateContent();
    // Deselecting under the flag keeps selectedRowsChanged from saving or clearing. selectPath
    // then restores the row by its path.
    table.deselectAllRows();
    rearranging = false;
    selectPath(keep);
    // Each change of search or sort is stored at once, not only when the browser closes.
    presetactions::storeOrder(context.processor, order);
    table.repaint();
    // The count line compares listed with all, so it changes with every search.
    repaint(countArea);
}

void PresetsBrowser::selectPath(const juce::String& path)
{
    // A path the new list does not hold clears the selection through selectedRowsChanged, which
    // also empties the comments box.
    const int row = presets::indexOfPath(listed, path);
    if (row < 0)
    {
        selectedRowsChanged(-1);
        return;
    }
    // Still listed: the same preset stays selected, its pending edit with it.
    rearranging = true;
    table.selectRow(row);
    rearranging = false;
    selectedRow = row;
    selectedPath = path;
}

void PresetsBrowser::step(int direction)
{
    // A negative result means there is no row to step to, and nothing changes.
    const int row = presets::stepFrom(listed, selectedPath, direction);
    if (row < 0)
        return;
    // selectRow reaches selectedRowsChanged, which saves any edit and shows the new comments
    // before the preset loads.
    table.selectRow(row);
    table.scrollToEnsureRowIsOnscreen(row);
    loadPresetFromRow(row);
}

void PresetsBrowser::close()
{
    // With no close callback, closing does nothing.
    if (onClose)
        onClose();
}

void PresetsBrowser::mouseDown(const juce::MouseEvent&)
{
    // The table and the text boxes take their own presses: this one landed beside them.
    close();
}

bool PresetsBrowser::keyPressed(const juce::KeyPress& key)
{
    // Only Escape is consumed; other keys return false and go on to other components.
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void PresetsBrowser::paint(juce::Graphics& g)
{
    // The veil covers the whole editor first, then the box is drawn over it.
    g.fillAll(juce::Colour(veilColour));
    const auto box = boxArea().toFloat();
    drawPrettyBox(g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 3.0f, {}, false);

    const auto& colours = getColors();
    g.setColour(colours.get(ColorSet::text));
    g.setFont(getFont(0).withHeight(13.0f));
    // With 40 of 120 presets matching the search it reads "40 of 120 presets". With nothing
    // filtered out it reads "120 presets".
    const auto count = static_cast<int>(listed.size());
    const auto total = static_cast<int>(all.size());
    g.drawText(count == total ? juce::String(total) + " presets" : juce::String(count) + " of " + juce::String(total) + " presets", countArea,
               juce::Justification::centredLeft, true);
    g.setColour(colours.get(ColorSet::text).withAlpha(0.7f));
    g.drawFittedText("Double-click or Return loads a preset. Your own presets (folder \"user\") keep the comments you type. Escape closes.",
                     helpArea, juce::Justification::bottomLeft, 5);
}

void PresetsBrowser::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    // Even and odd rows get two different faint tints, so neighbouring rows stay apart.
    g.fillAll(row % 2 == 0 ? juce::Colour(0x0C000000) : juce::Colour(0x0CFFFFFF));
}

void PresetsBrowser::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected)
{
    // A row the table still asks about after listed shrank is skipped.
    if (!isRow(row))
        return;
    const auto& colours = getColors();
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    if (selected)
        g.fillAll(colours.get(ColorSet::accent).withAlpha(static_cast<juce::uint8>(0x80)));
    // Borders are accent-coloured on the selected row and faint text colour elsewhere.
    g.setColour(selected ? colours.get(ColorSet::accent) : colours.get(ColorSet::text).withAlpha(static_cast<juce::uint8>(0x18)));
    g.drawLine(0.0f, 0.0f, w, 0.0f);
    g.drawLine(0.0f, h, w, h);
    // Every cell draws its right edge, and only the name column adds a left edge, so the line
    // between the two columns is drawn once.
    if (column == nameColumn)
        g.drawLine(0.0f, 0.0f, 0.0f, h);
    g.drawLine(w, 0.0f, w, h);

    const auto& preset = listed[static_cast<size_t>(row)];
    g.setColour(colours.get(ColorSet::text));
    g.setFont(getFont(0).withHeight(15.0f));
    // Text is inset 2 pixels on each side and fitted to one line.
    g.drawFittedText(column == nameColumn ? preset.name : preset.getFolder(), 2, 0, width - 4, height, juce::Justification::centred, 1);
}
