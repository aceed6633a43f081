#include "engine/FrequencyTable.h"

#include <cmath>

const std::array<double, 128>& freqtab()
{
    // Built by repeated multiplication in extended precision, so each step's rounding stays
    // below what a double can show.
    static const std::array<double, 128> table = [] {
        std::array<double, 128> notes {};
        const long double semitone = std::pow(2.0L, 1.0L / 12.0L);
        long double frequency = 8.1757989156437L;
        for (auto& note : notes)
        {
            note = static_cast<double>(frequency);
            frequency *= semitone;
        }
        return notes;
    }();
    return table;
}

double noteIncrement(int note, double sampleRate)
{
    return freqtab()[static_cast<size_t>(note & 127)] / sampleRate;
}
