#include "wavetables/FrameMarker.h"

#include <algorithm>
#include <string>

namespace
{
constexpr size_t searchLength = 160;
// The marker text is a line of a few dozen characters; a longer run without a zero byte is
// not read to its end.
constexpr size_t maxTextLength = 1024;
// Shorter texts carry no flags.
constexpr size_t minTextLength = 23;
} // namespace

std::optional<bool> frameInterpolationFromMarker(const unsigned char* bytes, size_t size)
{
    if (size <= searchLength)
        return std::nullopt;

    const auto* begin = bytes;
    const auto* end = bytes + searchLength;
    const auto* open = std::find(begin, end, '<');
    const auto* bang = std::find(open, end, '!');
    const auto* close = std::find(bang, end, '>');
    if (open == end || bang == end || close == end)
        return std::nullopt;

    const auto* textBegin = close + 1;
    const auto* textLimit = bytes + std::min(size, static_cast<size_t>(textBegin - bytes) + maxTextLength);
    const auto* textEnd = std::find(textBegin, textLimit, '\0');
    const std::string text(reinterpret_cast<const char*>(textBegin), static_cast<size_t>(textEnd - textBegin));
    if (text.size() < minTextLength)
        return std::nullopt;

    // The first word is the frame size, which Ondrel does not use: frames are always 2048.
    const auto firstSpace = text.find(' ');
    if (firstSpace == std::string::npos)
        return true;
    const auto flagsEnd = text.find(' ', firstSpace + 1);
    const auto flags = text.substr(firstSpace + 1, flagsEnd == std::string::npos ? std::string::npos : flagsEnd - firstSpace - 1);
    if (flags.size() != 8)
        return true;
    return flags[0] >= '1' && flags[0] <= '4';
}
