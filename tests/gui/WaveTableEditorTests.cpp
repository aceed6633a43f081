/*
 * Tests the wavetable parts of the editor: each oscillator's menu of factory expression tables and
 * user-folder WAV files, the expression editor overlay, the folders overlay that stores search
 * paths, and the wave display. ScratchFolder builds temporary folders of square-wave WAVs.
 * describe and idOf flatten a menu into a string and find item ids. The WaveTables fixture
 * switches an oscillator to its wavetable panel, opens overlays, types keys and measures played
 * peaks. A choice or a keystroke changes the stored name at once, but the loader thread fills the
 * table later, so tests call waitForWaveTables before checking what plays.
 */
#include "EditorFixture.h"

#include "gui/OscillatorPanels.h"
#include "gui/WaveTableMenu.h"
#include "gui/WaveTableOverlays.h"
#include "persistence/PropertyProxy.h"
#include "persistence/SettingsKeys.h"
#include "script/FactoryExpressions.h"
#include "wavetables/WaveTableNames.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A folder of its own, removed with the object.
struct ScratchFolder
{
    // Declared before folder so it is constructed first; folder's initializer reads its path.
    juce::TemporaryFile temporary { "wavetables" };
    juce::File folder;

    ScratchFolder() : folder(temporary.getFile())
    {
        // The path from TemporaryFile does not exist yet, so a directory is made there for tables
        // to go into.
        folder.createDirectory();
    }
    // Recursive, so nested subfolders made by writeTable go too.
    ~ScratchFolder() { folder.deleteRecursively(); }

    // A mono WAV of frames cycles of 2048 samples, each a square wave of that height.
    juce::File writeTable(const juce::String& relativePath, int frames, float height) const
    {
        // relativePath may name subfolders, as in "pads/loud.wav", so the whole parent chain is
        // created first.
        const auto file = folder.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        // frames 2 gives 4096 samples; in each 2048-sample cycle the first 1024 are +height and
        // the rest -height, so height 0 gives a silent table.
        juce::AudioBuffer<float> samples(1, frames * 2048);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample(0, i, i % 2048 < 1024 ? height : -height);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
        return file;
    }
};

// The texts of a menu's items, a submenu as "name[...]" and a separator as "-".
juce::String describe(const juce::PopupMenu& menu)
{
    juce::StringArray items;
    // Recurses into submenus and marks ticked items with "*", so a ticked entry inside a submenu
    // reads like "sub[b*]".
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            items.add("-");
        else if (item.subMenu != nullptr)
            items.add(item.text + "[" + describe(*item.subMenu) + "]");
        else
            items.add(item.text + (item.isTicked ? "*" : ""));
    }
    return items.joinIntoString("|");
}

// The id of the item with that text anywhere in the menu, or 0.
int idOf(const juce::PopupMenu& menu, const juce::String& text)
{
    // The true flag walks submenus too; items that open submenus are skipped so a folder sharing a
    // file's text is not matched, and the first match in walk order wins.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu == nullptr)
            return it.getItem().itemID;
    return 0;
}

