/*
 * Tests the wavetable file decoder against a 2048-sample frame. The frame count comes from the
 * sample count, and the file extension picks the reader. It checks the frame-blending flag read
 * from a text marker, the refusal of WAV and AIFF files whose header fields are damaged, the
 * zeroing of non-finite samples, and reads from disk that refuse missing, oversized and
 * non-regular files. The helpers find a chunk id in a known-good file and overwrite one field of a
 * copy of it, so each case damages exactly one thing.
 */
#include "WaveTableFixtures.h"
#include "support/Watchdog.h"
#include "wavetables/FrameMarker.h"
#include "wavetables/OscillatorWaveTables.h"
#include "wavetables/WaveTableCache.h"
#include "wavetables/WaveTableFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
// Defaults to ".wav" because the decoder chooses its reader from the extension, not from the
// bytes.
std::optional<WaveTableFileContents> decode(const juce::MemoryBlock& bytes, const char* extension = ".wav")
{
    return decodeWaveTableFile(bytes.getData(), bytes.getSize(), extension);
}

// Writes the least significant byte first, or at position 3 - i when bigEndian, so 0x01020304
// becomes 04 03 02 01 for WAV and 01 02 03 04 for AIFF. The offset plus 4 must lie inside the
// block.
void put32(juce::MemoryBlock& bytes, size_t offset, uint32_t value, bool bigEndian = false)
{
    auto* p = static_cast<unsigned char*>(bytes.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        p[bigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

void put16(juce::MemoryBlock& bytes, size_t offset, uint16_t value, bool bigEndian = false)
{
    auto* p = static_cast<unsigned char*>(bytes.getData()) + offset;
    p[bigEndian ? 1 : 0] = static_cast<unsigned char>(value);
    p[bigEndian ? 0 : 1] = static_cast<unsigned char>(value >> 8);
}

// Scans every byte position rather than walking chunks, so it returns the first match anywhere in
// the block. On a miss it records a test failure and returns 0, so the damage cases still run
// against offset 0.
size_t find(const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp(data + i, id, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << id << " chunk";
    return 0;
}

// The file is paddingBefore bytes of 'x', then the text, then a zero byte, padded with zeros up to
// totalSize. Only the first totalSize bytes are passed to the search, so a text longer than that
// loses its end and its zero byte.
std::optional<bool> markerFlags(const std::string& text, size_t paddingBefore = 40, size_t totalSize = 400)
{
    std::string file(paddingBefore, 'x');
    file += text;
    file.push_back('\0');
    file.resize(std::max(totalSize, file.size()), '\0');
    return frameInterpolationFromMarker(reinterpret_cast<const unsigned char*>(file.data()), totalSize);
}
} // namespace

// A frame is 2048 samples. Lengths that are not a whole number of frames (3000), that exceed 256
// frames, or that are empty are refused, and samples pass through uncounted-down.
TEST(WaveTableFile, FrameCountComesFromTheLength)
{
    struct Case
    {
        int samples;
        int expectedFrames; // 0: refused
    };
    for (const auto& c : { Case { 2048, 1 }, Case { 4096, 2 }, Case { 2048 * 64, 64 }, Case { 2048 * 256, 256 },
                           Case { 3000, 0 }, Case { 2048 * 257, 0 }, Case { 0, 0 } })
    {
        SCOPED_TRACE(c.samples);
        const auto contents = decode(fixtures::wavFile(std::vector<float>(static_cast<size_t>(c.samples), 0.25f)));
        if (c.expectedFrames == 0)
        {
            EXPECT_FALSE(contents.has_value());
            continue;
        }
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->frames, c.expectedFrames);
        EXPECT_EQ(contents->samples.size(), static_cast<size_t>(c.samples));
        EXPECT_FALSE(contents->frameInterpolation.has_value());
    }
}

// Tolerances follow each encoding. 32-bit float WAV must match exactly, 16-bit WAV may differ by
// two quantisation steps of 1/32767, and the lossy ogg file is allowed 0.02.
TEST(WaveTableFile, EveryFormatGivesTheSameTable)
{
    const auto table = fixtures::morphingTable(4);
    struct Case
    {
        const char* extension;
        std::function<juce::MemoryBlock(const std::vector<float>&)> write;
        float tolerance;
    };
    const Case cases[] = {
        { ".wav", [](const auto& s) { return fixtures::wavFile(s); }, 0.0f },
        { ".WAV", [](const auto& s) { return fixtures::wavFile(s, {}, 16); }, 2.0f / 32767 },
        { ".aif", fixtures::aiffFile, 1e-6f },
        { ".aiff", fixtures::aiffFile, 1e-6f },
        { ".flac", fixtures::flacFile, 1e-6f },
        { ".ogg", fixtures::oggFile, 0.02f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extension);
        const auto contents = decode(c.write(table), c.extension);
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->frames, 4);
        ASSERT_EQ(contents->samples.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i)
            ASSERT_NEAR(contents->samples[i], table[i], c.tolerance) << "sample " << i;
    }
}

// WAV bytes decode under ".bwf" but not under ".flac", and FLAC bytes do not decode as ".wav", so
// the extension alone decides the reader.
TEST(WaveTableFile, TheExtensionChoosesTheReader)
{
    const auto wav = fixtures::wavFile(fixtures::morphingTable(1));
    EXPECT_TRUE(decode(wav, ".bwf").has_value());
    EXPECT_FALSE(decode(wav, ".flac").has_value());
    EXPECT_FALSE(decode(wav, ".txt").has_value());
    EXPECT_FALSE(decode(fixtures::flacFile(fixtures::morphingTable(1)), ".wav").has_value());
}

// A marker with nothing after the two numbers gives no flag at all (nullopt), while a malformed
// first number still yields a result rather than refusing the file.
TEST(WaveTableFile, MarkerFlagsSetFrameBlending)
{
    const auto table = fixtures::morphingTable(2);
    struct Case
    {
        std::string marker;
        std::optional<bool> expected;
    };
    for (const auto& c : { Case { "2048 00000000 wavetable by ondrel", false }, Case { "2048 10000000 wavetable by ondrel", true },
                           Case { "2048 40000000 wavetable by ondrel", true }, Case { "2048 50000000 wavetable by ondrel", false },
                           Case { "2048 0000000 wavetable by ondrel", true }, Case { "2048 00000000", std::nullopt },
                           Case { "99999999999999999999 00000000 -1", false } })
    {
        SCOPED_TRACE(c.marker);
        const auto contents = decode(fixtures::wavFile(table, c.marker));
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(contents->frames, 2);
        EXPECT_EQ(contents->frameInterpolation, c.expected);
    }
}

TEST(FrameMarker, IsFoundOnlyInTheFirst160BytesOfLongerFiles)
{
    const std::string text = "<!>2048 00000000 wavetable by ondrel";
    EXPECT_EQ(markerFlags(text), false);
    // Other characters may stand between the "<" and the "!" and after it, as long as the brackets
    // enclose them.
    EXPECT_EQ(markerFlags("<abc!def>2048 10000000 wavetable by ondrel"), true);
    EXPECT_EQ(markerFlags(text, 157 - 3), false);               // ">" at byte 156
    EXPECT_EQ(markerFlags(text, 158), std::nullopt);            // "<" at byte 158, ">" beyond 160
    EXPECT_EQ(markerFlags(text, 10, 160), std::nullopt);        // a file of 160 bytes is not searched
    // The text runs past the 5000 bytes handed over, so its zero byte is never reached, yet the
    // marker is still found.
    EXPECT_EQ(markerFlags("<!>2048 00000000 no zero byte at all " + std::string(5000, 'y'), 40, 5000), false);
    EXPECT_EQ(markerFlags("!><"), std::nullopt);
}

// Files that state sizes they do not have, or formats the readers do not decode, are refused
// before a reader allocates or reads what they claim.
TEST(WaveTableFile, RefusesLyingWavFiles)
{
    // The marker text makes the fixture write a "clm " chunk, so its length field can be damaged
    // too.
    const auto good = fixtures::wavFile(fixtures::morphingTable(2), "2048 00000000 wavetable by ondrel");
    ASSERT_TRUE(decode(good).has_value());
    const size_t fmt = find(good, "fmt ");
    // Each chunk's 4-byte length follows its id, so data + 4 is the data size. In the format
    // chunk, + 8 is the format tag, + 10 the channel count, + 12 the sample rate and + 22 the bits
    // per sample.
    const size_t data = find(good, "data");
    const size_t marker = find(good, "clm ");

    struct Case
    {
        const char* what;
        std::function<void(juce::MemoryBlock&)> damage;
    };
    // Two frames of 2048 mono 32-bit samples make 16384 data bytes, so 2 * 2048 * 4 + 4 claims
    // exactly one sample more than the file holds.
    const Case cases[] = {
        { "RIFF size beyond the file", [](auto& b) { put32(b, 4, static_cast<uint32_t>(b.getSize())); } },
        { "2 GB data size", [&](auto& b) { put32(b, data + 4, 0x7fffffffu); } },
        { "data size 4 GB - 1", [&](auto& b) { put32(b, data + 4, 0xffffffffu); } },
        { "data chunk one sample longer than the file", [&](auto& b) { put32(b, data + 4, 2 * 2048 * 4 + 4); } },
        { "zero-length data chunk", [&](auto& b) { put32(b, data + 4, 0); b.setSize(data + 8); put32(b, 4, static_cast<uint32_t>(data)); } },
        { "truncated in the sound data", [&](auto& b) { b.setSize(data + 8 + 1000); } },
        { "truncated in the header", [&](auto& b) { b.setSize(fmt + 12); } },
        { "marker chunk length beyond the file", [&](auto& b) { put32(b, marker + 4, 0x7ffffff0u); } },
        { "format chunk length beyond the file", [&](auto& b) { put32(b, fmt + 4, 0xfffffff0u); } },
        { "65535 channels", [&](auto& b) { put16(b, fmt + 10, 65535); } },
        { "no channels", [&](auto& b) { put16(b, fmt + 10, 0); } },
        { "12-bit samples", [&](auto& b) { put16(b, fmt + 22, 12); } },
        { "64-bit float samples", [&](auto& b) { put16(b, fmt + 22, 64); } },
        { "compressed format", [&](auto& b) { put16(b, fmt + 8, 2); } },
        { "sample rate 0", [&](auto& b) { put32(b, fmt + 12, 0); } },
        { "short format chunk", [&](auto& b) { put32(b, fmt + 4, 8); } },
        { "no format chunk", [&](auto& b) { std::memcpy(static_cast<char*>(b.getData()) + fmt, "junk", 4); } },
        { "not WAVE", [&](auto& b) { std::memcpy(static_cast<char*>(b.getData()) + 8, "AVI ", 4); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy of the good file, so the damage never accumulates.
        auto bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(decode(bytes).has_value());
    }
}

TEST(WaveTableFile, RefusesLyingAiffFiles)
{
    // AIFF fields are big-endian. In COMM, + 8 is the channel count, + 10 the 32-bit frame count,
    // + 14 the sample size and + 16 the start of the 80-bit sample rate, where 0x7fff is the
    // largest exponent. In SSND, + 8 is the offset to the sound data.
    const auto good = fixtures::aiffFile(fixtures::morphingTable(2));
    ASSERT_TRUE(decode(good, ".aiff").has_value());
    const size_t comm = find(good, "COMM");
    const size_t ssnd = find(good, "SSND");

    struct Case
    {
        const char* what;
        std::function<void(juce::MemoryBlock&)> damage;
    };
    const Case cases[] = {
        { "FORM size beyond the file", [](auto& b) { put32(b, 4, static_cast<uint32_t>(b.getSize()), true); } },
        { "2 GB sound data", [&](auto& b) { put32(b, ssnd + 4, 0x7ffffffeu, true); } },
        { "more frames than sound data", [&](auto& b) { put32(b, comm + 10, 3 * 2048, true); } },
        { "sound offset beyond its chunk", [&](auto& b) { put32(b, ssnd + 8, 0x40000000u, true); } },
        { "odd chunk length", [&](auto& b) { put32(b, comm + 4, 19, true); } },
        { "65535 channels", [&](auto& b) { put16(b, comm + 8, 65535, true); } },
        { "13-bit samples", [&](auto& b) { put16(b, comm + 14, 13, true); } },
        { "absurd sample rate", [&](auto& b) { put16(b, comm + 16, 0x7fff, true); } },
        { "truncated", [&](auto& b) { b.setSize(ssnd + 100); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(decode(bytes, ".aiff").has_value());
    }
}

TEST(WaveTableFile, NonFiniteSamplesReadAsZero)
{
    auto samples = fixtures::morphingTable(1);
    // NaN and infinity become 0.0, and the neighbouring sample 12 is left exactly as written.
    samples[10] = std::numeric_limits<float>::quiet_NaN();
    samples[11] = std::numeric_limits<float>::infinity();
    const auto contents = decode(fixtures::wavFile(samples));
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->samples[10], 0.0f);
    EXPECT_EQ(contents->samples[11], 0.0f);
    EXPECT_EQ(contents->samples[12], samples[12]);
}

TEST(WaveTableFile, ReadsFromDiskAndRefusesMissingOrOversizedFiles)
{
    const fixtures::TemporaryFolder temp;
    const auto file = temp.write("table.wav", fixtures::wavFile(fixtures::morphingTable(3)));
    const auto contents = readWaveTableFile(file);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->frames, 3);
    EXPECT_FALSE(readWaveTableFile(temp.folder.getChildFile("missing.wav")).has_value());
    // A directory is refused just like a missing file.
    EXPECT_FALSE(readWaveTableFile(temp.folder).has_value());

    const auto huge = temp.folder.getChildFile("huge.wav");
    {
        juce::FileOutputStream out(huge);
        // Positioning at maxWaveTableFileBytes and writing one byte makes the file one byte over
        // the limit without writing that much data.
        out.setPosition(maxWaveTableFileBytes); // sparse: no real data written
        out.writeByte(0);
    }
    EXPECT_FALSE(readWaveTableFile(huge).has_value());
}

// A wavetable name in a patch may name anything on the machine. /dev/zero has no size and
// never ends; opening a FIFO for reading waits for a writer that never comes. Only regular
// files are read, without waiting, and the usual message says the table could not be loaded.
TEST(WaveTableFile, NamesOfDevicesAndFifosAreRefusedWithoutWaiting)
{
    const fixtures::TemporaryFolder temp;
    const auto fifo = temp.folder.getChildFile("fifo.wav");
    // Permission 0600 is enough, since no writer ever opens the FIFO; a blocking open would hang
    // here.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToZero = temp.folder.getChildFile("zero.wav");
    // The symbolic link has a ".wav" name, so a check on the extension alone would not stop it.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(linkToZero, true));
    const auto good = temp.write("good.wav", fixtures::wavFile(fixtures::morphingTable(2)));

    WaveTableCache cache;
    OscillatorWaveTables tables(cache);
    ASSERT_TRUE(tables.changeWaveTableTo(0, good.getFullPathName()).changed);
    // This table must still be playing after every refused change.
    const auto playing = tables.slot(0).current().table;

    testsupport::Watchdog watchdog;
    for (const juce::File& file : { juce::File("/dev/zero"), juce::File("/dev/urandom"), fifo, linkToZero, temp.folder })
    {
        const auto what = file.getFullPathName();
        // The watchdog is re-armed with each path, so a read that hangs is reported under that
        // file's name.
        watchdog.arm(what.toStdString());
        EXPECT_FALSE(readWaveTableFile(file).has_value()) << what;
        const auto change = tables.changeWaveTableTo(0, what);
        EXPECT_FALSE(change.changed) << what;
        // The message numbers oscillators from 1, so slot 0 is reported as "osc 1".
        EXPECT_EQ(change.message, "failed to load wavetable for osc 1") << what;
        EXPECT_EQ(tables.slot(0).current().table, playing) << what;
    }
    watchdog.disarm();
    // A regular file still reads after the refusals, so nothing was left in a broken state.
    EXPECT_TRUE(readWaveTableFile(good).has_value());
}
