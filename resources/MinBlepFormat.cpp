/*
 * Converts the raw step table to and from its byte form and names the file for a set of table
 * settings. encodeRawTable and decodeRawTable are inverses: the decoder skips the header the
 * encoder writes and reads the same fixed count of big-endian floats.
 */
#include "MinBlepFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace minblep
{
std::string settingsToFilename(int zeroCrossings, int phases, int oversampling, bool minimumPhase)
{
    // With 32, 256, 4 and minimum phase this gives "minBlep_32_256_4".
    std::string name = "minBlep_" + std::to_string(zeroCrossings) + "_" + std::to_string(phases) + "_" + std::to_string(oversampling);
    if (!minimumPhase)
        name += "_nominimumphase";
    return name;
}

std::vector<unsigned char> encodeRawTable(const std::vector<float>& raw)
{
    std::vector<unsigned char> bytes { 0x00, 0x01, 0x00, 0x01 };
    bytes.reserve(kHeaderSize + 4 * raw.size());
    for (float value : raw)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Most significant byte first, so 1.0f (bits 0x3F800000) becomes 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    return bytes;
}

std::vector<float> decodeRawTable(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size < kEncodedSize)
        throw std::runtime_error("malformed data");

    std::vector<float> raw(static_cast<std::size_t>(kRawLength));
    // The header bytes are skipped without being compared.
    const unsigned char* p = data + kHeaderSize;
    for (float& value : raw)
    {
        const std::uint32_t bits = std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3];
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            throw std::runtime_error("malformed data");
        p += 4;
    }
    return raw;
}
} // namespace minblep