class WaveTables : public EditorFixture
{
protected:
    WaveTableOscillatorGuiGroup& wavetablePanel(int oscillator)
    {
        // The value must select the wavetable type, or the cast below yields null; tick lets the
        // GUI rebuild the panel first.
        processor.setParameter(params::osc_type(oscillator), 0.02f);
        tick();
        auto* panel = dynamic_cast<WaveTableOscillatorGuiGroup*>(mainGui().getOscillatorPanel(oscillator));
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    WaveTableEditor& openExpressionEditor(int oscillator)
    {
        // The overlay exists only after a tick, so it is read from mainGui afterwards.
        mainGui().showWaveTableEditor(oscillator);
        tick();
        auto* overlay = dynamic_cast<WaveTableEditor*>(mainGui().getOverlay());
        EXPECT_NE(overlay, nullptr);
        return *overlay;
    }

    EditWaveTablePathsGui& openFoldersOverlay()
    {
        mainGui().showEditWaveTablePaths();
        tick();
        auto* overlay = dynamic_cast<EditWaveTablePathsGui*>(mainGui().getOverlay());
        EXPECT_NE(overlay, nullptr);
        return *overlay;
    }

    // Keys typed into a text editor, each delivered as the message loop would.
    static void type(juce::TextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
        {
            // The key code and text character are both the typed character; the short dispatch
            // loop runs queued messages so each prefix is handled before the next key.
            editor.keyPressed(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
    }

    // The peak of a held note's last blocks, after the wavetables are ready.
    float playedPeak()
    {
        processor.waitForWaveTables();
        juce::AudioBuffer<float> buffer(2, blockSize);
        float peak = 0.0f;
        // Note 57 starts in block 0; only blocks 20 to 39 count, so the start of the note is left
        // out of the peak.
        for (int b = 0; b < 40; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.8f), 0);
            processor.processBlock(buffer, midi);
            if (b >= 20)
                peak = juce::jmax(peak, buffer.getMagnitude(0, 0, blockSize));
        }
        // The note ends before the next one is measured.
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        processor.processBlock(buffer, off);
        // At most 1000 blocks, ending once the left channel of a block is silent.
        for (int b = 0; b < 1000 && buffer.getMagnitude(0, 0, blockSize) > 0.0f; ++b)
        {
            juce::MidiBuffer none;
            processor.processBlock(buffer, none);
        }
        return peak;
    }
};
} // namespace

TEST_F(WaveTables, WithoutFoldersTheMenuHoldsTheExpressionEntryAndTheFactoryTables)
{
    openEditor();
    auto& panel = wavetablePanel(0);
    juce::StringArray factory;
    // The fresh oscillator plays "init", so only that factory item is expected ticked.
    for (const auto& expression : MirlScript::factoryExpressions)
        factory.add(juce::String(expression.menuText) + (juce::String(expression.menuText) == "init" ? "*" : ""));
    EXPECT_EQ(describe(panel.buildWaveTableMenu()), "enter expression|-|factory expression tables[" + factory.joinIntoString("|") + "]");

    // Every menu has fresh ids, resolved against its own tree.
    const auto first = panel.buildWaveTableMenu();
    const auto second = panel.buildWaveTableMenu();
    EXPECT_NE(idOf(first, "jagged"), idOf(second, "jagged"));
    const auto before = processor.getStoredWaveTableName(0);
    // An id from an older menu is not resolved, so the stored name stays as it was.
    panel.waveTableMenuChooseCallback(idOf(first, "jagged"));
    EXPECT_EQ(processor.getStoredWaveTableName(0), before);
    panel.waveTableMenuChooseCallback(idOf(second, "jagged"));
    // A factory choice stores the name built from that expression's text, not the menu text.
    EXPECT_EQ(processor.getStoredWaveTableName(0), expressionWaveTableName(*MirlScript::factoryExpression("jagged")));
    processor.waitForWaveTables();
    // refresh makes the display read the newly loaded table, so the title is checked after it.
    panel.getWaveDisplay().refresh();
    EXPECT_EQ(panel.getWaveDisplay().getTableTitle(), "jagged");

    // The fixed id opens the expression overlay on the chosen oscillator once a tick has run.
    panel.waveTableMenuChooseCallback(wavetable_menu::enterExpressionId);
    tick();
    auto* overlay = dynamic_cast<WaveTableEditor*>(mainGui().getOverlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getOscillator(), 0);
    EXPECT_EQ(overlay->getBounds(), juce::Rectangle<int>(150, 160, 640, 200));
}

