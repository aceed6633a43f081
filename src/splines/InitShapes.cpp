/*
 * Holds a table of built-in spline shapes as normalised points. On first use it turns each shape
 * into a shape document and stores it in a map by name. A path names a built-in either by itself
 * or by the text after "init:"; any other path is read as a file. Both the table and the map are
 * function-local statics, so each is built once, on its first call, and lives until exit.
 */
#include "splines/InitShapes.h"

#include "persistence/RegularFile.h"
#include "splines/SplineOscillatorPoint.h"
#include "splines/SplinePointData.h"
#include "splines/SplineShapeDocument.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace
{
using Type = SplinePointType;

// One point of a built-in shape, normalised (y = 0 at the top).
using ShapePoint = SplinePointValues;

// A name must be unique in the table: the map keeps only the last shape of any name.
struct BuiltInShape
{
    const char* name;
    std::vector<ShapePoint> points;
};

// The corners of the square shapes; pulse and square differ only where the top falls.
std::vector<ShapePoint> squareCorners(double fallStart)
{
    // y = 0 is the top, so the wave stays near the top from 0.025 to fallStart and falls over the
    // next 0.05. For pulse this is 0.148 to 0.198, and for almost_square 0.461 to 0.511.
    return { { Type::Start, 0.0, 0.878 },
             { Type::Linear, 0.025, 0.0 },
             { Type::Linear, fallStart, 0.107 },
             { Type::Linear, fallStart + 0.05, 0.994 },
             { Type::Linear, 1.0, 0.878 } };
}

// After the type and x and y, a Quadratic point gives two more numbers and a Cubic point four.
const std::vector<BuiltInShape>& builtInShapes()
{
    // Control points are chosen so that each curve is what its name says: the sine's halves
    // stay within 2e-4 of a cosine, the sidechain curves dip at once and recover smoothly.
    static const std::vector<BuiltInShape> shapes = {
        { "initshape", { { Type::Start, 0.0, 0.0 }, { Type::Linear, 1.0, 0.0 } } },
        { "sidechain_long",
          { { Type::Start, 0.0, 0.929 },
            { Type::Quadratic, 0.044, 1.0, 0.02, 1.0 },
            { Type::Quadratic, 0.356, 0.823, 0.2, 1.0 },
            { Type::Cubic, 0.535, 0.031, 0.42, 0.62, 0.47, 0.06 },
            { Type::Quadratic, 0.975, 0.0, 0.75, 0.0 },
            { Type::Quadratic, 1.0, 0.929, 0.99, 0.2 } } },
        { "sidechain_medium",
          { { Type::Start, 0.0, 0.683 },
            { Type::Quadratic, 0.044, 1.0, 0.02, 1.0 },
            { Type::Cubic, 0.319, 0.091, 0.12, 1.0, 0.2, 0.15 },
            { Type::Quadratic, 0.982, 0.003, 0.6, 0.0 },
            { Type::Quadratic, 1.0, 0.683, 0.995, 0.1 } } },
        { "sidechain_short",
          { { Type::Start, 0.0, 0.866 },
            { Type::Quadratic, 0.044, 1.0, 0.02, 1.0 },
            { Type::Cubic, 0.240, 0.057, 0.1, 1.0, 0.15, 0.1 },
            { Type::Quadratic, 0.982, 0.003, 0.6, 0.0 },
            { Type::Quadratic, 1.0, 0.866, 0.995, 0.1 } } },
        { "sine",
          { { Type::Start, 0.0, 0.0 },
            { Type::Cubic, 0.5, 1.0, 0.1822, 0.0, 0.3178, 1.0 },
            { Type::Cubic, 1.0, 0.0, 0.6822, 1.0, 0.8178, 0.0 } } },
        { "filtershape_1",
          { { Type::Start, 0.0, 0.966 },
            { Type::Linear, 0.031, 0.803 },
            { Type::Quadratic, 0.244, 0.909, 0.06, 0.9 },
            { Type::Linear, 1.0, 0.966 } } },
        { "filtershape_2",
          { { Type::Start, 0.0, 0.966 },
            { Type::Linear, 0.001, 0.283 },
            { Type::Cubic, 0.551, 0.977, 0.1, 0.7, 0.3, 0.95 },
            { Type::Linear, 1.0, 0.966 } } },
        { "filtershape_3",
          { { Type::Start, 0.0, 0.926 }, { Type::Linear, 0.101, 0.706 }, { Type::Linear, 0.594, 0.877 }, { Type::Linear, 1.0, 0.926 } } },
        { "filtershape_4",
          { { Type::Start, 0.0, 0.797 },
            { Type::Linear, 0.021, 0.080 },
            { Type::Cubic, 0.550, 0.809, 0.1, 0.5, 0.3, 0.8 },
            { Type::Linear, 1.0, 0.797 } } },
        { "almost_square", squareCorners(0.461) },
        { "analog_square",
          { { Type::Start, 0.0, 0.878 },
            { Type::Quadratic, 0.025, 0.0, 0.01, 0.2 },
            { Type::Quadratic, 0.499, 0.107, 0.06, 0.12 },
            { Type::Quadratic, 0.549, 0.994, 0.51, 0.9 },
            { Type::Quadratic, 1.0, 0.878, 0.6, 0.88 } } },
        { "basic envelope1",
          { { Type::Start, 0.0, 1.0 }, { Type::Discontinuity, 0.0, 0.0 }, { Type::Linear, 0.206, 0.644 }, { Type::Linear, 1.0, 1.0 } } },
        { "pointy_triangle",
          { { Type::Start, 0.0, 1.0 },
            { Type::Cubic, 0.499, 0.0, 0.333, 0.9, 0.45, 0.45 },
            { Type::Cubic, 1.0, 1.0, 0.548, 0.45, 0.666, 0.9 } } },
        { "pulse", squareCorners(0.148) },
        { "saturated_sine",
          { { Type::Start, 0.0, 0.0 },
            { Type::Quadratic, 0.25, 0.5, 0.2, 0.0 },
            { Type::Quadratic, 0.5, 1.0, 0.3, 1.0 },
            { Type::Quadratic, 0.75, 0.5, 0.7, 1.0 },
            { Type::Quadratic, 1.0, 0.0, 0.8, 0.0 } } },
        { "triangle", { { Type::Start, 0.0, 1.0 }, { Type::Linear, 0.499, 0.0 }, { Type::Linear, 1.0, 1.0 } } },
        { "whackyshape",
          { { Type::Start, 0.0, 0.738 },
            { Type::Cubic, 0.319, 0.282, 0.1, 0.2, 0.2, 0.6 },
            { Type::Cubic, 0.5, 1.0, 0.4, 0.0, 0.45, 1.0 },
            { Type::Linear, 0.672, 0.114 },
            { Type::Cubic, 0.826, 0.745, 0.7, 0.9, 0.75, 0.1 },
            { Type::Linear, 1.0, 0.738 } } },
    };
    return shapes;
}

juce::String builtInName(const juce::String& path)
{
    // contains() finds "init:" anywhere in the path, so "dir/init:sine" and "sine" both give
    // "sine".
    return path.contains("init:") ? path.fromFirstOccurrenceOf("init:", false, false) : path;
}
} // namespace

