#pragma once

#include <array>

// How a note is spread over its unison copies: the master and up to four slaves.
namespace unison
{
constexpr int maxCopies = 5;
constexpr int maxSlaves = maxCopies - 1;

// The unison_voices choice: n = round(100 v); 0..4 gives n + 1 copies, anything else 1.
int copiesFor(double unisonVoicesValue);

struct DetuneFactors
{
    double master = 1.0;
    std::array<double, maxSlaves> slaves { 1.0, 1.0, 1.0, 1.0 };
};

// Pitch factors of the copies for a spread value 0..1. An odd count keeps the master in tune
// and places slaves around it; an even count detunes the master too.
DetuneFactors detuneFactors(int copies, double spread);

// True when slave j plays on the right channel, false for the left.
bool slavePlaysRight(int copies, int slave);

// The master's own oscillators sit in the middle, in both channels, for these counts.
bool masterIsCentred(int copies);
constexpr float centredLevel = 0.7f;

// Gain that keeps the loudness of the stack near that of one copy.
float levelFactor(int copies);
} // namespace unison
