#include "script/TextTools.h"

namespace MirlScript
{
std::string trimmed(const std::string& text)
{
    static constexpr const char* whiteSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string replacedAll(std::string text, const std::string& pattern, const std::string& replacement)
{
    if (pattern.empty() || text.find(pattern) == std::string::npos)
        return text;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from))
    {
        result.append(text, from, at - from).append(replacement);
        from = at + pattern.size();
    }
    return result.append(text, from, std::string::npos);
}
} // namespace MirlScript
