/*
 * Parses Scala scale and keyboard-mapping text into Scale and KeyboardMapping. Each reader returns
 * either the value or a ReadError that carries the line number where reading stopped. Both readers
 * first refuse text holding a zero byte. They then pull lines through Lines, which drops '!'
 * comments and, on request, blank lines, while keeping line numbers of the raw file. centsOfDegree
 * and degreeOf share floorDivide to split a degree or key offset into whole repeats and a
 * remainder.
 */
#include "tuning/ScalaFiles.h"

#include <charconv>
#include <cmath>

namespace tuning
{
namespace
{
// The file's lines, 1-based, ends of lines ("\n", "\r\n" or "\r") taken off.
class Lines
{
public:
    // "\r\n" ends one line, not two. A last line without an ending is kept, but nothing is added
    // after a final line ending: "a\n\n" gives "a" and "".
    explicit Lines(const std::string& text)
    {
        std::string line;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            if (c == '\r' || c == '\n')
            {
                lines.push_back(line);
                line.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            }
            else
            {
                line += c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
    }

    // The next line that is not a comment, and blank lines too unless skipBlank. False at
    // the end of the file.
    bool next(std::string& line, bool skipBlank)
    {
        while (position < lines.size())
        {
            const std::string& candidate = lines[position++];
            // Only a '!' in the very first column marks a comment; an indented one does not.
            if (!candidate.empty() && candidate[0] == '!')
                continue;
            // A line holding only spaces and tabs counts as blank.
            if (skipBlank && firstWord(candidate).empty())
                continue;
            line = candidate;
            return true;
        }
        return false;
    }

    // The number of the line next() returned last; at the end of the file, the last line's.
    int number() const { return static_cast<int>(position == 0 ? 1 : position); }

    // Only spaces and tabs separate words: "  3/2 fifth" gives "3/2", and a blank line gives an
    // empty string.
    static std::string firstWord(const std::string& line)
    {
        const auto begin = line.find_first_not_of(" \t");
        if (begin == std::string::npos)
            return {};
        const auto end = line.find_first_of(" \t", begin);
        return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }

private:
    std::vector<std::string> lines;
    size_t position = 0;
};

// Counts lines by '\n' alone, so with lone '\r' endings the reported number stays 1.
std::optional<ReadError> notText(const std::string& text)
{
    int line = 1;
    for (char c : text)
    {
        if (c == '\0')
            return ReadError { line, "holds a zero byte: this is not a text file" };
        if (c == '\n')
            ++line;
    }
    return std::nullopt;
}

// A whole word of decimal digits, at most `maximum`.
std::optional<long long> wholeNumber(const std::string& word, long long maximum)
{
    // Admitting digits only keeps signs, spaces and hex prefixes out. from_chars then refuses
    // values too large for long long, and the explicit test refuses anything above maximum.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<double> decimal(std::string word)
{
    // from_chars takes no leading '+', so one is dropped here.
    if (!word.empty() && word[0] == '+')
        word.erase(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Texts such as "inf" and "nan" parse but are not finite, and values past the double range
    // come back as an error; both are refused.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A pitch word in cents; an empty string on success, else why the word is refused.
std::string readPitch(const std::string& word, double& cents)
{
    // A '.' anywhere makes the word cents, so "700.0" is read as cents and "3/2" or "2" as a
    // ratio.
    if (word.find('.') != std::string::npos)
    {
        const auto value = decimal(word);
        if (!value)
            return "'" + word + "' is not a number of cents";
        if (std::abs(*value) > maxCents)
            return "'" + word + "' cents is out of range (at most " + std::to_string(static_cast<long>(maxCents)) + " either way)";
        cents = *value;
        return {};
    }
    const auto slash = word.find('/');
    const std::string numerator = word.substr(0, slash);
    const std::string denominator = slash == std::string::npos ? std::string("1") : word.substr(slash + 1);
    // Checked only to give a clearer message; wholeNumber would refuse the '-' anyway.
    if (!numerator.empty() && numerator[0] == '-')
        return "'" + word + "' is a negative ratio";
    // Both parts stay at or below 10^18, within long long; they are converted to double only for
    // log2.
    constexpr long long largest = 1000000000000000000LL;
    const auto p = wholeNumber(numerator, largest);
    const auto q = wholeNumber(denominator, largest);
    if (!p || !q)
        return "'" + word + "' is neither cents (a number with a '.') nor a ratio such as 3/2";
    // The denominator is checked first, so "0/0" reports a zero denominator.
    if (*q == 0)
        return "'" + word + "' has a zero denominator";
    if (*p == 0)
        return "'" + word + "' is a zero ratio";
    // For example, 3/2 gives 1200 × (log2 3 − log2 2) ≈ 701.955 cents, and a bare "2" becomes 2/1,
    // 1200 cents.
    cents = 1200.0 * (std::log2(static_cast<double>(*p)) - std::log2(static_cast<double>(*q)));
    return {};
}

// Rounds the quotient toward negative infinity rather than toward zero. For -1 and 12, C++
// division gives 0 with remainder -1; the signs differ, so the result is -1. b must not be 0.
long floorDivide(long a, long b)
{
    const long quotient = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}
} // namespace

// Needs at least one pitch, which readScale demands. The degree is split as repeats × n + step
// with step from 0 to n−1. Step 0 is a whole number of periods, and step k adds cents[k−1]. With
// 12 pitches and period() at 1200, degree -1 gives repeats -1 and step 11, so -1200 + cents[10].
double Scale::centsOfDegree(long degree) const
{
    const long n = size();
    const long repeats = floorDivide(degree, n);
    const long step = degree - repeats * n;
    return static_cast<double>(repeats) * period() + (step == 0 ? 0.0 : cents[static_cast<size_t>(step - 1)]);
}

Read<Scale> readScale(const std::string& text)
{
    if (const auto error = notText(text))
        return { std::nullopt, *error };
    Lines lines(text);
    Scale scale;
    std::string line;
    // The description may be blank, so blank lines are not skipped here; comment lines still are.
    if (!lines.next(line, false))
        return { std::nullopt, { lines.number(), "the file ends before its description line" } };
    const auto begin = line.find_first_not_of(" \t");
    // Leading spaces and tabs are removed; the rest of the line, trailing blanks included, is kept
    // as the description.
    scale.description = begin == std::string::npos ? std::string() : line.substr(begin);

    if (!lines.next(line, true))
        return { std::nullopt, { lines.number(), "the file ends before the number of pitches" } };
    const std::string countWord = Lines::firstWord(line);
    const auto count = wholeNumber(countWord, maxPitches);
    if (!count)
    {
        // Tells an all-digit word that is too large apart from a word that is no number at all.
        const bool isNumber = !countWord.empty() && countWord.find_first_not_of("0123456789") == std::string::npos;
        return { std::nullopt, { lines.number(), isNumber ? "more than " + std::to_string(maxPitches) + " pitches"
                                                          : "'" + countWord + "' is not a number of pitches" } };
    }
    if (*count == 0)
        return { std::nullopt, { lines.number(), "a scale needs at least one pitch, its period" } };

    // Lines after the last declared pitch are never read.
    for (long long k = 0; k < *count; ++k)
    {
        if (!lines.next(line, true))
            return { std::nullopt, { lines.number(), "the file ends after " + std::to_string(k) + " of " + std::to_string(*count) + " pitches" } };
        double cents = 0.0;
        // Only the first word of a pitch line is read; the rest of the line is free text.
        if (const auto why = readPitch(Lines::firstWord(line), cents); !why.empty())
            return { std::nullopt, { lines.number(), why } };
        scale.cents.push_back(cents);
    }
    return { std::move(scale), {} };
}

bool KeyboardMapping::degreeOf(int note, long& degree, long& repeats) const
{
    const long offset = static_cast<long>(note) - middleNote;
    // With a map size of 0, every key's degree is its signed distance from the middle key, with no
    // repeats.
    if (mapSize == 0)
    {
        degree = offset;
        repeats = 0;
        return true;
    }
    // For example, with a map size of 12 and middle key 60, key 57 gives offset -3, repeats -1 and
    // index 9.
    repeats = floorDivide(offset, mapSize);
    const long index = offset - repeats * mapSize;
    // A key is unmapped when its index lies past the entries the file listed, or when its entry is
    // x.
    if (index >= static_cast<long>(degrees.size()) || degrees[static_cast<size_t>(index)] == unmapped)
        return false;
    degree = degrees[static_cast<size_t>(index)];
    return true;
}

Read<KeyboardMapping> readKeyboardMapping(const std::string& text)
{
    if (const auto error = notText(text))
        return { std::nullopt, *error };
    Lines lines(text);
    KeyboardMapping mapping;
    std::string line;

    // The seven header lines, each a whole number within its range but the frequency.
    struct Field
    {
        const char* what;
        int* value;
        int maximum;
    };
    // Read in this order, as the file lists them. The last-key test can run as soon as that field
    // is read, because the first key comes before it.
    const Field before[] = { { "the map size", &mapping.mapSize, maxPitches },
                             { "the first key", &mapping.firstNote, 127 },
                             { "the last key", &mapping.lastNote, 127 },
                             { "the middle key", &mapping.middleNote, 127 },
                             { "the reference key", &mapping.referenceNote, 127 } };
    // Remembered so that an unmapped reference key, found only after the whole table is read, is
    // reported on its own line.
    int referenceLine = 0;
    const auto readField = [&](const Field& field) -> std::optional<ReadError> {
        if (!lines.next(line, true))
            return ReadError { lines.number(), std::string("the file ends before ") + field.what };
        const std::string word = Lines::firstWord(line);
        const auto value = wholeNumber(word, field.maximum);
        if (!value)
            return ReadError { lines.number(), "'" + word + "' is not " + field.what + " (a whole number from 0 to " + std::to_string(field.maximum) + ")" };
        *field.value = static_cast<int>(*value);
        return std::nullopt;
    };
    for (const auto& field : before)
    {
        if (const auto error = readField(field))
            return { std::nullopt, *error };
        if (field.value == &mapping.lastNote && mapping.lastNote < mapping.firstNote)
            return { std::nullopt, { lines.number(), "the last key lies below the first" } };
        if (field.value == &mapping.referenceNote)
            referenceLine = lines.number();
    }

    if (!lines.next(line, true))
        return { std::nullopt, { lines.number(), "the file ends before the reference frequency" } };
    const std::string frequencyWord = Lines::firstWord(line);
    const auto frequency = decimal(frequencyWord);
    if (!frequency || *frequency <= 0.0 || *frequency > maxReferenceHz)
        return { std::nullopt, { lines.number(), "'" + frequencyWord + "' is not a reference frequency (hertz, above 0 and at most 100000)" } };
    mapping.referenceHz = *frequency;

    // The octave degree follows the frequency in the file, so it is read apart from the other
    // whole-number fields.
    if (const auto error = readField({ "the formal octave degree", &mapping.octaveDegree, maxDegree }))
        return { std::nullopt, *error };

    for (int k = 0; k < mapping.mapSize; ++k)
    {
        // A table shorter than the map size is accepted, and degreeOf reports the missing keys as
        // unmapped. Lines past mapSize entries are never read.
        if (!lines.next(line, true))
            break; // the keys left are not mapped
        const std::string word = Lines::firstWord(line);
        if (word == "x" || word == "X")
        {
            mapping.degrees.push_back(KeyboardMapping::unmapped);
            continue;
        }
        const auto degree = wholeNumber(word, maxDegree);
        if (!degree)
            return { std::nullopt, { lines.number(), "'" + word + "' is neither a scale degree (0 to " + std::to_string(maxDegree) + ") nor x" } };
        mapping.degrees.push_back(static_cast<int>(*degree));
    }

    long degree = 0, repeats = 0;
    // Checked only after the whole table is read, since the reference key's entry may come from
    // any line of it.
    if (!mapping.degreeOf(mapping.referenceNote, degree, repeats))
        return { std::nullopt, { referenceLine, "the reference key " + std::to_string(mapping.referenceNote) + " is not mapped to a degree" } };
    return { std::move(mapping), {} };
}

std::string equalTemperamentScaleText()
{
    // Lists 100.0 to 1200.0 cents after the count, one per line, each with a '.' so that readScale
    // takes them as cents. The last entry is the period.
    std::string text = "! Twelve-tone equal temperament\n12-tone equal temperament\n12\n";
    for (int k = 1; k <= 12; ++k)
        text += std::to_string(100 * k) + ".0\n";
    return text;
}
} // namespace tuning
