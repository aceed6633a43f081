#pragma once

#include "MinBlepDesign.h"

#include <cstddef>
#include <string>
#include <vector>

// The byte form of the raw step table, shared by the embedded resource and the cache file:
// a 4-byte header (00 01 00 01, not checked) and kRawLength big-endian IEEE-754 floats.
namespace minblep
{
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEncodedSize = kHeaderSize + 4 * static_cast<std::size_t>(kRawLength); // 262152

// "minBlep_32_256_4" for the table Ondrel uses.
std::string settingsToFilename(int zeroCrossings, int phases, int oversampling, bool minimumPhase);

std::vector<unsigned char> encodeRawTable(const std::vector<float>& raw);

// Throws std::runtime_error("malformed data") when the bytes end early or hold a value
// that is not a finite number. Bytes past the table are ignored.
std::vector<float> decodeRawTable(const unsigned char* data, std::size_t size);
} // namespace minblep
