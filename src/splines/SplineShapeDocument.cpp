/*
 * Converts a 1024-value shape block to and from shape-file text. Writing stores it sparsely under
 * a Spline root. Reading screens and parses the text, then loads the first matching child and
 * clamps the block into range.
 */
#include "splines/SplineShapeDocument.h"

#include "persistence/XmlGuard.h"
#include "splines/ShapeBounds.h"
#include "splines/SparseXmlArray.h"
#include "splines/SplinePointData.h"

juce::String splineShapeDocument(const double* values)
{
    juce::XmlElement root("Spline");
    sparseSaveFromDoubleArrayToXmlElement(&root, spline::shapeBlockSize, values, "spline");
    return root.toString();
}

bool readSplineShapeDocument(const juce::String& text, double* values)
{
    if (values == nullptr)
        return false;
    // Shape files come from anywhere: text the parser cannot take safely is no shape.
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which the check is not given; any reported problem
    // refuses the text.
    if (!xmlguard::check(utf8.getAddress(), utf8.sizeInBytes() - 1).empty())
        return false;
    const std::unique_ptr<juce::XmlElement> root = juce::parseXML(text);
    if (root == nullptr)
        return false;
    // The root's own tag is not checked, and only the first matching child is read.
    for (const auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase("spline"))
        {
            sparseSaveToDoubleArrayFromXmlElement(child, values, spline::shapeBlockSize);
            spline::clampShapeBlock(values);
            return true;
        }
    }
    return false;
}
