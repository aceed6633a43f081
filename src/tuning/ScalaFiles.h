#pragma once

#include <optional>
#include <string>
#include <vector>

// Readers for the two text formats of the Scala tuning program: scale files (.scl) and
// keyboard mappings (.kbm). Both come from strangers, so every number is range-checked and
// every error names the line it was found on.
namespace tuning
{
// No scale or mapping Ondrel could use comes near these; larger ones are refused.
constexpr int maxPitches = 1024;
constexpr double maxCents = 1.0e6;
constexpr int maxDegree = 100000;
constexpr double maxReferenceHz = 100000.0;

struct ReadError
{
    int line = 0; // 1-based; the line the reader stopped at
    std::string message;

    std::string text() const { return "line " + std::to_string(line) + ": " + message; }
};

// A scale: its pitches above the unison 1/1 in cents, ascending in practice; the last one is
// the period at which the scale repeats (usually 1200 cents, the octave).
struct Scale
{
    std::string description;
    std::vector<double> cents;

    int size() const { return static_cast<int>(cents.size()); }
    double period() const { return cents.back(); }
    // The pitch of any degree, in cents above degree 0: degree size() is one period up, -1 is
    // the scale's last pitch one period down, and so on.
    double centsOfDegree(long degree) const;
};

// Which key plays which degree, and which key sounds at which frequency.
struct KeyboardMapping
{
    static constexpr int unmapped = -1;

    int mapSize = 0;             // 0: linear, every key the next degree
    int firstNote = 0;           // keys outside first..last do not sound
    int lastNote = 127;
    int middleNote = 60;         // the key of degree 0
    int referenceNote = 60;      // the key whose frequency is given
    double referenceHz = 261.6255653005986; // middle C with A4 at 440 Hz
    int octaveDegree = 0;        // the degree one repeat of the mapping moves by; 0: the scale's size
    std::vector<int> degrees;    // per key of one repeat: a degree or `unmapped`

    // The degree key `note` plays, and how many repeats of the mapping lie between it and the
    // middle key; false when the key is not mapped (its range is not checked here).
    bool degreeOf(int note, long& degree, long& repeats) const;
};

template <typename T>
struct Read
{
    std::optional<T> value;
    ReadError error;
};

// Comment lines start with "!". A scale: a description line (possibly empty), the number of
// pitches, then one pitch per line: a number with a "." is cents, otherwise a ratio "p/q" or
// a whole number "p". Only a line's first word counts; the rest is a label.
Read<Scale> readScale(const std::string& text);

// A mapping: map size, first and last key, middle key, reference key, reference frequency,
// formal octave degree, then one line per key of the map: a degree or "x" (not mapped); lines
// missing at the end are keys not mapped.
Read<KeyboardMapping> readKeyboardMapping(const std::string& text);

// The text of twelve-tone equal temperament as a scale file.
std::string equalTemperamentScaleText();
} // namespace tuning
