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

// The work of a table: the operations of one evaluation (operators, signs, function calls and
// the sums of a script's expressions) times the 1.5 million evaluations of a table. A text
// within the length limit can ask for thousands of operations at each point, which would keep
// a loader busy for minutes; the budget stops it before it starts. At this bound a table of
// powers alone builds in about 4 s on a busy two-core machine; the costliest factory
// expression ("init", its macro expanded) takes 34 operations.
constexpr long long kMaxOperationsPerEvaluation = 128;
} // namespace MirlScript
