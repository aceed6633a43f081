/*
 * Filters and orders the browser's preset list and steps through it. arrange first drops the
 * presets that miss the search and then sorts the rest. indexOfPath and stepFrom then find the
 * current preset in that arranged list by its path and pick its neighbour.
 */
#include "persistence/PresetOrder.h"

#include <algorithm>

namespace presets
{
bool matchesSearch(const PresetMetaData& preset, const juce::String& search)
{
    // Quote characters keep a quoted phrase as one token: `bass "warm pad"` gives bass and "warm
    // pad", and each must occur. An empty pair of quotes unquotes to nothing and is skipped.
    const auto words = juce::StringArray::fromTokens(search, " \t\r\n", "\"");
    for (const auto& word : words)
    {
        const auto unquoted = word.unquoted();
        if (unquoted.isEmpty())
            continue;
        if (!preset.name.containsIgnoreCase(unquoted) && !preset.comments.containsIgnoreCase(unquoted))
            return false;
    }
    return true;
}

void sortPresets(std::vector<PresetMetaData>& list, SortColumn column, bool ascending)
{
    // The chosen column decides first and the other column breaks ties, both with compareNatural.
    const auto compare = [column](const PresetMetaData& a, const PresetMetaData& b) {
        const auto first = column == SortColumn::name ? a.name.compareNatural(b.name) : a.getFolder().compareNatural(b.getFolder());
        if (first != 0)
            return first;
        return column == SortColumn::name ? a.getFolder().compareNatural(b.getFolder()) : a.name.compareNatural(b.name);
    };
    // Descending order flips the comparison rather than reversing the result, so a stable sort
    // still keeps the walk order for equal keys in both directions.
    std::stable_sort(list.begin(), list.end(), [&](const PresetMetaData& a, const PresetMetaData& b) {
        const int order = compare(a, b);
        return ascending ? order < 0 : order > 0;
    });
}

std::vector<PresetMetaData> arrange(std::vector<PresetMetaData> all, const ListOrder& order)
{
    all.erase(std::remove_if(all.begin(), all.end(), [&](const PresetMetaData& preset) { return !matchesSearch(preset, order.search); }),
              all.end());
    sortPresets(all, order.column, order.ascending);
    return all;
}

int indexOfPath(const std::vector<PresetMetaData>& list, const juce::String& path)
{
    if (path.isEmpty())
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].path == path)
            return static_cast<int>(i);
    return -1;
}

int stepFrom(const std::vector<PresetMetaData>& list, const juce::String& currentPath, int direction)
{
    const int count = static_cast<int>(list.size());
    if (count == 0)
        return -1;
    const int current = indexOfPath(list, currentPath);
    if (current < 0)
        return direction >= 0 ? 0 : count - 1;
    // Adding count before the second modulo keeps the index from going negative. With count 5, one
    // step back from 0 gives (-1 % 5 + 5) % 5 = 4, and one step forward from 4 gives 0.
    return ((current + (direction >= 0 ? 1 : -1)) % count + count) % count;
}
} // namespace presets
