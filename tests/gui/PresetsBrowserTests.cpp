/*
 * Exercises the preset browser through PresetBrowserFixture: each test opens it over a library
 * folder, drives its table, search box, comments editor and keys, then checks the listed rows, the
 * selection, the files on disk and what the processor loaded. openBrowser builds a browser and
 * browser() reads it back, null once it is gone, and some removals wait for the next tick(). The
 * processor's settings (lastSelectedPreset) and editor state ("currentPreset") outlive a browser,
 * so tests set or clear them before opening whenever the start selection matters.
 */
#include "PresetBrowserFixture.h"

#include "gui/GlobalPanels.h"

#include <set>

namespace
{
using Browser = PresetBrowserFixture;
} // namespace

TEST_F(Browser, TheFirstOpeningCreatesTheFolderUnpacksTheFactorySetAndSelectsTheFirstRow)
{
    // The fixture starts without a library folder, so this opening is the one that must create it
    // and unpack the factory set.
    ASSERT_FALSE(library().exists());
    auto& b = openBrowser();
    EXPECT_TRUE(library().isDirectory());
    std::map<juce::String, int> perFolder;
    // Each row is counted under the name getFolder() reports, while its file must lie somewhere
    // below library/factory.
    for (const auto& preset : b.getListed())
    {
        ++perFolder[preset.getFolder()];
        EXPECT_TRUE(juce::File(preset.path).isAChildOf(library().getChildFile("factory"))) << preset.path;
    }
    // Two folder names, 30 rows named "factory" and 70 in all: the other 40 report another name
    // although their files also sit below the factory folder.
    ASSERT_EQ(perFolder.size(), 2u);
    EXPECT_EQ(perFolder["factory"], 30);
    EXPECT_EQ(b.getListed().size(), 70u);
    // A fresh user has no last preset: the first row.
    EXPECT_EQ(b.getSelectedRow(), 0);
    EXPECT_EQ(b.getTable().getSelectedRow(), 0);
    EXPECT_EQ(b.getSelectedPath(), b.getListed()[0].path);
    EXPECT_EQ(b.getCommentsEditor().getText(), b.getListed()[0].comments);
    // Opening also turns the main view's presets toggle on.
    EXPECT_TRUE(mainGui().getShowPresetBrowserToggle());
}

TEST_F(Browser, ADeletedFactoryPresetStaysDeletedInTheSameProcess)
{
    auto& first = openBrowser();
    const juce::File deleted(first.getListed()[5].path);
    const auto total = first.getListed().size();
    // The browser is closed before the file goes, so the next openBrowser builds a new one that
    // scans the folder again.
    closeBrowser();
    ASSERT_EQ(browser(), nullptr);
    ASSERT_TRUE(deleted.deleteFile());

    auto& again = openBrowser();
    // One row fewer: the factory set is not unpacked a second time within the process.
    EXPECT_EQ(again.getListed().size(), total - 1);
    EXPECT_FALSE(deleted.exists()) << "restored only when the plug-in is loaded into a new process";
}

