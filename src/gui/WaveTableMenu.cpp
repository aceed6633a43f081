/*
 * Builds the wavetable popup menu together with a tree of entries whose ids match its items. A
 * folder tree is gathered by walking each user folder with visitor callbacks that keep a stack of
 * open folder nodes. Each tree is turned into nested submenus, followed by a fixed group of
 * factory expression tables. Every entry takes a fresh id from one process-wide counter, so a
 * chosen item id is looked up with getEntryFromId in the tree returned alongside that same menu.
 */
#include "gui/WaveTableMenu.h"

#include "script/FactoryExpressions.h"
#include "wavetables/WaveTableNames.h"

#include <atomic>

namespace
{
int nextEntryId()
{
    // Ids 0 (dismissed) and 1 ("enter expression") belong to the menu itself.
    static std::atomic<int> counter { 1 };
    // The first id handed out is 2. After passing one billion the counter restarts, so the
    // sequence wraps back to 2 rather than overflowing int.
    int id = ++counter;
    if (id > 1000000000)
    {
        counter = 1;
        id = ++counter;
    }
    return id;
}

bool isWaveTableFile(const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase(".wav");
}
} // namespace

std::shared_ptr<WaveTableTreeEntry> WaveTableTreeEntry::make(const juce::String& name, const juce::String& path, bool isFolder)
{
    auto entry = std::make_shared<WaveTableTreeEntry>();
    entry->id = nextEntryId();
    entry->name = name;
    entry->path = path;
    entry->isFolder = isFolder;
    return entry;
}

namespace wavetable_menu
{
std::shared_ptr<WaveTableTreeEntry> buildWaveTableTree(const juce::String& path, const juce::String& name, FolderWalkBudget& budget)
{
    auto root = WaveTableTreeEntry::make(name, path, true);
    // A relative path names no folder the user meant (and JUCE refuses to resolve one).
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return root;

    // A stack of folder nodes: each entered folder pushes a new node, and each .wav file is added
    // to whichever node is on top.
    std::vector<std::shared_ptr<WaveTableTreeEntry>> open { root };
    FolderVisitor visitor;
    visitor.enter = [&](const juce::File& folder) {
        open.push_back(WaveTableTreeEntry::make(folder.getFileName(), folder.getFullPathName(), true));
        return true;
    };
    // On leaving a folder its node is popped and attached to its parent only if it gathered
    // something, so folders with no table drop out of the tree.
    visitor.leave = [&](const juce::File&) {
        auto done = std::move(open.back());
        open.pop_back();
        if (!done->children.empty())
            open.back()->children.push_back(std::move(done));
    };
    // Returns whether the file was taken: only files ending in ".wav", in any letter case, become
    // entries.
    visitor.file = [&](const juce::File& file) {
        if (!isWaveTableFile(file))
            return false;
        open.back()->children.push_back(WaveTableTreeEntry::make(file.getFileNameWithoutExtension(), file.getFullPathName(), false));
        return true;
    };
    walkWaveTableFolder(juce::File(path), visitor, budget);
    return root;
}

juce::PopupMenu buildMenuFromTree(const WaveTableTreeEntry& entry, const juce::String& current)
{
    juce::PopupMenu menu;
    for (const auto& child : entry.children)
    {
        if (child->isFolder)
        {
            // An empty folder gets no submenu, so it cannot appear as a dead, empty branch.
            if (!child->children.empty())
                menu.addSubMenu(child->name, buildMenuFromTree(*child, current));
        }
        else
        {
            // Each item's id is the entry's id, so the menu result maps straight back to this
            // tree; an item is ticked when its path equals the current table name.
            menu.addItem(child->id, child->name, true, child->path == current);
        }
    }
    return menu;
}

const WaveTableTreeEntry* getEntryFromId(const WaveTableTreeEntry& root, int id)
{
    // Depth-first search that also tests the node itself; ids come from one counter, so the first
    // match is the only one.
    if (root.id == id)
        return &root;
    for (const auto& child : root.children)
        if (const auto* found = getEntryFromId(*child, id))
            return found;
    return nullptr;
}

Menu buildWaveTableMenu(const std::vector<WaveTableFolder>& folders, const juce::String& current)
{
    Menu result;
    // The root only anchors the tree for id lookup and is not itself a menu item.
    result.root = WaveTableTreeEntry::make("wave tables", {}, true);
    result.menu.addItem(enterExpressionId, "enter expression");
    result.menu.addSeparator();

    // One budget shared by all folders, so folders listed early can use up what later ones would
    // get.
    FolderWalkBudget budget;
    for (const auto& folder : folders)
    {
        auto tree = buildWaveTableTree(folder.path, folder.displayName, budget);
        // Folders without tables are skipped in both the menu and the tree, keeping the two in
        // step.
        if (tree->children.empty())
            continue;
        result.menu.addSubMenu(folder.displayName, buildMenuFromTree(*tree, current));
        result.root->children.push_back(std::move(tree));
    }

    auto factory = WaveTableTreeEntry::make("factory expression tables", {}, true);
    for (const auto& expression : MirlScript::factoryExpressions)
        factory->children.push_back(
            WaveTableTreeEntry::make(expression.menuText, expressionWaveTableName(expression.expression), false));
    result.menu.addSubMenu(factory->name, buildMenuFromTree(*factory, current));
    result.root->children.push_back(std::move(factory));
    return result;
}
} // namespace wavetable_menu