TEST_F(WaveTables, AFileInAUserFolderAppearsInTheMenuAndPlaysWhenPicked)
{
    ScratchFolder scratch;
    // Only the two WAV files should list: the text file and the empty folder do not, and the
    // upper-case extension still counts.
    const auto loud = scratch.writeTable("pads/loud.wav", 2, 0.5f);
    scratch.writeTable("Quiet.WAV", 1, 0.0f);
    scratch.folder.getChildFile("notes.txt").replaceWithText("not a table");
    scratch.folder.getChildFile("empty").createDirectory();
    processor.setWaveTablePaths({ scratch.folder.getFullPathName() });
    openEditor();
    auto& panel = wavetablePanel(0);

    const auto menu = panel.buildWaveTableMenu();
    const auto folderName = scratch.folder.getFileName();
    // Folder entries show file names without extensions, with the subfolder pads before Quiet.
    EXPECT_TRUE(describe(menu).startsWith("enter expression|-|" + folderName + "[pads[loud]|Quiet]|factory expression tables["))
        << describe(menu);

    panel.waveTableMenuChooseCallback(idOf(menu, "loud"));
    // The name is the oscillator's at once; the loader thread reads the file.
    EXPECT_EQ(processor.getStoredWaveTableName(0), loud.getFullPathName());
    processor.waitForWaveTables();
    panel.getWaveDisplay().refresh();
    EXPECT_EQ(processor.getWaveTables().getPlayingName(0), loud.getFullPathName());
    EXPECT_EQ(panel.getWaveDisplay().getTableTitle(), "loud");
    EXPECT_TRUE(describe(panel.buildWaveTableMenu()).contains("[pads[loud*]|Quiet]"));
    // Sample 100 lies in the first half of a cycle, where the file holds +0.5.
    EXPECT_FLOAT_EQ(processor.getWaveTableSlot(0)->current().table->level(1, 0)[100], 0.5f);
    EXPECT_GT(playedPeak(), 0.05f);

    panel.waveTableMenuChooseCallback(idOf(panel.buildWaveTableMenu(), "Quiet"));
    processor.waitForWaveTables();
    // Quiet was written with one frame at height 0, so what plays next is near silence.
    EXPECT_EQ(processor.getWaveTableSlot(0)->current().table->getFrames(), 1);
    EXPECT_LT(playedPeak(), 1e-4f);
}

TEST_F(WaveTables, TypingAnExpressionLetterByLetterSwitchesTheTableAtEachValidPrefix)
{
    openEditor();
    auto& overlay = openExpressionEditor(1);
    // The overlay is opened on oscillator 1, not 0, so its steps do not touch the first
    // oscillator.
    auto* text = overlay.getTextEditor();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getName(), "texteditor");
    EXPECT_EQ(text->getBounds(), juce::Rectangle<int>(20, 40, 600, 100));
    // It opens on the expression the oscillator plays, and opening alone changes nothing.
    EXPECT_EQ(text->getText(), juce::String(*MirlScript::factoryExpression("init")));
    EXPECT_EQ(overlay.getStatus().getText(), "OK");
    EXPECT_EQ(overlay.getStatus().findColour(juce::Label::textColourId), juce::Colour(0xFF30A030));

    // Clearing the text makes it invalid; the status shows an error while oscillator 1 keeps
    // playing init.
    text->selectAll();
    text->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(overlay.getStatus().getText(), "error in expression");
    EXPECT_EQ(processor.getWaveTables().getPlayingName(1), expressionWaveTableName(*MirlScript::factoryExpression("init")));

    struct Step
    {
        const char* key;
        const char* status;
        const char* playing;
    };
    // The playing column is the text up to the last valid prefix: "w*" fails, so "w" plays until
    // "w*2" is valid.
    const Step steps[] = {
        { "w", "OK", "w" },        { "*", "error in expression", "w" }, { "2", "OK", "w*2" },
        { "+", "error in expression", "w*2" }, { "z", "OK", "w*2+z" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.key);
        type(*text, step.key);
        EXPECT_EQ(overlay.getStatus().getText(), step.status);
        // The typing asks for the table and goes on; the table follows from the loader thread.
        EXPECT_EQ(processor.getStoredWaveTableName(1), expressionWaveTableName(step.playing));
        processor.waitForWaveTables();
        EXPECT_EQ(processor.getWaveTables().getPlayingName(1), expressionWaveTableName(step.playing));
    }
    EXPECT_EQ(overlay.getStatus().findColour(juce::Label::textColourId), juce::Colour(0xFF30A030));
    // "w*2+z/" is invalid, so the status colour turns from the OK colour to the error one.
    type(*text, "/");
    EXPECT_EQ(overlay.getStatus().findColour(juce::Label::textColourId), juce::Colour(0xFFA03030));
}

