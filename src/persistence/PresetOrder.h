#pragma once

#include "persistence/PresetLibrary.h"

#include <vector>

// The order the browser lists presets in and the previous/next buttons step through: sorted
// by name or by folder, narrowed by a search over names and comments.
namespace presets
{
enum class SortColumn
{
    name,   // name, then folder
    folder, // folder, then name
};

struct ListOrder
{
    SortColumn column = SortColumn::folder;
    bool ascending = true;
    juce::String search; // words, all of which a listed preset's name or comments hold

    bool operator==(const ListOrder& other) const { return column == other.column && ascending == other.ascending && search == other.search; }
};

// Whether every word of the search occurs in the preset's name or comments, case ignored. An
// empty search matches everything.
bool matchesSearch(const PresetMetaData& preset, const juce::String& search);

// Names compare naturally ("Pad 2" before "Pad 10") and without regard to case; equal keys
// keep the order the walk found them in.
void sortPresets(std::vector<PresetMetaData>& list, SortColumn column, bool ascending);

// The presets to list: those matching the search, sorted.
std::vector<PresetMetaData> arrange(std::vector<PresetMetaData> all, const ListOrder& order);

// The index of the preset at that path, or -1.
int indexOfPath(const std::vector<PresetMetaData>& list, const juce::String& path);

// The index one step (direction +1 or -1) from the preset at currentPath, wrapping round at
// the ends. Without a listed current preset, next gives the first and previous the last. -1
// for an empty list.
int stepFrom(const std::vector<PresetMetaData>& list, const juce::String& currentPath, int direction);
} // namespace presets