TEST_F(Browser, TheStartSelectionFollowsLastSelectedPreset)
{
    openBrowser();
    const auto target = browser()->getListed()[7].path;
    closeBrowser();

    struct Case
    {
        const char* what;
        juce::String lastSelected;
        int expectedRow;
    };
    // A missing file selects nothing, which the browser reports as row -1.
    const Case cases[] = {
        { "a listed preset", target, 7 },
        { "a file that no longer exists", library().getFullPathName() + "/factory/Gone.ondrelpreset", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Destroying the editor also destroys the browser, so each case gets a fresh one that
        // chooses its start row anew.
        editor.reset();
        // With "currentPreset" removed, only lastSelectedPreset is left to choose the start row.
        processor.getEditorState().removeValue("currentPreset");
        processor.getSettings().setValue(settings::lastSelectedPreset, c.lastSelected);
        auto& b = openBrowser();
        EXPECT_EQ(b.getSelectedRow(), c.expectedRow);
        // Row -1 must leave the table with no selection; any other row exactly one.
        EXPECT_EQ(b.getTable().getNumSelectedRows(), c.expectedRow >= 0 ? 1 : 0);
    }

    // Closing with a row selected remembers it for every instance.
    browser()->getTable().selectRow(3);
    // The path is read while the browser still exists; closing is what writes it to the setting.
    const auto selected = browser()->getListed()[3].path;
    closeBrowser();
    EXPECT_EQ(processor.getSettings().getValue(settings::lastSelectedPreset), selected);
}

TEST_F(Browser, AFileWithTheExtensionTwiceIsListedByItsName)
{
    // Both suffixes are stripped regardless of case, so the row is found under the bare name "a".
    writeUserPreset("a.ONDRELPRESET.ondrelpreset", "twice");
    openBrowser();
    const int row = rowOf("user", "a");
    ASSERT_GE(row, 0);
    EXPECT_EQ(browser()->getListed()[static_cast<size_t>(row)].comments, "twice");
}

TEST_F(Browser, ACommentTypedAndClosedWithinASecondIsSaved)
{
    const auto file = writeUserPreset("Mine.ondrelpreset", "");
    auto& b = openBrowser();
    b.getTable().selectRow(rowOf("user", "Mine"));
    auto& comments = b.getCommentsEditor();
    EXPECT_FALSE(comments.isReadOnly());
    type(comments, "warm");
    // A keystroke starts the countdown at saveCountdownStart instead of writing at once.
    EXPECT_EQ(b.getSaveCountdown(), PresetsBrowser::saveCountdownStart);
    EXPECT_EQ(presets::readComments(file), "") << "nothing is written while the countdown runs";
    closeBrowser();
    // Closing writes the pending comment although the countdown never reached zero.
    EXPECT_EQ(presets::readComments(file), "warm");
}

TEST_F(Browser, ACommentIsSavedWhenTheCountdownEnds)
{
    const auto file = writeUserPreset("Mine.ondrelpreset", "old");
    auto& b = openBrowser();
    b.getTable().selectRow(rowOf("user", "Mine"));
    // With the caret at the end the typed text is appended to "old".
    b.getCommentsEditor().moveCaretToEnd();
    type(b.getCommentsEditor(), " and new");
    // The first saveCountdownStart - 1 ticks only count down; for a start of 3, ticks 1 and 2
    // leave the file alone and the third writes it.
    for (int tick = 1; tick < PresetsBrowser::saveCountdownStart; ++tick)
    {
        b.timerCallback();
        EXPECT_EQ(presets::readComments(file), "old") << tick;
    }
    b.timerCallback();
    EXPECT_EQ(presets::readComments(file), "old and new");
    // Zero marks a countdown that ran out and wrote, as against -1 for one that never started.
    EXPECT_EQ(b.getSaveCountdown(), 0);
    // The search sees the comments as they are now.
    b.setSearchText("and new");
    ASSERT_EQ(b.getListed().size(), 1u);
    EXPECT_EQ(b.getListed()[0].name, "Mine");

    // A change of row saves a pending edit of the row it leaves.
    type(b.getCommentsEditor(), "!");
    b.setSearchText("");
    // The row change, not a tick, is what writes the pending "!".
    b.getTable().selectRow(0);
    EXPECT_EQ(presets::readComments(file), "old and new!");
}

TEST_F(Browser, FactoryCommentsAreReadOnlyOnTheDarkerBackground)
{
    writeUserPreset("Mine.ondrelpreset", "mine");
    auto& b = openBrowser();
    auto& comments = b.getCommentsEditor();
    // The first row's name is looked up in the factory folder; the assert stops the test if that
    // row is not a factory one.
    const int factoryRow = rowOf("factory", b.getListed()[0].name);
    ASSERT_GE(factoryRow, 0);
    b.getTable().selectRow(factoryRow);
    const juce::File factoryFile(b.getSelectedPath());
    // The whole text is kept to prove below that the file does not change.
    const auto before = factoryFile.loadFileAsString();
    EXPECT_TRUE(comments.isReadOnly());
    EXPECT_EQ(comments.findColour(juce::TextEditor::backgroundColourId), juce::Colour(0xFFB4B4B4));
    type(comments, "x");
    // Typing into read-only comments starts no countdown.
    EXPECT_EQ(b.getSaveCountdown(), -1);
    closeBrowser();
    EXPECT_EQ(factoryFile.loadFileAsString(), before);

    auto& again = openBrowser();
    again.getTable().selectRow(rowOf("user", "Mine"));
    EXPECT_FALSE(again.getCommentsEditor().isReadOnly());
    EXPECT_EQ(again.getCommentsEditor().findColour(juce::TextEditor::backgroundColourId), juce::Colour(0xFFE6E6E6));
    EXPECT_EQ(again.getCommentsEditor().getText(), "mine");
}

TEST_F(Browser, DoubleClickAndReturnLoadThePresetAndShowItsName)
{
    auto& b = openBrowser();
    const auto& preset = b.getListed()[4];
    b.cellDoubleClicked(4, PresetsBrowser::nameColumn, Mouse::at(b.getTable(), { 10.0f, 10.0f }));
    EXPECT_EQ(processor.getComments(), preset.comments);
    // A load puts the preset's comments into the processor and its name into the parameter
    // display.
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), preset.name.toStdString());

    b.getTable().selectRow(9);
    // Return on the table loads the selected row, here row 9.
    b.getTable().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(processor.getComments(), b.getListed()[9].comments);
    EXPECT_NE(browser(), nullptr) << "the browser stays open after loading";
}

