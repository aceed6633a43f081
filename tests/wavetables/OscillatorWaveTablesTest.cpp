/*
 * Tests how OscillatorWaveTables picks a table for each oscillator slot from a file path, an
 * expression or a spline name, shares loaded tables through a WaveTableCache that several
 * instances may use, and hands them to voices through each slot's acquire. changeWaveTableTo
 * builds and installs before it returns a Change with a changed flag and a message.
 * requestWaveTable returns at once, and a loader thread installs the table and reports the result
 * through setChangeReport. A failed selection still records the requested name, which a patch
 * stores, while getPlayingName follows what is installed. Replaced tables are freed by
 * releaseRetiredTables once voices have moved on and band-limiting has finished; the naming
 * helpers and the folder settings and search are tested alongside.
 */
#include "WaveTableFixtures.h"
#include "support/Watchdog.h"
#include "wavetables/OscillatorWaveTables.h"
#include "wavetables/WaveTableFolders.h"
#include "wavetables/WaveTableNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// Members are built in this order and destroyed in reverse, so the tables go before the cache they
// were given, and the folder with its files goes last.
struct Library
{
    fixtures::TemporaryFolder temp;
    WaveTableCache cache;
    OscillatorWaveTables tables { cache };

    // Writes a morphing table with the given frame count as a WAV under the temporary folder and
    // returns its full path, the name the tests select. marker, when given, goes into the file
    // and, as the frame-blending test shows, decides frame blending.
    juce::String write(const juce::String& relativePath, int frames, const std::string& marker = {})
    {
        return temp.write(relativePath, fixtures::wavFile(fixtures::morphingTable(frames), marker)).getFullPathName();
    }

    // nullptr while nothing is installed on the slot.
    std::shared_ptr<const WaveTable> playing(int oscillator) { return tables.slot(oscillator).current().table; }
    bool interpolates(int oscillator) { return tables.slot(oscillator).current().interpolateFrames; }
};

// Frames shaped as an expression or spline source returns them: every sample holds value, and
// frameInterpolation is set so the table blends frames.
GeneratedFrames constantFrames(int frames, float value)
{
    GeneratedFrames generated;
    generated.frames = frames;
    generated.samples.assign(static_cast<size_t>(frames) * WaveTable::frameLength, value);
    generated.frameInterpolation = true;
    return generated;
}
} // namespace

// Names starting with expression_ or spline_to_wave_osc_ are generated, anything else (paths
// included) is a file, and the body is what follows the prefix.
TEST(WaveTableNames, ThreeKindsByPrefix)
{
    EXPECT_EQ(kindOfWaveTableName("expression_sin(w)"), WaveTableNameKind::Expression);
    EXPECT_EQ(kindOfWaveTableName("spline_to_wave_osc_2"), WaveTableNameKind::Spline);
    EXPECT_EQ(kindOfWaveTableName("/tables/a.wav"), WaveTableNameKind::File);
    EXPECT_EQ(expressionWaveTableName("sin(w)"), "expression_sin(w)");
    EXPECT_EQ(splineWaveTableName(1), "spline_to_wave_osc_1");
    EXPECT_EQ(waveTableNameBody("expression_sin(w)"), "sin(w)");
    EXPECT_EQ(waveTableNameBody("spline_to_wave_osc_2"), "2");
}

TEST(OscillatorWaveTables, TheSameFileIsReadOnce)
{
    Library library;
    const auto path = library.write("a.wav", 4);
    ASSERT_TRUE(library.tables.changeWaveTableTo(0, path).changed);
    const auto first = library.playing(0);
    ASSERT_NE(first, nullptr);

    // Gone from disk, the file still loads: the second selection is served from the cache.
    ASSERT_TRUE(juce::File(path).deleteFile());
    ASSERT_TRUE(library.tables.changeWaveTableTo(1, path).changed);
    EXPECT_EQ(library.playing(1), first);
    EXPECT_EQ(library.tables.getWaveTableName(1), path);
    // Both selections share one cache entry, keyed by the path.
    EXPECT_EQ(library.cache.size(), 1u);
}

