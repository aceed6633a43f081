#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace MirlScript
{
// text without the white space (space, tab, line feed, carriage return, form feed, vertical
// tab) at either end.
std::string trimmed(const std::string& text);

// The count of white space characters trimmed() removes in front of text.
size_t leadingWhiteSpace(const std::string& text);

// text with every occurrence of pattern replaced by replacement, left to right. origins, when
// given, holds for each character of text (and one past its end) the place in some original
// it came from; it is rewritten to match the result, a replacement's characters taking the
// place of the pattern they replaced.
std::string replacedAll(std::string text, const std::string& pattern, const std::string& replacement,
                        std::vector<size_t>* origins = nullptr);
} // namespace MirlScript
