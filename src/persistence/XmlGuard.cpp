#include "persistence/XmlGuard.h"

#include <cctype>
#include <cstring>

namespace xmlguard
{
namespace
{
// Walks the text the way JUCE's XmlDocument does, as far as element nesting and names go.
// Where the two could differ it errs towards a deeper count.
class Scanner
{
public:
    Scanner(const char* text, std::size_t length) : text(text), length(length) {}

    bool startsWith(std::size_t at, const char* prefix) const
    {
        const std::size_t n = std::strlen(prefix);
        return at + n <= length && std::memcmp(text + at, prefix, n) == 0;
    }

    // The position just past the next terminator at or after from, or the end.
    std::size_t skipPast(std::size_t from, const char* terminator) const
    {
        const std::size_t n = std::strlen(terminator);
        for (std::size_t i = from; i + n <= length; ++i)
            if (std::memcmp(text + i, terminator, n) == 0)
                return i + n;
        return length;
    }

    // Whitespace, comments and instructions, as the parser skips them between tokens.
    std::size_t skipGap(std::size_t i) const
    {
        for (;;)
        {
            while (i < length && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            if (startsWith(i, "<!--"))
                i = skipPast(i + 4, "-->");
            else if (startsWith(i, "<?"))
                i = skipPast(i + 2, "?>");
            else
                return i;
        }
    }

    // Every character the parser may take into a name; bytes above 127 are among them
    // whatever the locale makes of them.
    static bool isNameByte(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == ':' || c == '-' || c == '.' || u >= 0x80;
    }

    std::size_t endOfName(std::size_t i) const
    {
        while (i < length && isNameByte(text[i]))
            ++i;
        return i;
    }

    // JUCE's XmlElement asserts on a name that XML does not allow; patch names are ASCII.
    bool isValidName(std::size_t start, std::size_t end) const
    {
        const auto first = static_cast<unsigned char>(text[start]);
        if (!(std::isalpha(first) || first == '_' || first == ':'))
            return false;
        for (std::size_t i = start; i < end; ++i)
            if (static_cast<unsigned char>(text[i]) >= 0x80)
                return false;
        return true;
    }

    struct Tag
    {
        std::size_t next = 0;   // where the parser goes on
        bool opens = false;     // whether its children follow
        bool namesValid = true;
    };

    // From the '<' of an opening tag, through its attributes as the parser reads them: it
    // stops at the first thing it does not expect, and the element then has no children.
    Tag readTag(std::size_t at) const
    {
        Tag tag;
        std::size_t i = at + 1;
        std::size_t end = endOfName(i);
        if (end == i)
        {
            i = skipGap(i);
            end = endOfName(i);
            if (end == i)
            {
                tag.next = i;
                return tag;
            }
        }
        tag.namesValid = isValidName(i, end);
        i = end;
        while (tag.namesValid)
        {
            i = skipGap(i);
            if (startsWith(i, "/>"))
            {
                tag.next = i + 2;
                return tag;
            }
            if (i < length && text[i] == '>')
            {
                tag.next = i + 1;
                tag.opens = true;
                return tag;
            }
            end = endOfName(i);
            if (end == i)
                break;
            tag.namesValid = isValidName(i, end);
            i = skipGap(end);
            if (i >= length || text[i] != '=')
            {
                ++i;
                break;
            }
            i = skipGap(i + 1);
            if (i >= length || (text[i] != '"' && text[i] != '\''))
                break;
            const char quote = text[i];
            for (++i; i < length && text[i] != quote; ++i)
            {
            }
            ++i;
        }
        tag.next = i < length ? i : length;
        return tag;
    }

    const char* const text;
    const std::size_t length;
};
} // namespace

std::string check(const char* text, std::size_t length, const Limits& limits)
{
    if (text == nullptr)
        return {};
    const Scanner scanner(text, length);
    int depth = 0;
    int elements = 0;
    std::size_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (scanner.startsWith(i, "<!--"))
            i = scanner.skipPast(i + 4, "-->");
        else if (scanner.startsWith(i, "<![CDATA["))
            i = scanner.skipPast(i + 9, "]]>");
        else if (scanner.startsWith(i, "<?"))
        {
            // Inside an element, an instruction followed by text sends JUCE's parser round
            // in circles; before the root (the XML declaration) it is harmless.
            if (elements > 0)
                return "it holds a processing instruction inside an element";
            i = scanner.skipPast(i + 2, "?>");
        }
        else if (scanner.startsWith(i, "<!"))
            return "it declares a document type or entities";
        else if (scanner.startsWith(i, "</"))
        {
            if (depth > 0)
                --depth;
            i = scanner.skipPast(i + 2, ">");
        }
        else
        {
            if (++elements > limits.maxElements)
                return "it has more than " + std::to_string(limits.maxElements) + " elements";
            const auto tag = scanner.readTag(i);
            if (!tag.namesValid)
                return "it holds a name that XML does not allow";
            if (tag.opens && ++depth > limits.maxDepth)
                return "its elements are nested more than " + std::to_string(limits.maxDepth) + " deep";
            i = tag.next > i ? tag.next : i + 1;
        }
    }
    return {};
}
} // namespace xmlguard
