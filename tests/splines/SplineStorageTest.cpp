/*
 * Checks how spline shapes are stored and loaded. It covers a sparse writer and reader between
 * double arrays and XML children named after their slot, and a shape document that wraps that XML
 * under a Spline root. It also covers built-in init shapes looked up by name or path, and their
 * render through SplineEnvelope. Doubles must come back exactly after a trip through text, and
 * rendered shapes must stay within bounds.
 */
#include "splines/InitShapes.h"
#include "splines/SparseXmlArray.h"
#include "splines/SplineEnvelope.h"
#include "splines/SplineShapeDocument.h"
#include "splines/SplinePointData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Saves an array whose only nonzero slot is the given one, so slot 7 makes eight doubles. It
// returns the first written child as tag=value, or (none) when the writer skipped it.
juce::String writtenValue(double value, int slot = 0)
{
    std::vector<double> values(static_cast<size_t>(slot + 1), 0.0);
    values[static_cast<size_t>(slot)] = value;
    juce::XmlElement parent("parent");
    sparseSaveFromDoubleArrayToXmlElement(&parent, static_cast<int>(values.size()), values.data(), "array");
    const auto* child = parent.getChildByName("array")->getFirstChildElement();
    return child == nullptr ? juce::String("(none)") : child->getTagName() + "=" + child->getStringAttribute("value");
}