TEST_F(Browser, AnUnreadableOrBrokenPresetLoadsNothing)
{
    const auto broken = writeUserPreset("Broken.ondrelpreset", "x");
    // The file keeps its name but no longer holds a patch document.
    broken.replaceWithText("no patch document at all");
    auto& b = openBrowser();
    const auto commentsBefore = processor.getComments();
    b.loadPresetFromRow(rowOf("user", "Broken"));
    // The processor keeps its comments; only the display reports the failure.
    EXPECT_EQ(processor.getComments(), commentsBefore);
    EXPECT_TRUE(juce::String(processor.getEventAggregator()->getParameterDisplayText()).startsWith("Broken does not load"));
}

TEST_F(Browser, EscapeOrAPressBesideTheListClosesIt)
{
    auto& b = openBrowser();
    // Escape is consumed, but the browser is only removed at the next tick.
    EXPECT_TRUE(b.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_NE(browser(), nullptr) << "removed at the next tick";
    tick();
    EXPECT_EQ(browser(), nullptr);
    // Closing this way clears the presets toggle too, so one press of the button opens it again.
    EXPECT_FALSE(mainGui().getShowPresetBrowserToggle());

    auto& again = openBrowser();
    // A press at (20, 20) of the browser itself, outside the table.
    again.mouseDown(Mouse::at(again, { 20.0f, 20.0f }));
    tick();
    EXPECT_EQ(browser(), nullptr);
    // The presets button opens it again at once: its toggle followed the close.
    openBrowser();
    EXPECT_NE(browser(), nullptr);
}

TEST_F(Browser, TheSearchNarrowsTheListAsOneTypesAndKeepsTheSelection)
{
    writeUserPreset("Zither Pluck.ondrelpreset", "A plucked zither.");
    // This preset matches only through its comment.
    writeUserPreset("Other.ondrelpreset", "Mentions the zither in its comment.");
    auto& b = openBrowser();
    const auto total = b.getListed().size();
    b.getTable().selectRow(rowOf("user", "Zither Pluck"));

    type(b.getSearchBox(), "zith");
    std::set<juce::String> names;
    for (const auto& preset : b.getListed())
        names.insert(preset.name);
    // "zith" matches regardless of case, in one preset's name and in the other's comments.
    EXPECT_EQ(names, (std::set<juce::String> { "Zither Pluck", "Other" }));
    EXPECT_EQ(b.getNumRows(), 2);
    // The selection is kept by path, and the table's row follows it to its new index.
    EXPECT_EQ(b.getSelectedPath(), library().getChildFile("user/Zither Pluck.ondrelpreset").getFullPathName());
    EXPECT_EQ(b.getTable().getSelectedRow(), b.getSelectedRow());

    // "zithx" matches nothing: no rows, no selected row and an emptied comments editor.
    type(b.getSearchBox(), "x");
    EXPECT_EQ(b.getNumRows(), 0);
    EXPECT_EQ(b.getSelectedRow(), -1);
    EXPECT_EQ(b.getCommentsEditor().getText(), "");

    b.getSearchBox().clear();
    b.setSearchText("");
    EXPECT_EQ(b.getListed().size(), total);
    // The browser opens again as it was left.
    b.setSearchText("pluck");
    closeBrowser();
    // The search text survives close and open and is put back into the box.
    EXPECT_EQ(openBrowser().getSearchBox().getText(), "pluck");
}

TEST_F(Browser, ClickingAColumnHeaderSortsByItAndAgainReversesIt)
{
    auto& b = openBrowser();
    // The header finds the column under the mouse by asking the window what lies there: the
    // editor needs a window.
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto& header = b.getTable().getHeader();
    // A new browser starts sorted by the folder column.
    EXPECT_EQ(header.getSortColumnId(), PresetsBrowser::folderColumn);
    // Sorts a copy with presets::sortPresets and compares paths row by row with the browser's
    // list.
    const auto isSorted = [&](presets::SortColumn column, bool ascending) {
        auto copy = b.getListed();
        presets::sortPresets(copy, column, ascending);
        for (size_t i = 0; i < copy.size(); ++i)
            if (copy[i].path != b.getListed()[i].path)
                return false;
        return true;
    };
    EXPECT_TRUE(isSorted(presets::SortColumn::folder, true));

    // The centre of the name column's header cell, in header coordinates.
    const auto nameHeader = header.getColumnPosition(header.getIndexOfColumnId(PresetsBrowser::nameColumn, true)).getCentre().toFloat();
    const auto click = [&] {
        header.mouseDown(Mouse::at(header, nameHeader));
        header.mouseUp(Mouse::at(header, nameHeader, {}));
        // Pending messages are run so the header's sort change reaches the browser before it is
        // checked.
        deliverMessages();
    };
    click();
    EXPECT_EQ(header.getSortColumnId(), PresetsBrowser::nameColumn);
    EXPECT_EQ(b.getOrder().column, presets::SortColumn::name);
    EXPECT_TRUE(b.getOrder().ascending);
    EXPECT_TRUE(isSorted(presets::SortColumn::name, true));
    click();
    EXPECT_FALSE(b.getOrder().ascending);
    EXPECT_TRUE(isSorted(presets::SortColumn::name, false));
    // The two orders differ for this list, so the descending check is not trivially true.
    EXPECT_FALSE(isSorted(presets::SortColumn::name, true));
}

TEST_F(Browser, PreviousAndNextStepThroughTheListedOrder)
{
    openEditor();
    auto& misc = mainGui().getMisc();
    const auto press = [&](MirlTextButton& button) {
        button.mouseDown(Mouse::at(button, { 5.0f, 5.0f }));
        button.mouseUp(Mouse::at(button, { 5.0f, 5.0f }, {}));
    };
    // In the browser's order, narrowed to the bells, without opening it.
    auto& b = openBrowser();
    // The sort and search set here stay in force for the buttons after the browser closes.
    b.setSort(presets::SortColumn::name, true);
    b.setSearchText("bell");
    const auto bells = b.getListed();
    ASSERT_GE(bells.size(), 2u);
    closeBrowser();
    // With no current or last preset, the first Next starts at the first listed bell.
    processor.getEditorState().removeValue("currentPreset");
    processor.getSettings().setValue(settings::lastSelectedPreset, "");

    press(misc.getNextPresetButton());
    EXPECT_EQ(processor.getComments(), bells[0].comments);
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), bells[0].name.toStdString());
    press(misc.getNextPresetButton());
    EXPECT_EQ(processor.getComments(), bells[1].comments);
    // From bells[1], two steps back pass bells[0] and wrap to the last bell.
    press(misc.getPreviousPresetButton());
    press(misc.getPreviousPresetButton());
    EXPECT_EQ(processor.getComments(), bells.back().comments) << "wraps round to the last";

    // With the browser open the selection moves along.
    auto& open = openBrowser();
    // A browser opened now selects the preset just loaded.
    EXPECT_EQ(open.getSelectedPath(), bells.back().path);
    press(misc.getNextPresetButton());
    EXPECT_EQ(open.getSelectedPath(), bells[0].path);
    EXPECT_EQ(processor.getComments(), bells[0].comments);
}