TEST_F(WaveTables, AnExpressionTypedInTheOverlayPlaysAndSurvivesAPatchSaveAndLoad)
{
    openEditor();
    wavetablePanel(0);
    auto& overlay = openExpressionEditor(0);
    auto* text = overlay.getTextEditor();
    text->selectAll();
    // Typing over the selection replaces the whole text; "0" gives a silent table.
    type(*text, "0");
    EXPECT_LT(playedPeak(), 1e-4f);
    text->selectAll();
    type(*text, "square(w)");
    EXPECT_EQ(overlay.getStatus().getText(), "OK");
    EXPECT_GT(playedPeak(), 0.05f);

    juce::MemoryBlock patch;
    // The patch carries the expression as its table name, so a fresh processor loads the same
    // table.
    processor.getStateInformation(patch);
    OndrelAudioProcessor restored;
    restored.setStateInformation(patch.getData(), static_cast<int>(patch.getSize()));
    restored.waitForWaveTables();
    EXPECT_EQ(restored.getStoredWaveTableName(0), "expression_square(w)");
    EXPECT_EQ(restored.getWaveTables().getPlayingName(0), "expression_square(w)");

    // Reopened, the overlay shows the text the oscillator plays.
    mainGui().requestOverlayClose();
    tick();
    EXPECT_EQ(openExpressionEditor(0).getTextEditor()->getText(), "square(w)");
}

TEST_F(WaveTables, TheFoldersOverlayStoresTheLinesThatNameExistingFolders)
{
    ScratchFolder a, b;
    const auto pathA = a.folder.getFullPathName(), pathB = b.folder.getFullPathName();
    struct Case
    {
        juce::String text;
        juce::StringArray stored;
    };
    // Lines split on newlines or commas; quotes are stripped, missing and relative paths dropped,
    // duplicates kept, and blank text stores nothing.
    const Case cases[] = {
        { pathA + "\n" + pathB + "\n", { pathA, pathB } },
        { pathA + "," + pathB, { pathA, pathB } },
        { "\"" + pathA + "\"\n/no/such/folder\nrelative/folder\n" + pathA, { pathA, pathA } },
        { "  \n", {} },
        { "", {} },
    };
    openEditor();
    auto& overlay = openFoldersOverlay();
    EXPECT_EQ(overlay.getBounds(), juce::Rectangle<int>(20, 20, 875, 505));
    auto* text = overlay.getTextEditor();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Passing false sends no change message, so readTextEditor is called to store the text.
        text->setText(c.text, false);
        overlay.readTextEditor();
        EXPECT_EQ(processor.getCustomWaveTablePaths(), c.stored);
        // Each path ends with "#####"; two paths give "A#####B#####" and none gives an empty
        // string.
        EXPECT_EQ(PropertyProxy().getValue(settings::waveTablePaths), c.stored.joinIntoString("#####") + (c.stored.isEmpty() ? "" : "#####"));
    }

    // A folder picked twice is listed twice, each on a line of its own.
    overlay.addChosenFolder(a.folder);
    // The last case left the text empty, so the first appended line follows a newline, giving the
    // leading "\n".
    overlay.addChosenFolder(a.folder);
    EXPECT_EQ(text->getText(), "\n" + pathA + "\n" + pathA + "\n");
    EXPECT_EQ(processor.getCustomWaveTablePaths(), juce::StringArray(pathA, pathA));

    // The overlay lists what is stored when it opens, and a new instance reads it at start.
    mainGui().requestOverlayClose();
    tick();
    // Reopened, the overlay lists the stored paths, each ending in a newline.
    EXPECT_EQ(openFoldersOverlay().getTextEditor()->getText(), pathA + "\n" + pathA + "\n");
    // A new processor reads the paths from the settings as it is built.
    OndrelAudioProcessor other;
    EXPECT_EQ(other.getCustomWaveTablePaths(), juce::StringArray(pathA, pathA));
    EXPECT_EQ(other.getWaveTables().getSearchFolders()[0], pathA);
}

