#pragma once

#include <string>

namespace MirlScript
{
// text without the white space (space, tab, line feed, carriage return, form feed, vertical
// tab) at either end.
std::string trimmed(const std::string& text);

// text with every occurrence of pattern replaced by replacement, left to right.
std::string replacedAll(std::string text, const std::string& pattern, const std::string& replacement);
} // namespace MirlScript