TEST_F(Browser, SavingAsksForAFileAndDoesNotChangeTheOpenList)
{
    std::function<void(const juce::File&)> answer;
    juce::File startFolder;
    int dialogs = 0;
    openEditor();
    // The chooser is replaced by a lambda that counts dialogs, keeps the start folder and holds
    // the answer so the test can reply later.
    mainGui().getPresetSaveDialog().setChooser([&](const juce::File& start, std::function<void(const juce::File&)> chosen) {
        ++dialogs;
        startFolder = start;
        answer = std::move(chosen);
    });
    auto& b = openBrowser();
    const auto listed = b.getListed().size();
    processor.setComments("saved by the test");

    mainGui().getMisc().savePreset();
    // The dialog only appears after a tick.
    tick();
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(startFolder, library().getChildFile("user"));
    EXPECT_TRUE(startFolder.isDirectory());
    // While the dialog is open another request is ignored and the browser stays as it is.
    mainGui().getMisc().savePreset();
    mainGui().getMisc().showPresetsBrowser();
    tick();
    EXPECT_EQ(dialogs, 1);
    EXPECT_NE(browser(), nullptr);
    EXPECT_TRUE(processor.isDialogOpen());

    // The answer has no extension; the save appends ".ondrelpreset".
    answer(startFolder.getChildFile("Fresh"));
    EXPECT_FALSE(processor.isDialogOpen());
    const auto saved = startFolder.getChildFile("Fresh.ondrelpreset");
    ASSERT_TRUE(saved.existsAsFile()) << "the extension is added";
    EXPECT_EQ(presets::readComments(saved), "saved by the test");
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    juce::MemoryBlock bytes;
    saved.loadFileAsData(bytes);
    // The file holds exactly the bytes of the processor's state information.
    EXPECT_EQ(bytes, state);
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "saved Fresh");
    EXPECT_EQ(browser()->getListed().size(), listed) << "the open list is not refreshed";

    closeBrowser();
    EXPECT_EQ(openBrowser().getListed().size(), listed + 1);

    // Cancelling writes nothing and frees the dialog.
    mainGui().getMisc().savePreset();
    tick();
    // An empty File is the cancelled answer.
    answer(juce::File());
    EXPECT_FALSE(processor.isDialogOpen());
    // The user folder still holds only Fresh, so the cancelled save wrote nothing.
    EXPECT_EQ(startFolder.findChildFiles(juce::File::findFiles, false).size(), 1);
}