TEST_F(WaveTables, TheDisplayShowsTheFrameAtThePositionAsTheVoiceModulatesIt)
{
    openEditor();
    auto& panel = wavetablePanel(0);
    // Frame f of "z" holds f / 255 everywhere.
    processor.setWaveTableExpression(0, "z");
    processor.waitForWaveTables();
    // An empty message means the expression built without error.
    ASSERT_EQ(processor.getWaveTableLoadMessage(0), "");
    auto& display = panel.getWaveDisplay();
    processor.setParameter(params::osc_wt_pos(0), 0.5f);
    // The change is committed here so refresh sees position 0.5.
    processor.getParameterHandler().commitPendingChanges();
    display.refresh();
    EXPECT_EQ(display.getFrames(), 256);
    // 256 frames put position 0.5 at 0.5 × 255 = 127.5, rounded to frame 128.
    EXPECT_EQ(display.getShownFrame(), 128);
    ASSERT_FALSE(display.getCycle().empty());
    EXPECT_NEAR(display.getCycle().front(), 128.0f / 255.0f, 1e-3f);

    // Envelope 2 raises the position while a note plays: the display follows the voice.
    processor.setParameter(params::osc_wt_pos(0), 0.0f);
    processor.getParameterHandler().commitPendingChanges();
    // Envelope source index 1 drives the position of oscillator 0 at full depth; the knob is at 0,
    // so any rise comes from the voice.
    processor.addModulation(modulation::oscillatorTarget(0, modulation::WaveTablePositionField), modulation::envelopeSource(1), 1.0f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    processor.processBlock(buffer, on);
    for (int b = 0; b < 60; ++b)
    {
        juce::MidiBuffer none;
        processor.processBlock(buffer, none);
    }
    const float played = processor.getPlayedWaveTablePosition(0);
    EXPECT_GT(played, 0.2f);
    // The repaint check picks up the voice's position without a refresh.
    display.safeRepaintIfNeedRepaint();
    EXPECT_FLOAT_EQ(display.getShownPosition(), played);
    EXPECT_EQ(display.getShownFrame(), juce::roundToInt(played * 255.0f));

    // When the note has ended the knob's position shows again.
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    processor.processBlock(buffer, off);
    // Up to 400 blocks, until the played position reads below zero.
    for (int b = 0; b < 400 && processor.getPlayedWaveTablePosition(0) >= 0.0f; ++b)
    {
        juce::MidiBuffer none;
        processor.processBlock(buffer, none);
    }
    // -1 means no voice plays, so the display uses the knob again: position 0 shows frame 0.
    EXPECT_EQ(processor.getPlayedWaveTablePosition(0), -1.0f);
    display.refresh();
    EXPECT_EQ(display.getShownFrame(), 0);
}

TEST(WaveTableMenuTree, ListsWavFilesNoDeeperThanItLooksAndNothingForFoldersThatAreNotThere)
{
    ScratchFolder scratch;
    // near.wav sits two folders down, deep.wav nine.
    scratch.writeTable("1/2/near.wav", 1, 0.1f);
    scratch.writeTable("1/2/3/4/5/6/7/8/9/deep.wav", 1, 0.1f);
    FolderWalkBudget budget;
    const auto tree = wavetable_menu::buildWaveTableTree(scratch.folder.getFullPathName(), "scratch", budget);
    // Only near is listed; deep.wav and the folders on its way to it do not appear.
    EXPECT_EQ(describe(wavetable_menu::buildMenuFromTree(*tree, {})), "1[2[near]]");
    // The budget starts from its default; nine folders opened and one file kept take 10 from it.
    EXPECT_EQ(budget.kept, FolderWalkBudget {}.kept - 10) << "nine folders looked into, one file listed";
    EXPECT_EQ(wavetable_menu::getEntryFromId(*tree, tree->children.front()->id)->name, "1");
    // An id not in the tree gives nullptr.
    EXPECT_EQ(wavetable_menu::getEntryFromId(*tree, -5), nullptr);

    // The budget is reset for each path, so each empty tree is checked from a fresh budget.
    for (const juce::String path : { "relative/folder", "/no/such/folder", "" })
    {
        budget = {};
        EXPECT_TRUE(wavetable_menu::buildWaveTableTree(path, "x", budget)->children.empty()) << path;
    }
}
