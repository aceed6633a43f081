/*
 * Damages wavetable files in memory and checks how the loader handles each one. Five seed files
 * come from the fixtures. Every damaged copy is made by mutate, which aims some writes at offsets
 * from sizeFieldOffsets. The copy is passed to decodeWaveTableFile as an exact-size heap buffer.
 * An accepted result must have a frame count in range, exactly frames × 2048 samples, and only
 * finite values. For each seed, the test prints how many copies were read as tables and how long
 * the run took.
 */
#include "WaveTableFixtures.h"
#include "wavetables/WaveTableFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Copies the block's bytes into a vector, so that mutate can resize, insert into and erase from
// it.
Bytes toBytes(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const unsigned char*>(block.getData());
    return { p, p + block.getSize() };
}

// Where a chunk's size field probably is: right after four printable characters.
std::vector<size_t> sizeFieldOffsets(const Bytes& seed)
{
    std::vector<size_t> offsets;
    // Stopping at i + 8 leaves four bytes after each match for the size field. This is a guess: in
    // a WAV file, "WAVE" at offset 8 yields offset 12, which holds "fmt ", not a size.
    for (size_t i = 0; i + 8 <= seed.size(); ++i)
        if (std::isalnum(seed[i]) && std::isprint(seed[i + 1]) && std::isprint(seed[i + 2]) && std::isprint(seed[i + 3]))
            offsets.push_back(i + 4);
    return offsets;
}

// Applies one to four random damages: bit flips, random bytes, boundary values written into
// size fields (either byte order), truncation, appended junk, repeated or removed slices.
Bytes mutate(const Bytes& seed, const std::vector<size_t>& sizeFields, std::mt19937& random)
{
    Bytes bytes = seed;
    // below(n) is uniform over 0..n-1; n = 0 returns 0 instead of building a distribution over
    // 0..-1.
    const auto below = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Besides fixed extremes, the values include the seed's own length, that length minus 8, and
    // that length plus one.
    const uint32_t boundaries[] = { 0u, 1u, 2u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xfffffff0u, 2048u, 4096u,
                                    static_cast<uint32_t>(seed.size()), static_cast<uint32_t>(seed.size() - 8),
                                    static_cast<uint32_t>(seed.size() + 1), 524288u * 4u, 524289u * 4u };

    // One to four damages. The loop ends early once truncation has emptied the buffer, since every
    // case indexes into it.
    const int damages = 1 + static_cast<int>(below(4));
    for (int d = 0; d < damages && ! bytes.empty(); ++d)
    {
        switch (below(7))
        {
        case 0:
            bytes[below(bytes.size())] ^= static_cast<unsigned char>(1u << below(8));
            break;
        case 1:
            bytes[below(bytes.size())] = static_cast<unsigned char>(below(256));
            break;
        case 2:
        {
            // Three times in four, a guessed size field is overwritten if any exist; otherwise any
            // offset is chosen.
            const size_t at = sizeFields.empty() || below(4) == 0 ? below(bytes.size()) : sizeFields[below(sizeFields.size())];
            const uint32_t value = boundaries[below(std::size(boundaries))];
            const bool bigEndian = below(2) == 0;
            // Writes stop at the end of the buffer. In little-endian order, 0x80000000 becomes 00
            // 00 00 80.
            for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                bytes[at + i] = static_cast<unsigned char>(value >> (8 * (bigEndian ? 3 - i : i)));
            break;
        }
        case 3:
            // The new length is below the old one, so the file always loses at least one byte and
            // may become empty.
            bytes.resize(below(bytes.size()));
            break;
        case 4:
            for (size_t i = below(64) + 1; i > 0; --i)
                bytes.push_back(static_cast<unsigned char>(below(256)));
            break;
        case 5:
        {
            const size_t from = below(bytes.size());
            // The slice is 1 to 256 bytes, cut short at the end. It is copied first because
            // inserting into bytes would invalidate iterators into it.
            const size_t length = std::min(bytes.size() - from, below(256) + 1);
            const Bytes slice(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
            bytes.insert(bytes.begin() + static_cast<long>(below(bytes.size())), slice.begin(), slice.end());
            break;
        }
        case 6:
        {
            const size_t from = below(bytes.size());
            const size_t length = std::min(bytes.size() - from, below(256) + 1);
            bytes.erase(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
            break;
        }
        }
    }
    return bytes;
}
} // namespace

// Thousands of damaged files through the loader: each is refused or gives a whole table of
// finite samples; nothing crashes, hangs or reads outside the file (the sanitizer build checks
// the reads).
TEST(WaveTableFuzz, DamagedFilesAreRefusedOrGiveWholeTables)
{
    // Two frames: a pure sine and a pure saw.
    const auto table = fixtures::morphingTable(2);
    struct Seed
    {
        const char* extension;
        juce::MemoryBlock bytes;
        int cases;
    };
    const Seed seeds[] = {
        { ".wav", fixtures::wavFile(table, "2048 01000000 wavetable by ondrel"), 10000 },
        { ".wav", fixtures::wavFile(table, {}, 16), 5000 },
        { ".aiff", fixtures::aiffFile(table), 8000 },
        { ".flac", fixtures::flacFile(table), 4000 },
        { ".ogg", fixtures::oggFile(table), 2000 },
    };

    // A fixed seed makes the same damaged files, in the same order, on every run with the same
    // standard library.
    std::mt19937 random(20240611);
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.extension);
        const auto original = toBytes(seed.bytes);
        // Offsets are taken from the undamaged seed, so after insertions or removals they may no
        // longer point at size fields.
        const auto sizeFields = sizeFieldOffsets(original);
        int accepted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < seed.cases; ++i)
        {
            const auto bytes = mutate(original, sizeFields, random);
            // An exact-size heap copy, so that a read past the end is a sanitizer report.
            std::unique_ptr<unsigned char[]> exact(new unsigned char[std::max<size_t>(bytes.size(), 1)]);
            // Only bytes.size() bytes are copied; an empty file passes the one-byte allocation
            // with size 0.
            std::memcpy(exact.get(), bytes.data(), bytes.size());
            const auto contents = decodeWaveTableFile(exact.get(), bytes.size(), seed.extension);
            // A refusal counts as a pass; only accepted results go on to the checks.
            if (! contents)
                continue;
            ++accepted;
            ASSERT_GE(contents->frames, 1) << "case " << i;
            ASSERT_LE(contents->frames, maxWaveTableFileFrames) << "case " << i;
            // The sample count must match the frame count exactly, so a partly filled table fails.
            ASSERT_EQ(contents->samples.size(), static_cast<size_t>(contents->frames) * 2048) << "case " << i;
            for (const float x : contents->samples)
                ASSERT_TRUE(std::isfinite(x)) << "case " << i;
        }
        // Time is measured per seed and only printed; no limit is asserted.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d damaged files, %d read as tables, %.2f s\n", seed.extension, seed.cases, accepted, seconds);
    }
}
