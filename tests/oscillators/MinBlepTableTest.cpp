/*
 * Checks the MinBlep tables: the shape and spectrum of the oversampled step and its residuals, and
 * that the embedded table equals the one computed at run time. It also checks that the computed
 * table is cached and then read back, that malformed data from a resource or cache file is
 * rejected, where the cache file lives, and that rate changes reuse loaded tables without
 * allocating. embeddedTable decodes the built-in resource, expectMalformed demands the loader's
 * own error, and TemporaryFolder gives a test an empty folder removed at its end.
 */
#include "MinBlepFormat.h"
#include "oscillators/MinBlep.h"
#include "oscillators/MinBlepTableLoader.h"
#include "oscillators/UserDataFolder.h"
#include "support/Spectrum.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace
{
// Amplitude 0.5 gives −6.02 dB.
double toDb(double amplitude) { return 20.0 * std::log10(amplitude); }

std::vector<float> embeddedTable()
{
    const auto* resource = ondrel::resources::findResource("minBlep_32_256_4");
    EXPECT_NE(resource, nullptr);
    return minblep::decodeRawTable(resource->data, resource->size);
}

// Only a runtime_error with this exact message passes; any other exception type escapes the catch
// and fails the test as uncaught.
void expectMalformed(const std::function<void()>& load)
{
    try
    {
        load();
        ADD_FAILURE() << "no error raised";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "malformed data");
    }
}

struct TemporaryFolder
{
    // createTempFile only picks a fresh name; the constructor makes it a directory and the
    // destructor removes it with its contents.
    juce::File folder = juce::File::createTempFile("ondrel-minblep");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST(MinBlepTables, StepRisesFromNearZeroToExactlyOneAndTheResidualsFadeToZero)
{
    MinBlep::init();
    // The raw step must rise from about 0 to exactly 1, the full height of the jump it stands for.
    EXPECT_NEAR(g_rawOverSampledminBlepSound.front(), 0.0f, 1e-4f);
    EXPECT_EQ(g_rawOverSampledminBlepSound.back(), 1.0f);

    // The residual starts as -1 plus the step's first point, and both tables end at 0.
    EXPECT_NEAR(g_overSampledMinBlepSound.front(), g_rawOverSampledminBlepSound.front() - 1.0f, 1e-6f);
    EXPECT_NEAR(g_overSampledMinBlepSound.back(), 0.0f, 1e-6f);
    EXPECT_NEAR(g_overSampledMinBlepSoftSound.back(), 0.0f, 1e-6f);
    // The last entry of the per-row tables, tap 255 of row 255, must have faded out as well.
    EXPECT_NEAR(g_minBlepSound[255][255], 0.0f, 1e-6f);
    EXPECT_NEAR(g_minBlepSoundSoft[255][255], 0.0f, 1e-6f);
}

TEST(MinBlepTables, StepImpulseIsFlatToTheHostNyquistAndAtLeast75dBDownBeyond)
{
    MinBlep::init();
    std::vector<double> impulse(g_rawOverSampledminBlepSound.size());
    double previous = 0.0;
    for (size_t i = 0; i < impulse.size(); ++i)
    {
        // The first difference of the step is its impulse; the first point counts as a rise from
        // 0.
        impulse[i] = g_rawOverSampledminBlepSound[i] - previous;
        previous = g_rawOverSampledminBlepSound[i];
    }

    // 1024 bins per cycle per oscillator sample: the cutoff, 1/8, is bin 128.
    constexpr int fftSize = 1 << 18;
    const auto spectrum = testsupport::magnitudeSpectrum(impulse, fftSize);
    const auto levelAt = [&](double cyclesPerSample) { return toDb(spectrum[static_cast<size_t>(std::lround(cyclesPerSample * 1024))]); };

    // Flat within 0.05 dB up to 0.1 cycles per oscillator sample, then half amplitude, −6.02 dB,
    // at 0.125, the host Nyquist at four-times oversampling.
    for (double f = 0.0; f <= 0.1; f += 1.0 / 1024)
        ASSERT_NEAR(levelAt(f), 0.0, 0.05) << "passband at " << f;
    EXPECT_NEAR(levelAt(0.125), -6.02, 0.1);

    double worstStopband = -400.0;
    // From bin 150, about 0.146 cycles per sample, every bin must stay below −75 dB; bins 128 to
    // 149 are the transition band.
    for (size_t bin = 150; bin < spectrum.size(); ++bin)
        worstStopband = std::max(worstStopband, toDb(spectrum[bin]));
    EXPECT_LT(worstStopband, -75.0);
}

TEST(MinBlepTables, EmbeddedTableEqualsTheRunTimeComputationWhichIsThenCached)
{
    const TemporaryFolder temporary;
    const auto cacheFile = temporary.folder.getChildFile("minBlep_32_256_4");

    // With no resource the table is computed and written to the cache file, which the size check
    // below confirms.
    const auto computed = minblep::loadRawTable(nullptr, cacheFile);
    const auto embedded = embeddedTable();
    ASSERT_EQ(computed.size(), embedded.size());
    for (size_t i = 0; i < computed.size(); ++i)
        ASSERT_NEAR(computed[i], embedded[i], 1e-6f) << "at " << i;

    ASSERT_EQ(cacheFile.getSize(), static_cast<juce::int64>(minblep::kEncodedSize));
    const auto marked = [] {
        // A table no computation produces, ending at 1 like a real step: if the next load returns
        // it, the file was read.
        std::vector<float> table(minblep::kRawLength, 0.5f);
        table.back() = 1.0f;
        return table;
    }();
    const auto bytes = minblep::encodeRawTable(marked);
    ASSERT_TRUE(cacheFile.replaceWithData(bytes.data(), bytes.size()));
    EXPECT_EQ(minblep::loadRawTable(nullptr, cacheFile), marked) << "the cache must be read, not recomputed";
}

TEST(MinBlepTables, MalformedResourceOrCacheFileRaisesAnError)
{
    const auto valid = minblep::encodeRawTable(embeddedTable());
    auto withNaN = valid;
    // Overwrites two bytes of float 1000 after the header, the case named below.
    withNaN[minblep::kHeaderSize + 4 * 1000] = 0x7f;
    withNaN[minblep::kHeaderSize + 4 * 1000 + 1] = 0xc0;

    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        { "empty", {} },
        { "header only", { valid.begin(), valid.begin() + 4 } },
        { "one byte short", { valid.begin(), valid.end() - 1 } },
        { "not a number inside", withNaN },
    };

