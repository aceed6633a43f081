/*
 * Writes and reads double arrays as sparse XML. Saving appends one child for each non-zero slot
 * that is not excluded, with the value formatted by formatDecimal20. Loading first zeroes the
 * whole array, so slots with no child come back as 0. It then takes each child's index from its
 * tag and parses the "value" attribute with std::from_chars, which does not depend on the locale.
 */
#include "splines/SparseXmlArray.h"

#include "parameters/XmlNumbers.h"

#include <algorithm>
#include <charconv>

void sparseSaveFromDoubleArrayToXmlElement(juce::XmlElement* parent, int n, const double* values, const juce::String& childName,
                                           const std::vector<int>& excluded)
{
    if (parent == nullptr || values == nullptr)
        return;
    auto* element = parent->createNewChildElement(childName);
    for (int i = 0; i < n; ++i)
    {
        // Zero slots can be skipped because the reader zeroes every slot before filling. A -0.0
        // also compares equal to 0 here, so it comes back as +0.
        if (values[i] == 0.0 || std::find(excluded.begin(), excluded.end(), i) != excluded.end())
            continue;
        element->createNewChildElement("data_" + juce::String(i))->setAttribute("value", formatDecimal20(values[i]));
    }
}

namespace
{
// Exactly the double the text names, whatever the process locale; text that is not a number
// reads as 0.
double readExactDouble(const juce::String& text)
{
    const std::string digits = text.trim().toStdString();
    double value = 0.0;
    const char* begin = digits.c_str();
    // from_chars refuses a leading '+', so it is stepped over: "+1.5" reads as 1.5.
    if (!digits.empty() && digits[0] == '+')
        ++begin;
    const auto result = std::from_chars(begin, digits.c_str() + digits.size(), value);
    // A parse that stops early still succeeds, because ptr is not checked against the end:
    // "1.5abc" reads as 1.5.
    return result.ec == std::errc() ? value : 0.0;
}

// The slot a child's tag names, or -1.
int slotIndexOf(const juce::String& tag, int n)
{
    // The last underscore counts and the prefix before it is not checked: "data_x_7" names slot 7.
    const int underscore = tag.lastIndexOfChar('_');
    if (underscore < 0)
        return -1;
    const juce::String digits = tag.substring(underscore + 1);
    // Longer than any index we accept: refuse before the number can overflow.
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
        return -1;
    const int index = digits.getIntValue();
    // The digits-only check rules out negatives. For example, with n = 480, "data_480" is refused.
    return index < n ? index : -1;
}
} // namespace

void sparseSaveToDoubleArrayFromXmlElement(const juce::XmlElement* element, double* values, int n)
{
    if (values == nullptr || n <= 0)
        return;
    std::fill_n(values, n, 0.0);
    if (element == nullptr)
        return;
    for (const auto* child : element->getChildIterator())
    {
        const int index = slotIndexOf(child->getTagName(), n);
        if (index >= 0)
            values[index] = readExactDouble(child->getStringAttribute("value"));
    }
}