TEST(OscillatorWaveTables, AnUnloadableFileKeepsTheTableAndNamesTheOscillator)
{
    Library library;
    const auto good = library.write("good.wav", 2);
    // 3000 samples of 0.5, a file the loader refuses.
    const auto bad = library.temp.write("bad.wav", fixtures::wavFile(std::vector<float>(3000, 0.5f))).getFullPathName();
    ASSERT_TRUE(library.tables.changeWaveTableTo(0, good).changed);
    const auto before = library.playing(0);

    struct Case
    {
        int oscillator;
        juce::String name;
        const char* message;
    };
    // Messages number oscillators from 1, so oscillator 0 reports osc 1.
    for (const auto& c : { Case { 0, bad, "failed to load wavetable for osc 1" },
                           Case { 2, library.temp.folder.getChildFile("missing.wav").getFullPathName(), "failed to load wavetable for osc 3" },
                           Case { 1, "expression_sin(w)", "failed to load wavetable for osc 2" } })
    {
        SCOPED_TRACE(c.name);
        const auto change = library.tables.changeWaveTableTo(c.oscillator, c.name);
        EXPECT_FALSE(change.changed);
        EXPECT_EQ(change.message, c.message);
        EXPECT_EQ(library.tables.getWaveTableName(c.oscillator), c.name); // a patch keeps the name
    }
    // A failed change leaves the playing table and the playing name as they were.
    EXPECT_EQ(library.playing(0), before);
    EXPECT_EQ(library.tables.getPlayingName(0), good);
    // An empty name gives no message.
    EXPECT_TRUE(library.tables.changeWaveTableTo(0, "").message.isEmpty());
}

TEST(OscillatorWaveTables, FrameBlendingFollowsTheFileOrStaysAsItWas)
{
    Library library;
    const auto many = library.write("many.wav", 64, "2048 00000000 wavetable by ondrel");
    const auto two = library.write("two.wav", 2);
    const auto stepped = library.write("stepped.wav", 4, "2048 00000000 wavetable by ondrel");
    const auto blended = library.write("blended.wav", 4, "2048 10000000 wavetable by ondrel");
    const auto single = library.write("single.wav", 1, "2048 10000000 wavetable by ondrel");

    struct Step
    {
        juce::String name;
        int frames;
        bool interpolates;
    };
    // Each step selects on oscillator 0 after the one before it.
    for (const auto& step : { Step { two, 2, false }, Step { many, 64, true }, Step { two, 2, true }, Step { stepped, 4, false },
                              Step { two, 2, false }, Step { blended, 4, true }, Step { single, 1, false }, Step { stepped, 4, false } })
    {
        SCOPED_TRACE(step.name);
        // The steps show that an unmarked two-frame file keeps the blending it found. The 64-frame
        // file blends although it carries the same marker as stepped, and a single frame does not
        // blend even with the blended marker.
        ASSERT_TRUE(library.tables.changeWaveTableTo(0, step.name).changed);
        EXPECT_EQ(library.playing(0)->getFrames(), step.frames);
        EXPECT_EQ(library.interpolates(0), step.interpolates);
    }
}