    const TemporaryFolder temporary;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ondrel::resources::EmbeddedResource resource { "minBlep_32_256_4", c.bytes.data(), c.bytes.size() };
        // Each case must fail both as an embedded resource with no cache file and as a cache file
        // with no resource.
        expectMalformed([&] { minblep::loadRawTable(&resource, {}); });

        const auto cacheFile = temporary.folder.getChildFile("cache");
        cacheFile.deleteFile();
        {
            // Written through a stream: replaceWithData would delete the file for no bytes.
            juce::FileOutputStream stream(cacheFile);
            ASSERT_TRUE(stream.openedOk());
            // An empty vector's data() may be null, which the stream rejects as a bad call.
            if (!c.bytes.empty())
                stream.write(c.bytes.data(), c.bytes.size());
        }
        expectMalformed([&] { minblep::loadRawTable(nullptr, cacheFile); });
    }

    // Trailing bytes are not an error.
    auto longer = valid;
    longer.push_back(0);
    const ondrel::resources::EmbeddedResource resource { "minBlep_32_256_4", longer.data(), longer.size() };
    // A table followed by one extra byte decodes the same as the exact one.
    EXPECT_EQ(minblep::loadRawTable(&resource, {}), embeddedTable());
}

TEST(MinBlepTables, NamesAndCacheLocation)
{
    EXPECT_EQ(minblep::settingsToFilename(32, 256, 4, true), "minBlep_32_256_4");
    EXPECT_EQ(minblep::settingsToFilename(32, 256, 2, false), "minBlep_32_256_2_nominimumphase");

    const TemporaryFolder temporary;
    // The override moves the cache into the temporary folder; clearing it with an empty file
    // restores the default user data folder.
    setUserDataFolderOverride(temporary.folder);
    EXPECT_EQ(minblep::getCacheFile(), temporary.folder.getChildFile("minBlep_32_256_4"));
    setUserDataFolderOverride({});
    EXPECT_EQ(minblep::getCacheFile().getParentDirectory().getFileName(), "Ondrel");
}

TEST(MinBlepTables, RateChangesNeverReloadTheTablesOrAllocate)
{
    // The pools are built before counting starts, so only the rate change's own work is measured.
    std::vector<MinBlep> pools(32);
    const int loads = MinBlep::getTableLoadCount();
    const ScopedAllocationCounter allocations;
    for (auto& pool : pools)
        pool.onSampleRateOrOverSamplingChange();
    EXPECT_EQ(allocations.count(), 0);
    // The load count is unchanged: every pool keeps using the tables already loaded.
    EXPECT_EQ(MinBlep::getTableLoadCount(), loads);
    EXPECT_TRUE(g_minBlepSoundInitiated.load());
}