// Twenty significant digits keep a double exact through text, so 0.01 shows its binary error and
// 1.0 prints as 1. Both signed zeros are left out as empty slots, but a NaN is written.
TEST(SparseXmlArray, ValuesAreWrittenWithTwentySignificantDigits)
{
    struct Case
    {
        double value;
        int slot;
        const char* text;
    };
    const Case cases[] = {
        { spline::defaultControl1Speed, 16, "data_16=0.49751243781094534047" },
        { 0.01, 7, "data_7=0.010000000000000000208" },
        { 1.0, 3, "data_3=1" },
        { -0.46816769242286682129, 23, "data_23=-0.46816769242286682129" },
        { 132.1, 23, "data_23=132.09999999999999432" },
        { 1e-30, 0, "data_0=1.0000000000000000833e-30" },
        { 0.0, 5, "(none)" },
        { -0.0, 5, "(none)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(writtenValue(c.value, c.slot), c.text);
    EXPECT_NE(writtenValue(std::numeric_limits<double>::quiet_NaN()), "(none)") << "a NaN slot is written";
}

TEST(SparseXmlArray, ReadingBackGivesTheSameDoubles)
{
    std::array<double, 480> values {};
    // Every seventh slot gets a value scaled by a power of ten from 10^-5 to 10^5; slot 14, for
    // instance, is sin(14) times 10^-2.
    for (size_t i = 0; i < values.size(); i += 7)
        values[i] = std::sin(static_cast<double>(i)) * std::pow(10.0, static_cast<double>(i % 11) - 5.0);
    values[16] = 100.0 / 201.0;
    values[22] = 0.01;
    juce::XmlElement parent("parent");
    // Slot 21 is a multiple of seven and holds a value, but the exclusion list keeps it out of the
    // XML. Reading zeroes the array first, so the 5.0 filler there must come back as 0.
    sparseSaveFromDoubleArrayToXmlElement(&parent, 480, values.data(), "spline", { 21 });
    EXPECT_EQ(parent.getChildByName("spline")->getChildByName("data_21"), nullptr) << "excluded slot";

    // Through text, as a patch travels.
    const auto reparsed = juce::parseXML(parent.toString());
    ASSERT_NE(reparsed, nullptr);
    std::array<double, 480> read {};
    read.fill(5.0);
    sparseSaveToDoubleArrayFromXmlElement(reparsed->getChildByName("spline"), read.data(), 480);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(read[i], i == 21 ? 0.0 : values[i]) << i;
}

TEST(SparseXmlArray, ReadingZeroesFirstAndSkipsChildrenItCannotPlace)
{
    juce::XmlElement element("spline");
    element.createNewChildElement("data_2")->setAttribute("value", "0.25");
    // A child is skipped when its number is past the 480 slots, missing, not a number or too
    // large. Every slot no child names reads 0, not the 3.0 filler.
    element.createNewChildElement("data_999")->setAttribute("value", "7");
    element.createNewChildElement("data_")->setAttribute("value", "7");
    element.createNewChildElement("data")->setAttribute("value", "7");
    element.createNewChildElement("data_x4")->setAttribute("value", "7");
    element.createNewChildElement("data_99999999999999999999")->setAttribute("value", "7");
    element.createNewChildElement("data_5");                                  // no value: 0
    element.createNewChildElement("anything_6")->setAttribute("value", "0.5"); // the number after the last "_" counts

    std::array<double, 480> values {};
    values.fill(3.0);
    sparseSaveToDoubleArrayFromXmlElement(&element, values.data(), 480);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double expected = i == 2 ? 0.25 : i == 6 ? 0.5 : 0.0;
        ASSERT_EQ(values[i], expected) << i;
    }
}

TEST(SplineShapeDocument, WritesASplineRootAndLeavesTheShapeAloneOnBadText)
{
    std::array<double, 1024> shape {};
    shape[1] = 0.5;
    shape[700] = 0.75;
    const juce::String text = splineShapeDocument(shape.data());
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(text.contains("<Spline>"));

    std::array<double, 1024> read {};
    read.fill(9.0);
    ASSERT_TRUE(readSplineShapeDocument(text, read.data()));
    EXPECT_EQ(read, shape);

    std::array<double, 1024> kept {};
    kept.fill(9.0);
    // Empty text, text that is not XML, a Spline root without a spline child, and unclosed tags
    // must each return false before any slot is written.
    for (const char* bad : { "", "not xml", "<Spline><other/></Spline>", "<Spline><spline>" })
    {
        EXPECT_FALSE(readSplineShapeDocument(bad, kept.data())) << bad;
        EXPECT_EQ(kept[0], 9.0) << bad;
    }
    // The spline element is matched regardless of case, even under a root other than Spline. A
    // successful read zeroes the slots it does not name.
    EXPECT_TRUE(readSplineShapeDocument("<x><SPLINE><data_3 value=\"1\"/></SPLINE></x>", kept.data())) << "tag case is ignored";
    EXPECT_EQ(kept[3], 1.0);
    EXPECT_EQ(kept[0], 0.0);
}

// Renders a shape document the way the previews and the LFOs do.
std::vector<float> renderDocument(const juce::String& document, int length, bool unipolar)
{
    std::array<double, 1024> shape {};
    if (!readSplineShapeDocument(document, shape.data()))
        return {};
    // copyTable reports how many values it filled, and the table is cut to that count.
    SplineEnvelope envelope(3, length);
    envelope.setUnipolar(unipolar);
    envelope.refresh(shape.data(), 192000.0, length);
    std::vector<float> table(static_cast<size_t>(length));
    table.resize(static_cast<size_t>(envelope.copyTable(table.data(), length)));
    return table;
}

TEST(InitShapes, BuiltInNamesAndPathsLoadTheirDocuments)
{
    // Names are case-sensitive and may carry an init: prefix, even after a path part. An unknown
    // name or a missing file loads as an empty string.
    const juce::String sine = getInitShape("sine");
    ASSERT_TRUE(sine.isNotEmpty());
    EXPECT_TRUE(hasInitShape("init:sine"));
    EXPECT_TRUE(hasInitShape("sine"));
    EXPECT_TRUE(hasInitShape("quick/init:sine"));
    EXPECT_EQ(loadSplineShapeFromPathToXml("init:sine"), sine);
    EXPECT_EQ(loadSplineShapeFromPathToXml("sine"), sine);
    EXPECT_EQ(loadSplineShapeFromPathToXml("init:basic envelope1"), getInitShape("basic envelope1"));
    EXPECT_FALSE(hasInitShape("init:saw"));
    EXPECT_FALSE(hasInitShape("Sine"));
    EXPECT_EQ(loadSplineShapeFromPathToXml("/nonexistent/folder/shape.quorelshape"), "");

    const juce::File file = juce::File::createTempFile(".quorelshape");
    ASSERT_TRUE(file.replaceWithText(getInitShape("triangle")));
    EXPECT_EQ(loadSplineShapeFromPathToXml(file.getFullPathName()), getInitShape("triangle"));
    file.deleteFile();

    // The stored form of a built-in point, as an edited shape holds it.
    std::array<double, 1024> shape {};
    ASSERT_TRUE(readSplineShapeDocument(sine, shape.data()));
    EXPECT_EQ(shape[30 + 7], 0.03) << "point 1 is cubic";
    EXPECT_EQ(shape[30 + 1], 0.5);
    EXPECT_EQ(shape[30 + 16], spline::defaultControl1Speed);
    EXPECT_EQ(shape[90 + 7], 0.1) << "end markers follow the end point";
}

TEST(InitShapes, EveryBuiltInShapeRendersAsItsNameSays)
{
    const juce::StringArray names = getInitShapeNames();
    EXPECT_EQ(names.size(), 17);
    for (const juce::String& name : names)
    {
        SCOPED_TRACE(name);
        const std::vector<float> table = renderDocument(getInitShape(name), 80, true);
        ASSERT_EQ(table.size(), 80u);
        // The previews keep a shape only when every value lies within 0..1.
        for (float v : table)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
        if (name != "initshape")
        {
            EXPECT_GT(*std::max_element(table.begin(), table.end()) - *std::min_element(table.begin(), table.end()), 0.1f);
        }
    }

    const double pi = 3.14159265358979323846;
    // Rendered bipolar, the sine follows a cosine within 2e-3, so it starts at its peak: 1 at k =
    // 0 and 0 at k = 2048.
    const std::vector<float> sine = renderDocument(getInitShape("sine"), 8192, false);
    for (size_t k = 0; k < sine.size(); ++k)
        ASSERT_NEAR(sine[k], std::cos(2.0 * pi * static_cast<double>(k) / 8192.0), 2e-3) << k;
}
} // namespace
