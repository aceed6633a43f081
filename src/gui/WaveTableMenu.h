#pragma once

#include "wavetables/WaveTableFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One node of the wavetable menu: a file, a folder, or a factory expression table. Its id is
// its menu item id, taken from a process-wide counter, so every menu built has ids of its own
// and a choice is resolved against the tree built for that same menu.
struct WaveTableTreeEntry
{
    int id = 0;
    juce::String name;
    juce::String path; // a file or folder, or the table name of a factory expression
    bool isFolder = false;
    std::vector<std::shared_ptr<WaveTableTreeEntry>> children;

    static std::shared_ptr<WaveTableTreeEntry> make(const juce::String& name, const juce::String& path, bool isFolder);
};

namespace wavetable_menu
{
constexpr int enterExpressionId = 1;
// The ".wav" files (any letter case) of a folder and its subfolders, folders before files,
// each sorted by name, as far as the budget reaches (the menu's folders share one budget).
// Folders without such a file are left out; a folder that does not exist gives an empty tree.
std::shared_ptr<WaveTableTreeEntry> buildWaveTableTree(const juce::String& path, const juce::String& name, FolderWalkBudget& budget);
// Files as items, folders as submenus; the item whose path is current is ticked.
juce::PopupMenu buildMenuFromTree(const WaveTableTreeEntry& entry, const juce::String& current);
// The entry with that id anywhere in the tree, or null.
const WaveTableTreeEntry* getEntryFromId(const WaveTableTreeEntry& root, int id);

struct Menu
{
    std::shared_ptr<WaveTableTreeEntry> root;
    juce::PopupMenu menu;
};
// "enter expression", a separator, one submenu per folder that holds tables (in the order
// given), then "factory expression tables". current: the oscillator's table name.
Menu buildWaveTableMenu(const std::vector<WaveTableFolder>& folders, const juce::String& current);
} // namespace wavetable_menu
