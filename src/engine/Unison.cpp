/*
 * Works out how a note's unison stack is laid out: how many copies the unison_voices value asks
 * for, each copy's pitch factor, which channel each slave plays on, and a gain for the stack.
 */
#include "engine/Unison.h"

#include <cmath>

namespace unison
{
int copiesFor(double unisonVoicesValue)
{
    const auto n = std::lround(100.0 * unisonVoicesValue);
    return n >= 0 && n <= 4 ? static_cast<int>(n) + 1 : 1;
}

DetuneFactors detuneFactors(int copies, double spread)
{
    DetuneFactors factors;
    if (copies < 2)
        return factors;

    // Spread 0.5 gives h = 0.51 and i = 0.01275, so the table holds 1.01275, 0.98725, 1.0051 and
    // 0.9949; spread 0 still detunes slightly, since h stays 0.01.
    const double h = 2.0 * spread * spread + 0.01;
    const double i = 0.025 * h;
    const std::array<double, 4> table { 1.0 + i, 1.0 - i, 1.0 + 0.01 * h, 1.0 - 0.01 * h };

    if (copies % 2 == 1)
    {
        for (int j = 0; j < maxSlaves; ++j)
            factors.slaves[static_cast<size_t>(j)] = table[static_cast<size_t>(j)];
    }
    else
    {
        factors.master = table[0];
        for (int j = 0; j < maxSlaves - 1; ++j)
            factors.slaves[static_cast<size_t>(j)] = table[static_cast<size_t>(j + 1)];
    }
    return factors;
}

bool slavePlaysRight(int copies, int slave)
{
    const bool evenCount = copies == 2 || copies == 4;
    const bool oddSlave = slave % 2 == 1;
    return evenCount != oddSlave;
}

bool masterIsCentred(int copies)
{
    return copies == 3 || copies == 5;
}

float levelFactor(int copies)
{
    return copies <= 1 ? 0.65f : static_cast<float>(0.65 / std::sqrt(copies - 0.35));
}
} // namespace unison
