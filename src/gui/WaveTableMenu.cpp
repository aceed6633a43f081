#include "gui/WaveTableMenu.h"

#include "script/FactoryExpressions.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>
#include <atomic>

namespace
{
int nextEntryId()
{
    // Ids 0 (dismissed) and 1 ("enter expression") belong to the menu itself.
    static std::atomic<int> counter { 1 };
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

// At most limit of them: a folder of a million files lists no more than the menu can show.
std::vector<juce::File> sortedChildren(const juce::File& folder, int kind, int limit)
{
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", kind))
    {
        if (static_cast<int>(found.size()) >= limit)
            break;
        found.push_back(entry.getFile());
    }
    std::sort(found.begin(), found.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural(b.getFileName()) < 0;
    });
    return found;
}

void fillTree(WaveTableTreeEntry& node, const juce::File& folder, int depth, int& budget)
{
    if (depth > wavetable_menu::maxDepth)
        return;
    // Every folder looked into counts as well as every file listed.
    for (const auto& sub : sortedChildren(folder, juce::File::findDirectories, budget))
    {
        if (--budget <= 0)
            return;
        auto child = WaveTableTreeEntry::make(sub.getFileName(), sub.getFullPathName(), true);
        fillTree(*child, sub, depth + 1, budget);
        if (!child->children.empty())
            node.children.push_back(std::move(child));
    }
    // Files of other kinds are passed over, so more are looked at than can be listed.
    for (const auto& file : sortedChildren(folder, juce::File::findFiles, budget * 4))
    {
        if (budget <= 0)
            return;
        if (!isWaveTableFile(file))
            continue;
        --budget;
        node.children.push_back(WaveTableTreeEntry::make(file.getFileNameWithoutExtension(), file.getFullPathName(), false));
    }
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
std::shared_ptr<WaveTableTreeEntry> buildWaveTableTree(const juce::String& path, const juce::String& name, int& budget)
{
    auto root = WaveTableTreeEntry::make(name, path, true);
    // A relative path names no folder the user meant (and JUCE refuses to resolve one).
    if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path).isDirectory())
        fillTree(*root, juce::File(path), 0, budget);
    return root;
}

juce::PopupMenu buildMenuFromTree(const WaveTableTreeEntry& entry, const juce::String& current)
{
    juce::PopupMenu menu;
    for (const auto& child : entry.children)
    {
        if (child->isFolder)
        {
            if (!child->children.empty())
                menu.addSubMenu(child->name, buildMenuFromTree(*child, current));
        }
        else
        {
            menu.addItem(child->id, child->name, true, child->path == current);
        }
    }
    return menu;
}

const WaveTableTreeEntry* getEntryFromId(const WaveTableTreeEntry& root, int id)
{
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
    result.root = WaveTableTreeEntry::make("wave tables", {}, true);
    result.menu.addItem(enterExpressionId, "enter expression");
    result.menu.addSeparator();

    int budget = maxEntries;
    for (const auto& folder : folders)
    {
        auto tree = buildWaveTableTree(folder.path, folder.displayName, budget);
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
