#pragma once

#include <cstddef>

// A check of the chunk structure of RIFF/WAVE and FORM/AIFF(C) files before a format reader
// sees them. The readers trust the sizes a file states: a chunk length beyond the end of the
// file makes them allocate what the length says, a format chunk with absurd channel counts or
// bit depths makes them loop or read garbage. This walks every chunk and refuses a file when
// any stated size reaches beyond its container, when the format or sound-data chunk is
// missing, repeated, too short or out of order, when the channels or bit depth are outside what
// the readers decode, or when the sound data is shorter than the header says.
//
// Files of other formats (FLAC, Ogg Vorbis) are left to their decoders and pass.
bool hasSoundChunkStructure(const unsigned char* bytes, size_t size);

// The most channels a wavetable file may have; only the first is read.
constexpr int maxWaveTableFileChannels = 64;