TEST(OscillatorWaveTables, AMovedFileIsFoundByNameInTheFolders)
{
    Library library;
    const auto& root = library.temp.folder;
    const auto user = root.getChildFile("user").getFullPathName();
    const auto serum = root.getChildFile("serum").getFullPathName();
    // The user folders join the search folders used below.
    library.tables.setUserFolders({ user, serum });

    // The patch was made on a machine that kept its tables elsewhere.
    const juce::String stored = "/Volumes/Old/Serum Presets/Tables/Analog/Saw.wav";
    const auto only = library.write("serum/Analog/Saw.wav", 2);
    // Only the file name has to match; the stored folders need not exist.
    EXPECT_EQ(findWaveTableFile(stored, library.tables.getSearchFolders()).getFullPathName(), only);

    // With two files of that name, the one whose path ends more like the stored path wins,
    // whatever folder is searched first.
    const auto other = library.write("user/Digital/Saw.wav", 3);
    // The Analog folder matches the stored path's, so that Saw.wav is chosen over the one under
    // user.
    EXPECT_EQ(findWaveTableFile(stored, library.tables.getSearchFolders()).getFullPathName(), only);
    // Backslash-separated paths are split into parts too, so Digital picks the file under user.
    EXPECT_EQ(findWaveTableFile("C:\\Tables\\Digital\\Saw.wav", library.tables.getSearchFolders()).getFullPathName(), other);
    // Double quotes between the parts lead to the same choice.
    EXPECT_EQ(findWaveTableFile("\"x\"Digital\"Saw.wav", library.tables.getSearchFolders()).getFullPathName(), other);
    // With no file of that name, the result is a default juce::File.
    EXPECT_EQ(findWaveTableFile("/nowhere/Square.wav", library.tables.getSearchFolders()), juce::File());

    ASSERT_TRUE(library.tables.changeWaveTableTo(0, stored).changed);
    EXPECT_EQ(library.playing(0)->getFrames(), 2);
    EXPECT_EQ(library.tables.getWaveTableName(0), stored); // the patch keeps its own path
    // The cache is keyed by the stored name, not by the file found.
    EXPECT_TRUE(library.cache.contains(stored));
}

TEST(OscillatorWaveTables, TheSearchForAMovedFileReachesAsFarAsTheMenuAndNoFurther)
{
    Library library;
    const auto& root = library.temp.folder;
    // Eight folders down is as deep as the wavetable menu looks; nine is deeper.
    const auto near = library.write("deep/1/2/3/4/5/6/7/8/Near.wav", 1);
    library.write("deep/1/2/3/4/5/6/7/8/9/Far.wav", 1);
    const juce::StringArray deep { root.getChildFile("deep").getFullPathName() };
    EXPECT_EQ(findWaveTableFile("/old/Near.wav", deep).getFullPathName(), near);
    // Nine folders below the search folder is beyond the search.
    EXPECT_EQ(findWaveTableFile("/old/Far.wav", deep), juce::File());

    // What one search may read is shared by all its folders: a crowded first folder leaves
    // nothing for the next.
    for (int i = 0; i < 40; ++i)
        library.temp.write("crowded/other" + juce::String(i) + ".txt", juce::MemoryBlock(1));
    const auto saw = library.write("tables/Saw.wav", 1);
    const juce::StringArray both { root.getChildFile("crowded").getFullPathName(), root.getChildFile("tables").getFullPathName() };
    FolderWalkBudget small;
    // A budget of 30 reads is spent on the 40 files of crowded before tables is reached; with the
    // default budget Saw.wav is found.
    small.read = 30;
    EXPECT_EQ(findWaveTableFile("/old/Saw.wav", both, small), juce::File());
    EXPECT_EQ(findWaveTableFile("/old/Saw.wav", both).getFullPathName(), saw);
}

TEST(OscillatorWaveTables, ASeventeenthTableEvictsTheOldestNotPlaying)
{
    Library library;
    std::vector<juce::String> names;
    for (int i = 0; i < 17; ++i)
        names.push_back(library.write("t" + juce::String(i) + ".wav", 1));

    // The oldest table stays because oscillator 2 plays it.
    ASSERT_TRUE(library.tables.changeWaveTableTo(2, names[0]).changed);
    // Inserting 15 tables directly brings the cache to 16 entries.
    for (int i = 1; i < 16; ++i)
        library.cache.insert(names[static_cast<size_t>(i)], std::make_shared<WaveTable>(1));
    ASSERT_EQ(library.cache.size(), 16u);

    // The 17th table keeps the cache at 16 by evicting names[1], the oldest entry not playing;
    // names[0] stays because oscillator 2 plays it.
    ASSERT_TRUE(library.tables.changeWaveTableTo(0, names[16]).changed);
    EXPECT_EQ(library.cache.size(), 16u);
    EXPECT_TRUE(library.cache.contains(names[0]));
    EXPECT_FALSE(library.cache.contains(names[1]));
    EXPECT_TRUE(library.cache.contains(names[2]));
    EXPECT_TRUE(library.cache.contains(names[16]));
}

