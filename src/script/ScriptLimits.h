#pragma once

#include <cstddef>

namespace MirlScript
{
// The parser reads one parenthesis level per recursion, so a pasted or stored text of
// thousands of nested parentheses would overflow the stack. No formula anyone writes comes
// near either bound: the factory expressions nest at most seven levels deep (with the macros
// expanded) and are under 130 characters long.
constexpr int kMaxParenthesisNesting = 64;
constexpr size_t kMaxScriptLength = 65536; // characters of a script, and of each expression after macro expansion
} // namespace MirlScript
