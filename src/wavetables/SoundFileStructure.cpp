/*
 * Checks that a byte buffer laid out as a WAVE or AIFF/AIFC file has a chunk structure the sound
 * reader can walk. Every chunk must lie inside the container's declared size, one format chunk
 * must come before one data chunk, and the format must have 1 to maxWaveTableFileChannels channels
 * with integer or 32-bit float samples. hasSoundChunkStructure picks the walker by the first four
 * bytes. It rejects RF64 and RIFX and passes any other data as true.
 */
#include "wavetables/SoundFileStructure.h"

#include <cstdint>
#include <cstring>

namespace
{
bool hasId(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

uint32_t littleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t littleEndian16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
uint16_t bigEndian16(const unsigned char* p) { return uint16_t(p[1] | p[0] << 8); }

bool isIntegerDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
bool isChannelCount(unsigned channels) { return channels >= 1 && channels <= maxWaveTableFileChannels; }

struct WavFormat
{
    unsigned channels = 0;
    unsigned bits = 0;
};

// Reads the standard fmt fields, all little-endian: format tag at 0, channels at 2, sample rate at
// 4 and bits per sample at 14. The first 16 bytes must be present.
bool readWavFormat(const unsigned char* body, uint32_t length, WavFormat& format)
{
    if (length < 16)
        return false;
    const unsigned tag = littleEndian16(body);
    format.channels = littleEndian16(body + 2);
    const uint32_t sampleRate = littleEndian32(body + 4);
    format.bits = littleEndian16(body + 14);
    if (! isChannelCount(format.channels) || sampleRate == 0 || sampleRate > 0x7fffffffu)
        return false;

    bool isFloat = tag == 3;
    // The extensible form needs 40 bytes. The first four bytes of its sub-format, at offset 24,
    // must hold 1 (integer) or 3 (float), as the tag does otherwise.
    if (tag == 0xfffe)
    {
        if (length < 40)
            return false;
        const uint32_t subFormat = littleEndian32(body + 24);
        if (subFormat != 1 && subFormat != 3)
            return false;
        isFloat = subFormat == 3;
    }
    else if (tag != 1 && tag != 3)
    {
        return false;
    }
    // Float data is accepted only at 32 bits; integer data at 8, 16, 24 or 32 bits.
    return isFloat ? format.bits == 32 : isIntegerDepth(format.bits);
}

bool hasSoundWavStructure(const unsigned char* bytes, size_t size)
{
    if (size < 12 || ! hasId(bytes + 8, "WAVE"))
        return false;
    // The RIFF size counts from byte 8, so a declared 100 gives riffEnd 108, which must not pass
    // the buffer end; bytes after it are not looked at.
    const uint64_t riffEnd = 8 + uint64_t(littleEndian32(bytes + 4));
    if (riffEnd > size)
        return false;

    bool haveFormat = false, haveData = false;
    WavFormat format;
    for (uint64_t pos = 12; pos + 8 <= riffEnd;)
    {
        const unsigned char* header = bytes + pos;
        const uint32_t length = littleEndian32(header + 4);
        const uint64_t bodyEnd = pos + 8 + length;
        if (bodyEnd > riffEnd)
            return false;

        if (hasId(header, "fmt "))
        {
            // A second fmt chunk, or one that comes after data, fails the check.
            if (haveFormat || haveData || ! readWavFormat(header + 8, length, format))
                return false;
            haveFormat = true;
        }
        else if (hasId(header, "data"))
        {
            // The data chunk must hold at least one frame: stereo 24-bit needs 6 bytes.
            if (haveData || ! haveFormat || length < format.channels * format.bits / 8)
                return false;
            haveData = true;
        }
        // Odd lengths are followed by a pad byte: a 5-byte chunk at 12 ends at 25, and the next
        // header is read at 26.
        pos = bodyEnd + (length & 1);
    }
    return haveFormat && haveData;
}

bool readAiffFormat(const unsigned char* body, uint32_t length, WavFormat& format, uint32_t& frames)
{
    if (length < 18)
        return false;
    // COMM fields, big-endian: channels at 0, frame count at 2, bits at 6, then the 10-byte rate
    // from offset 8.
    format.channels = bigEndian16(body);
    frames = bigEndian32(body + 2);
    format.bits = bigEndian16(body + 6);
    if (! isChannelCount(format.channels) || ! isIntegerDepth(format.bits))
        return false;

    // An 80-bit float sample rate; the reader takes rates of 1 Hz to 2^29 Hz.
    const unsigned char* rate = body + 8;
    if (rate[0] != 0x40 || rate[1] > 0x1c)
        return false;
    const uint32_t mantissa = bigEndian32(rate + 2);
    if ((mantissa >> (16414 - bigEndian16(rate))) == 0)
        return false;

    // A longer COMM, as AIFC writes, carries a four-byte compression type at 18; only
    // uncompressed, byte-swapped or 32-bit float types pass.
    if (length > 18)
    {
        const unsigned char* compression = body + 18;
        if (length < 22)
            return false;
        if (hasId(compression, "fl32") || hasId(compression, "FL32"))
            return format.bits == 32;
        return hasId(compression, "NONE") || hasId(compression, "twos") || hasId(compression, "sowt");
    }
    return true;
}

bool hasSoundAiffStructure(const unsigned char* bytes, size_t size)
{
    if (size < 12 || ! (hasId(bytes + 8, "AIFF") || hasId(bytes + 8, "AIFC")))
        return false;
    const uint64_t formEnd = 8 + uint64_t(bigEndian32(bytes + 4));
    if (formEnd > size)
        return false;

    bool haveFormat = false, haveData = false;
    WavFormat format;
    uint32_t frames = 0;
    for (uint64_t pos = 12; pos + 8 <= formEnd;)
    {
        const unsigned char* header = bytes + pos;
        const unsigned char* body = header + 8;
        const uint32_t length = bigEndian32(header + 4);
        const uint64_t bodyEnd = pos + 8 + length;
        // The reader steps from chunk to chunk without the pad byte of odd lengths, so it would
        // read the next chunk's header one byte early.
        if (bodyEnd > formEnd || (length & 1) != 0)
            return false;

        if (hasId(header, "COMM"))
        {
            if (haveFormat || ! readAiffFormat(body, length, format, frames))
                return false;
            haveFormat = true;
        }
        else if (hasId(header, "SSND"))
        {
            if (haveData || ! haveFormat || length < 8)
                return false;
            // SSND begins with an offset and a block size of four bytes each; the offset counts
            // from the end of these eight bytes.
            const uint64_t offset = bigEndian32(body);
            if (8 + offset > length)
                return false;
            // Counts the whole frames left after the header and offset. Example: length 1000,
            // offset 0, stereo 16-bit gives (1000 - 8) / 4 = 248, and COMM's frame count must not
            // exceed that.
            const uint64_t available = (length - 8 - offset) / (format.channels * format.bits / 8);
            if (frames > available)
                return false;
            haveData = true;
        }
        else if (hasId(header, "MARK") || hasId(header, "COMT"))
        {
            // Counted records of at least 8 bytes each.
            if (length < 2 || uint64_t(bigEndian16(body)) * 8 > length - 2)
                return false;
        }
        pos = bodyEnd;
    }
    return haveFormat && haveData;
}
} // namespace

bool hasSoundChunkStructure(const unsigned char* bytes, size_t size)
{
    // Under four bytes there is no container id to check, so the buffer passes.
    if (size < 4)
        return true;
    if (hasId(bytes, "RIFF"))
        return hasSoundWavStructure(bytes, size);
    if (hasId(bytes, "RF64") || hasId(bytes, "RIFX"))
        return false; // never wavetable-sized; the 64-bit size chunk is not checked here
    if (hasId(bytes, "FORM"))
        return hasSoundAiffStructure(bytes, size);
    return true;
}
