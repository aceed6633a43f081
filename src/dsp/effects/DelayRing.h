#pragma once

#include "dsp/ZeroedBuffer.h"

#include <algorithm>
#include <cmath>

// A circular delay line of fixed length, written one sample at a time or a block at a time,
// read a fractional number of samples behind a position with linear interpolation. Memory is
// taken once by allocate(); nothing after it allocates. A ring costs resident memory only as
// far as it has been written: an effect that is switched off keeps its ring unmapped.
class DelayRing
{
public:
    void allocate(int length)
    {
        samples = dsp::ZeroedBuffer<float>(static_cast<size_t>(length));
        writeIndex = 0;
        wrapped = false;
    }
    // Zeros what was written and starts writing at the beginning again (the ring holds zeros
    // only, so no reader can tell where it starts).
    void clear()
    {
        std::fill_n(samples.data(), wrapped ? length() : writeIndex, 0.0f);
        writeIndex = 0;
        wrapped = false;
    }

    int length() const { return static_cast<int>(samples.size()); }
    int getWriteIndex() const { return writeIndex; }

    // Wraps an index that lies at most one length outside the ring.
    int wrap(int index) const
    {
        const int n = length();
        return index < 0 ? index + n : (index >= n ? index - n : index);
    }

    // The value `delay` samples before position (an index into the ring):
    // frac * ring[position - k - 1] + (1 - frac) * ring[position - k], k = floor(delay).
    // delay must lie in 0 .. length - 1.
    float readBehind(int position, float delay) const
    {
        const int whole = static_cast<int>(delay);
        const float frac = delay - static_cast<float>(whole);
        const int newer = wrap(position - whole);
        const int older = newer == 0 ? length() - 1 : newer - 1;
        return frac * samples[static_cast<size_t>(older)] + (1.0f - frac) * samples[static_cast<size_t>(newer)];
    }

    // Writes one sample at the write position and moves it on.
    void push(float x)
    {
        samples[static_cast<size_t>(writeIndex)] = x;
        if (++writeIndex == length())
        {
            writeIndex = 0;
            wrapped = true;
        }
    }

    // Writes n samples at the write position (wrapping) and moves it on.
    void write(const float* in, int n)
    {
        const int first = std::min(n, length() - writeIndex);
        std::copy(in, in + first, samples.data() + writeIndex);
        std::copy(in + first, in + n, samples.data());
        wrapped = wrapped || writeIndex + n >= length();
        writeIndex = wrap(writeIndex + n);
    }

    float at(int index) const { return samples[static_cast<size_t>(index)]; }

private:
    dsp::ZeroedBuffer<float> samples;
    int writeIndex = 0;
    // Whether the writes have gone all the way round: until then only the samples before the
    // write index can hold anything.
    bool wrapped = false;
};
