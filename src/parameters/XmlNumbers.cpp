/*
 * Reads and writes the numbers in patch XML. It has a 20-digit writer, a saturating leading-digit
 * integer parser and a locale-independent double parser, and the attribute readers pass an
 * element's attribute text to those parsers.
 */
#include "parameters/XmlNumbers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

juce::String formatDecimal20(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.20g", value);
    return text;
}

int leadingInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long magnitude = 0;
    // Capping at INT_MAX + 1 keeps magnitude * 10 within long long and still lets "-2147483648"
    // read as INT_MIN; "99999999999" reads as INT_MAX.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(limit, magnitude * 10 + static_cast<long long>(*p - '0'));
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double exactDouble(const juce::String& text)
{
    const std::string digits = text.trim().toStdString();
    const char* begin = digits.c_str();
    // std::from_chars rejects a leading '+', so it is skipped here. Trailing junk after a number
    // is ignored, while out-of-range text such as "1e999" reads as 0.
    if (!digits.empty() && digits[0] == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, digits.c_str() + digits.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

int readIntAttribute(const juce::XmlElement& element, const char* name)
{
    return leadingInt(element.getStringAttribute(name));
}

double readDoubleAttribute(const juce::XmlElement& element, const char* name)
{
    return exactDouble(element.getStringAttribute(name));
}
