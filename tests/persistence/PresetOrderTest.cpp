/*
 * Checks the preset list's sorting, search and stepping against a small library of five presets in
 * the shuffled order a directory walk might give. Each test copies library() and runs sortPresets,
 * arrange or stepFrom on it. It then compares the result through names(), which flattens a list
 * into "folder/name" pairs joined by commas, so a whole expected order is one string.
 */
#include "persistence/PresetOrder.h"

#include <gtest/gtest.h>

namespace
{
// Builds metadata whose path is /p/FOLDER/NAME.ondrelpreset. names() relies on getFolder() giving
// the FOLDER part of that path, so preset("user", "pad 10") lists as user/pad 10.
presets::PresetMetaData preset(const juce::String& folder, const juce::String& name, const juce::String& comments = {})
{
    return { "/p/" + folder + "/" + name + ".ondrelpreset", name, comments };
}

juce::String names(const std::vector<presets::PresetMetaData>& list)
{
    juce::StringArray result;
    for (const auto& p : list)
        result.add(p.getFolder() + "/" + p.name);
    return result.joinIntoString(", ");
}

// The order a directory walk might give.
std::vector<presets::PresetMetaData> library()
{
    // Two presets share the name Glass Bell in different folders, so the name sort has a tie to
    // break. The names also mix upper and lower case with numbers, to test natural ordering.
    return {
        preset("user", "pad 10", "my own pad"),
        preset("factory", "Glass Bell", "FM-like bell. Mod wheel: brighter."),
        preset("Motion", "Pad 2", "Evolving pad with a slow LFO."),
        preset("factory", "acid Line", "Diode ladder bass line."),
        preset("Motion", "Glass Bell", "the same name in another folder"),
    };
}
} // namespace

TEST(PresetOrder, SortsNaturallyByNameOrByFolderEitherWay)
{
    struct Case
    {
        presets::SortColumn column;
        bool ascending;
        const char* order;
    };
    // Equal names fall back to the folder, with factory before Motion, and a descending sort
    // reverses that tie as well. For this library the folder order matches the name order, because
    // the folders and the presets inside each one ascend together.
    const Case cases[] = {
        { presets::SortColumn::name, true, "factory/acid Line, factory/Glass Bell, Motion/Glass Bell, Motion/Pad 2, user/pad 10" },
        { presets::SortColumn::name, false, "user/pad 10, Motion/Pad 2, Motion/Glass Bell, factory/Glass Bell, factory/acid Line" },
        { presets::SortColumn::folder, true, "factory/acid Line, factory/Glass Bell, Motion/Glass Bell, Motion/Pad 2, user/pad 10" },
        { presets::SortColumn::folder, false, "user/pad 10, Motion/Pad 2, Motion/Glass Bell, factory/Glass Bell, factory/acid Line" },
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh copy, since sortPresets reorders the list in place.
        auto list = library();
        presets::sortPresets(list, c.column, c.ascending);
        EXPECT_EQ(names(list), c.order) << static_cast<int>(c.column) << " " << c.ascending;
    }
    // "Pad 2" before "pad 10": numbers compare as numbers, letters without case.
    auto pads = std::vector<presets::PresetMetaData> { preset("u", "pad 10"), preset("u", "Pad 2"), preset("u", "pad 1") };
    presets::sortPresets(pads, presets::SortColumn::name, true);
    EXPECT_EQ(names(pads), "u/pad 1, u/Pad 2, u/pad 10");
}

TEST(PresetOrder, TheSearchFindsEveryWordInTheNameOrTheComments)
{
    const auto all = library();
    // Words match without case, and every word must appear in the name or the comments. "BELL mod"
    // keeps only factory/Glass Bell, whose comments hold "Mod wheel". "pad glass" finds nothing
    // because no preset has both words. Results come back in name order, as the empty search
    // shows.
    const std::pair<const char*, const char*> cases[] = {
        { "", "factory/acid Line, factory/Glass Bell, Motion/Glass Bell, Motion/Pad 2, user/pad 10" },
        { "glass", "factory/Glass Bell, Motion/Glass Bell" },
        { "BELL mod", "factory/Glass Bell" },
        { "pad", "Motion/Pad 2, user/pad 10" },
        { "slow", "Motion/Pad 2" },
        { "  ladder   bass ", "factory/acid Line" },
        { "\"glass bell\"", "factory/Glass Bell, Motion/Glass Bell" },
        { "pad glass", "" },
        { "Motion", "" }, // the folder is no part of the search
    };
    for (const auto& [search, found] : cases)
    {
        // A default ListOrder with only the search set; its default sort gives the name order seen
        // in every expected result.
        presets::ListOrder order;
        order.search = search;
        EXPECT_EQ(names(presets::arrange(all, order)), found) << "'" << search << "'";
    }
}

TEST(PresetOrder, StepsWrapRoundAndStartAtTheEndsWithoutACurrentPreset)
{
    presets::ListOrder order;
    order.column = presets::SortColumn::name;
    // Sorted by name, the indices are: 0 acid Line, 1 factory Glass Bell, 2 Motion Glass Bell, 3
    // Pad 2, 4 pad 10.
    const auto list = presets::arrange(library(), order);
    const auto path = [&](int i) { return list[static_cast<size_t>(i)].path; };
    struct Case
    {
        juce::String current;
        int direction, expected;
    };
    // Stepping past either end wraps, so 4 forward gives 0 and 0 back gives 4. With no current
    // preset, or a path not in the list, a forward step starts at 0 and a backward step at the
    // last index.
    const Case cases[] = {
        { path(0), 1, 1 }, { path(1), -1, 0 }, { path(4), 1, 0 }, { path(0), -1, 4 },
        { "", 1, 0 },      { "", -1, 4 },      { "/p/gone/x.ondrelpreset", 1, 0 }, { "/p/gone/x.ondrelpreset", -1, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(presets::stepFrom(list, c.current, c.direction), c.expected) << c.current << " " << c.direction;
    // An empty list has nothing to step to, so the result is -1.
    EXPECT_EQ(presets::stepFrom({}, "", 1), -1);
    EXPECT_EQ(presets::indexOfPath(list, path(3)), 3);
    EXPECT_EQ(presets::indexOfPath(list, ""), -1);
}
