#include "persistence/XmlGuard.h"

#include <cstring>

namespace xmlguard
{
namespace
{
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

    // From the '<' of an opening tag: the position of its '>' (or the end), with quoted
    // attribute values passed over, and whether the tag closes itself.
    std::size_t endOfTag(std::size_t at, bool& selfClosing) const
    {
        char quote = 0;
        std::size_t i = at + 1;
        for (; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        selfClosing = i < length && text[i - 1] == '/';
        return i;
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
            i = scanner.skipPast(i + 2, "?>");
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
            bool selfClosing = false;
            i = scanner.endOfTag(i, selfClosing) + 1;
            if (!selfClosing && ++depth > limits.maxDepth)
                return "its elements are nested more than " + std::to_string(limits.maxDepth) + " deep";
        }
    }
    return {};
}
} // namespace xmlguard