juce::String shapeDocumentForPoints(const std::vector<SplinePointValues>& points)
{
    // The array starts zeroed, so a shape with fewer than numPoints points leaves the rest of its
    // slots at 0.
    std::array<double, spline::shapeBlockSize> values {};
    // Points past numPoints are dropped. Point k fills the slotsPerPoint slots from k *
    // slotsPerPoint.
    for (size_t k = 0; k < points.size() && k < static_cast<size_t>(spline::numPoints); ++k)
        writeSplinePointSlots(values.data() + k * spline::slotsPerPoint, points[k]);
    // The chain is handed the same array that splineShapeDocument reads afterwards.
    // updateParamsValues runs only when updateValuesFromParams returns true.
    auto chain = SplineOscillatorPoint::createStart(values.data(), 1.0, 1.0);
    if (chain->updateValuesFromParams())
        chain->updateParamsValues();
    return splineShapeDocument(values.data());
}

const std::map<juce::String, juce::String>& initShapesMap()
{
    // The lambda runs once, on the first call, and every shape's document is made then.
    static const std::map<juce::String, juce::String> documents = [] {
        std::map<juce::String, juce::String> map;
        for (const BuiltInShape& shape : builtInShapes())
            map[shape.name] = shapeDocumentForPoints(shape.points);
        return map;
    }();
    return documents;
}

bool hasInitShape(const juce::String& path)
{
    return initShapesMap().count(builtInName(path)) > 0;
}

juce::String getInitShape(const juce::String& path)
{
    const auto& map = initShapesMap();
    const auto found = map.find(builtInName(path));
    // An unknown name gives an empty string, the same result as an empty path or an unreadable
    // file.
    return found != map.end() ? found->second : juce::String();
}

juce::String loadSplineShapeFromPathToXml(const juce::String& path)
{
    // Built-in names are checked first, so a file whose path matches a built-in name is never
    // read.
    if (hasInitShape(path))
        return getInitShape(path);
    if (path.isEmpty())
        return {};
    // A relative path is resolved against the current working directory at the time of the call.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    // A shape file is a few kilobytes of text; a path to a device or a FIFO is no shape.
    const auto bytes = files::readRegularFile(file, maxShapeFileBytes);
    // When readRegularFile returns nothing, the result is an empty string, as for an unknown
    // shape.
    return bytes ? juce::String::createStringFromData(bytes->getData(), static_cast<int>(bytes->getSize())) : juce::String();
}

juce::StringArray getInitShapeNames()
{
    juce::StringArray names;
    // The names come in the map's key order, not in the order of the table.
    for (const auto& entry : initShapesMap())
        names.add(entry.first);
    return names;
}