TEST(OscillatorWaveTables, AReplacedTableIsFreedOnceNoVoiceHoldsIt)
{
    Library library;
    library.tables.setExpressionSource([](const juce::String&) { return constantFrames(8, 0.5f); });
    ASSERT_TRUE(library.tables.changeWaveTableTo(0, "expression_a").changed);
    // A SlotTable held as a voice holds it, acquired from slot 0.
    SlotTable voice;
    library.tables.slot(0).acquire(voice);
    // weak_ptr watches the first table without keeping it alive.
    const std::weak_ptr<const WaveTable> first = voice.table;

    ASSERT_TRUE(library.tables.changeWaveTableTo(0, "expression_b").changed);
    // Clearing the cache removes its reference to the first table.
    library.cache.clear(); // as if evicted
    library.tables.releaseRetiredTables();
    EXPECT_FALSE(first.expired()); // the voice has not moved on yet

    // The voice now takes the new table and drops its reference to the first.
    library.tables.slot(0).acquire(voice);
    EXPECT_FALSE(first.expired()); // never freed by the audio side
    library.tables.waitForBandLimiting();
    // Once band-limiting has ended and retired tables are released here, nothing holds the first
    // table.
    library.tables.releaseRetiredTables();
    EXPECT_TRUE(first.expired());
}

TEST(OscillatorWaveTables, AnotherInstancesTablesAreSparedToo)
{
    Library library;
    // A second instance on the same cache.
    OscillatorWaveTables other(library.cache);
    const auto shared = library.write("shared.wav", 1);
    ASSERT_TRUE(other.changeWaveTableTo(1, shared).changed);
    // Sixteen new tables through the first instance would fill the cache, yet the table the other
    // instance plays on oscillator 1 is not evicted.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(library.tables.changeWaveTableTo(0, library.write("t" + juce::String(i) + ".wav", 1)).changed);
    EXPECT_TRUE(library.cache.contains(shared));
}

TEST(OscillatorWaveTables, ExpressionsComeFromTheirSourceOnce)
{
    Library library;
    std::atomic<int> calls { 0 };
    // Counts calls and fails the text oops( with its own error message.
    library.tables.setExpressionSource([&](const juce::String& text) {
        ++calls;
        if (text == "oops(")
        {
            GeneratedFrames failed;
            failed.error = "missing )";
            return failed;
        }
        return constantFrames(256, 0.5f);
    });

    ASSERT_TRUE(library.tables.changeWaveTableTo(0, "expression_sin(w)").changed);
    ASSERT_TRUE(library.tables.changeWaveTableTo(1, "expression_sin(w)").changed);
    // The second selection of the same expression comes from the cache, so the source runs once.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(library.playing(0), library.playing(1));
    EXPECT_EQ(library.playing(0)->getFrames(), 256);
    // Blending comes from the frameInterpolation that constantFrames sets.
    EXPECT_TRUE(library.interpolates(0));
    // getCurrentExpression returns the body, without the prefix.
    EXPECT_EQ(library.tables.getCurrentExpression(1), "sin(w)");

    const auto error = library.tables.changeWaveTableTo(1, "expression_oops(");
    EXPECT_FALSE(error.changed);
    // The source's error text is passed on as the message, and the slot keeps its expression.
    EXPECT_EQ(error.message, "missing )");
    EXPECT_EQ(library.tables.getCurrentExpression(1), "sin(w)");

    // Band-limited levels are checked only after waiting for band-limiting.
    library.tables.waitForBandLimiting();
    EXPECT_TRUE(library.playing(0)->hasBandLimitedLevels());
}

