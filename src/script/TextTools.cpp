/*
 * Trims white space and replaces text, while an optional table of origins keeps each output
 * character tied to where it came from.
 */
#include "script/TextTools.h"

namespace MirlScript
{
namespace
{
constexpr const char* whiteSpace = " \t\n\r\f\v";
}

size_t leadingWhiteSpace(const std::string& text)
{
    const auto first = text.find_first_not_of(whiteSpace);
    // An all-white text counts wholly as leading, so "  " gives 2 and trimmed() gives "".
    return first == std::string::npos ? text.size() : first;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string replacedAll(std::string text, const std::string& pattern, const std::string& replacement, std::vector<size_t>* origins)
{
    // An empty pattern would match at every place, so it returns text unchanged, and origins stays
    // untouched.
    if (pattern.empty() || text.find(pattern) == std::string::npos)
        return text;
    std::string result;
    std::vector<size_t> resultOrigins;
    const auto keepOrigins = [&](size_t first, size_t last) {
        if (origins != nullptr)
            resultOrigins.insert(resultOrigins.end(), origins->begin() + static_cast<std::ptrdiff_t>(first),
                                 origins->begin() + static_cast<std::ptrdiff_t>(last));
    };
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from))
    {
        result.append(text, from, at - from).append(replacement);
        keepOrigins(from, at);
        // Every character of a replacement takes the origin of the pattern's first character; for
        // "ab" with origins {10,11,12}, replacing "a" by "xyz" gives {10,10,10,11,12}.
        if (origins != nullptr)
            resultOrigins.insert(resultOrigins.end(), replacement.size(), (*origins)[at]);
        // The search resumes past the match, so matches never overlap and no replacement is
        // searched again: "aaa" with "aa" to "b" gives "ba".
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    // The +1 carries over the one-past-end entry, so origins must hold text.size() + 1 entries.
    keepOrigins(from, text.size() + 1);
    if (origins != nullptr)
        *origins = std::move(resultOrigins);
    return result;
}
} // namespace MirlScript
