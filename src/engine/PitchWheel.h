#pragma once

// A 14-bit pitch-wheel value as a position from -1 (0) through 0 (8192) to +1 (16383): the two
// halves have different lengths, so each is scaled by its own.
inline double pitchWheelPosition(int value)
{
    constexpr int centre = 8192;
    if (value == centre)
        return 0.0;
    return value < centre ? (value - centre) / 8192.0 : (value - centre) / 8191.0;
}