// A request returns at once and the loader thread installs the table when it is built. A
// newer change of the oscillator wins over a request still being built, and a change of
// another oscillator does not wait for it.
TEST(OscillatorWaveTables, RequestsReturnAtOnceAndTheNewestChangeWins)
{
    Library library;
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool entered = false, open = false;
    // Text starting with slow signals entered and then blocks inside the source until open is set;
    // other text returns at once. Slow frames hold 0.25 and others 0.5, so the installed table
    // shows which request won.
    library.tables.setExpressionSource([&](const juce::String& text) {
        if (text.startsWith("slow"))
        {
            std::unique_lock<std::mutex> lock(gateLock);
            entered = true;
            gateChanged.notify_all();
            gateChanged.wait(lock, [&] { return open; });
        }
        return constantFrames(4, text.startsWith("slow") ? 0.25f : 0.5f);
    });
    std::mutex reportsLock;
    std::vector<std::pair<int, OscillatorWaveTables::Change>> reports;
    // Reports arrive from the loader thread, so they are collected under a lock.
    library.tables.setChangeReport([&](int oscillator, const OscillatorWaveTables::Change& change) {
        const std::lock_guard<std::mutex> lock(reportsLock);
        reports.emplace_back(oscillator, change);
    });

    testsupport::Watchdog watchdog;
    watchdog.arm("changes while a requested table is being built");
    library.tables.requestWaveTable(0, "expression_slow");
    EXPECT_EQ(library.tables.getWaveTableName(0), "expression_slow") << "the name is taken at once";
    {
        std::unique_lock<std::mutex> lock(gateLock);
        // Waits until the loader is inside the slow source.
        gateChanged.wait(lock, [&] { return entered; });
    }
    EXPECT_EQ(library.playing(0), nullptr) << "nothing is installed before it is built";
    // Both synchronous changes complete while the loader is still blocked, first on oscillator 1
    // and then on oscillator 0 itself.
    ASSERT_TRUE(library.tables.changeWaveTableTo(1, "expression_fast").changed);
    ASSERT_TRUE(library.tables.changeWaveTableTo(0, "expression_fast").changed);
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        open = true;
        gateChanged.notify_all();
    }
    library.tables.waitForRequests();
    watchdog.disarm();
    EXPECT_EQ(library.tables.getPlayingName(0), "expression_fast") << "the older request finished last and lost";
    EXPECT_EQ(library.tables.getWaveTableName(0), "expression_fast");
    // Sample 7 holds 0.5, the fast table's value.
    EXPECT_EQ(library.playing(0)->level(0, 0)[7], 0.5f);
    // The changeWaveTableTo calls add nothing to reports either.
    EXPECT_TRUE(reports.empty()) << "a superseded request is not reported";

    // While the loader builds one table, two requests wait for another oscillator: only the
    // newer is made, and each finished request is reported.
    {
        // Resets the gate for the second part.
        const std::lock_guard<std::mutex> lock(gateLock);
        entered = open = false;
    }
    library.tables.requestWaveTable(0, "expression_slow again");
    {
        std::unique_lock<std::mutex> lock(gateLock);
        gateChanged.wait(lock, [&] { return entered; });
    }
    library.tables.requestWaveTable(2, "expression_fast");
    // This second request for oscillator 2 replaces the first while both are still waiting.
    library.tables.requestWaveTable(2, "/nowhere/table.wav");
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        open = true;
        gateChanged.notify_all();
    }
    library.tables.waitForRequests();
    // Two reports, for the slow request on oscillator 0 and the failing request on oscillator 2;
    // the expression_fast request for oscillator 2 was never made.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, 0);
    EXPECT_TRUE(reports[0].second.changed);
    EXPECT_EQ(library.tables.getPlayingName(0), "expression_slow again");
    EXPECT_EQ(reports[1].first, 2);
    EXPECT_FALSE(reports[1].second.changed);
    EXPECT_EQ(reports[1].second.message, "failed to load wavetable for osc 3");
    // A failed request installs nothing, so oscillator 2 still has no table.
    EXPECT_EQ(library.playing(2), nullptr);
}

