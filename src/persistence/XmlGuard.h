#pragma once

#include <cstddef>
#include <string>

// Checks untrusted XML text before JUCE's parser sees it. That parser descends one call per
// element level, expands entities from a document type declaration without limit, and never
// gets past a processing instruction followed by text inside an element, so a short hostile
// text could exhaust the stack or the memory or hang the caller. Patches need none of that:
// they are a few levels deep, declare nothing and hold no instructions.
namespace xmlguard
{
struct Limits
{
    int maxDepth = 32;
    int maxElements = 200000;
};

// An empty string when the text may be parsed, otherwise why not. Counts depth the way the
// parser nests, skipping comments, character data, processing instructions and quoted
// attribute values; a tag the parser would stop at is counted as opening.
std::string check(const char* text, std::size_t length, const Limits& limits = {});
} // namespace xmlguard