TEST(OscillatorWaveTables, SplineTablesStayWithTheirInstanceAndKeepTheirNumber)
{
    Library library;
    float level = 0.25f;
    // The source receives the body "1" of the spline name; level is read at each call, so changing
    // it changes the next render.
    library.tables.setSplineSource([&](const juce::String& body) {
        EXPECT_EQ(body, "1");
        auto frames = constantFrames(1, level);
        frames.frameInterpolation.reset();
        return frames;
    });
    const auto path = library.write("a.wav", 2);
    ASSERT_TRUE(library.tables.changeWaveTableTo(1, path).changed);

    ASSERT_TRUE(library.tables.changeWaveTableTo(1, splineWaveTableName(1)).changed);
    const auto first = library.playing(1);
    // A spline table has band-limited levels when installed, without any wait.
    EXPECT_TRUE(first->hasBandLimitedLevels()); // installed finished
    EXPECT_FLOAT_EQ(first->level(0, 9)[100], 0.25f);

    level = -0.5f; // the shape was edited and rendered again
    ASSERT_TRUE(library.tables.changeWaveTableTo(1, splineWaveTableName(1)).changed);
    const auto second = library.playing(1);
    EXPECT_NE(second, first);
    // A re-render is a new table object that keeps the load number of the one it replaces.
    EXPECT_EQ(second->getLoadNumber(), first->getLoadNumber());
    EXPECT_FLOAT_EQ(second->level(0, 0)[100], -0.5f);

    // Spline tables stay out of the shared cache, and getWaveTableName keeps the file path
    // selected before, while getPlayingName shows the spline.
    EXPECT_FALSE(library.cache.contains(splineWaveTableName(1)));
    EXPECT_EQ(library.tables.getWaveTableName(1), path); // what the patch stores
    EXPECT_EQ(library.tables.getPlayingName(1), splineWaveTableName(1));
}

TEST(WaveTableFolders, TheSettingListsFoldersBetweenSeparators)
{
    struct Case
    {
        const char* setting;
        juce::StringArray folders;
    };
    // Folders are separated by five # signs: a trailing separator adds no empty entry, an empty
    // setting gives one empty entry, and two separators in a row give two.
    for (const auto& c : { Case { "", { "" } }, Case { "/a#####", { "/a" } }, Case { "/a#####/b/#####", { "/a", "/b/" } },
                           Case { "/a#####/b", { "/a", "/b" } }, Case { "##########", { "", "" } } })
    {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(parseWaveTablePaths(c.setting), c.folders);
    }
    // Joining ends every entry with the separator, so parsing the result gives these folders back.
    EXPECT_EQ(joinWaveTablePaths({ "/a", "/b/" }), "/a#####/b/#####");
}

TEST(WaveTableFolders, UserFoldersComeFirstNamedByTheirLastPart)
{
    // The empty middle entry is dropped, leaving two user folders ahead of the fixed ones.
    const auto folders = getWaveTablePathsAndNames({ "/home/me/Tables", "", "/home/me/More/" });
    ASSERT_GE(folders.size(), 4u);
    EXPECT_EQ(folders[0].path, "/home/me/Tables");
    EXPECT_EQ(folders[0].displayName, "Tables");
    // A folder ending in a slash has no last part after it, so its whole path is shown.
    EXPECT_EQ(folders[1].displayName, "/home/me/More/");
    EXPECT_EQ(folders[2].path, "/Library/Audio/Presets/Xfer Records/Serum Presets/Tables/");
    EXPECT_EQ(folders[2].displayName, "serum");

    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();
    std::vector<juce::String> expectedFixed = { "/Library/Audio/Presets/Xfer Records/Serum Presets/Tables/",
                                                home + "/Library/Audio/Presets/Xfer Records/Serum Presets/Tables/",
                                                "/Library/Audio/Presets/Xfer Records/Serum Presets/Bananas/",
                                                home + "/Library/Audio/Presets/Xfer Records/Serum Presets/Bananas/" };
    // After the two user folders come four fixed ones, each first under /Library and then under
    // the home folder.
    ASSERT_EQ(folders.size(), 2 + expectedFixed.size());
    for (size_t i = 0; i < expectedFixed.size(); ++i)
        EXPECT_EQ(folders[2 + i].path, expectedFixed[i]);
    // The last fixed folder gets the display name "incorrectserum".
    EXPECT_EQ(folders.back().displayName, "incorrectserum");
}
