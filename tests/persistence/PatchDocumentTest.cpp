/*
 * Tests the patch document writer and reader: writePatch turns a patch::Patch into ASCII XML text,
 * and readPatch parses bytes back into a ReadResult that holds either a patch or an error string.
 * richPatch builds a document with one of every kind of field. The tests check that document's
 * byte layout, its attribute and child order, and that it reads back exactly. Others check how the
 * reader treats missing, malformed, out-of-range or hostile input. Every read goes through the
 * local helper, which passes bytes and length so that embedded zero bytes reach the reader.
 */
#include "persistence/PatchDocument.h"
#include "splines/SplinePointData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Passes the pointer and the byte count rather than a C string, so zero bytes inside the text, and
// anything after them, reach readPatch as they are.
patch::ReadResult read(const std::string& text)
{
    return patch::readPatch(text.data(), text.size());
}

// Gives the writer's output as a std::string of its bytes, so the tests can scan it byte by byte.
std::string bytesOf(const juce::String& text)
{
    return text.toStdString();
}

// A document that holds one of everything, written by the writer.
patch::Patch richPatch()
{
    // Each value is chosen to hit a rule of the format: a comment with non-ASCII characters and
    // markup characters, an empty wave table name, a shape value with a long decimal expansion,
    // and a nonzero value at the mod wheel index.
    patch::Patch p;
    p.cycleModes = { 0, 1, 2, 3, 1 };
    p.comments = juce::String::fromUTF8("Grüße \xe2\x9c\x93 <bass> & \"lead\"");
    p.waveTableNames = { juce::String("/home/u/tables/saw stack.wav"), juce::String("expression_sin(2*pi*w)"), juce::String() };
    p.filterType = 4;
    p.noteMode = 2;
    p.classicShapes = { 0, 3, 1 };
    patch::SplineArray shape {};
    shape[1] = 0.25;
    // 1/2.01 has no short decimal form, so it shows how many digits the writer prints; the layout
    // test finds it as 0.49751243781094534047.
    shape[16] = 1.0 / 2.01;
    shape[15 * spline::slotsPerPoint + spline::slot::junction] = -0.46816769242286682129; // the one slot not kept in 0..1
    p.oscillatorSplines[1] = shape;
    p.envelopeSplines[4] = shape;
    patch::ParameterValues values {};
    values[1] = 0.01;
    // Set nonzero so that the tests can show it is left out of the written params element and
    // reads back as 0.
    values[params::mod_wheel] = 0.75;
    values[422] = 1.0;
    p.parameters = values;
    // Matrix and aux modulation are carried as parsed XML trees rather than as fields, and they
    // are written as the last two children.
    p.modulationList = juce::parseXML("<ModulationList><slot target=\"51\"><source amount=\"0.5\" sourceID=\"6\"/></slot></ModulationList>");
    p.auxModulations = juce::parseXML("<parameterHandler><auxMod auxSource=\"1\" moddedParam=\"2\" amount=\"1\"/></parameterHandler>");
    return p;
}
} // namespace

TEST(PatchDocument, IsAsciiTextWithTheXmlHeaderCrLfLinesAndWrappedAttributes)
{
    const std::string text = bytesOf(patch::writePatch(richPatch()));

    // rfind from position 0 matches only at the start, so this checks that the text begins with
    // the header, a blank line, and the root with data_version as its first attribute; on failure
    // the first 120 bytes are shown.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Ondrel data_version=\"1\" splineEnvelopeCycleModes0=\"0\"", 0), 0u)
        << text.substr(0, 120);
    for (unsigned char c : text)
        ASSERT_LT(c, 0x80) << "free texts are Base64: the document is pure 7-bit ASCII";
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Every LF must come right after a CR; the i > 0 check keeps the lookback from reading
        // before the first byte.
        if (text[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a line ends without CR at byte " << i;
        }
    }
    // Two spaces per level, and the root's attributes run onto continuation lines.
    EXPECT_NE(text.find("\r\n  <oscillatorSpline_0/>\r\n"), std::string::npos);
    // Spline points sit two levels deep, so they are indented four spaces. Doubles are printed
    // with 20 significant digits.
    EXPECT_NE(text.find("\r\n    <data_16 value=\"0.49751243781094534047\"/>"), std::string::npos);
    // Continuation lines of the root's attributes are indented eight spaces.
    EXPECT_NE(text.find("\r\n        splineEnvelopeCycleModes"), std::string::npos);
}

TEST(PatchDocument, WritesAttributesAndChildrenInTheirOrder)
{
    const auto root = juce::parseXML(patch::writePatch(richPatch()));
    ASSERT_NE(root, nullptr);

    juce::StringArray attributes;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        attributes.add(root->getAttributeName(i));
    EXPECT_EQ(attributes.joinIntoString(" "),
              "data_version splineEnvelopeCycleModes0 splineEnvelopeCycleModes1 splineEnvelopeCycleModes2 "
              "splineEnvelopeCycleModes3 splineEnvelopeCycleModes4 comments wave_table_0 wave_table_1 wave_table_2 "
              "filter_type note_mode classic_oscillator_shape_0 classic_oscillator_shape_1 classic_oscillator_shape_2");

    juce::StringArray children;
    for (const auto* child : root->getChildIterator())
        children.add(child->getTagName());
    // All three oscillator splines and all five envelope splines are written, even the ones
    // richPatch leaves unset, as empty elements such as <oscillatorSpline_0/>. Then come params
    // and the two modulation trees.
    EXPECT_EQ(children.joinIntoString(" "),
              "oscillatorSpline_0 oscillatorSpline_1 oscillatorSpline_2 envelopeSpline_0 envelopeSpline_1 envelopeSpline_2 "
              "envelopeSpline_3 envelopeSpline_4 params ModulationList parameterHandler");

    // The mod wheel is never saved; zeros are left out.
    const auto* parameters = root->getChildByName("params");
    ASSERT_NE(parameters, nullptr);
    // richPatch sets indices 1, mod_wheel and 422. The mod wheel is dropped, which leaves two
    // children, with data_1 first; 0.01 appears as its nearest double printed to 20 digits.
    EXPECT_EQ(parameters->getNumChildElements(), 2);
    EXPECT_EQ(parameters->getChildElement(0)->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<data_1 value=\"0.010000000000000000208\"/>");
    // The file path is stored in its Base64 form, not as text.
    EXPECT_EQ(root->getStringAttribute("wave_table_0"), juce::Base64::toBase64("/home/u/tables/saw stack.wav"));
}

TEST(PatchDocument, ReadsBackWhatWasWritten)
{
    const auto original = richPatch();
    const std::string text = bytesOf(patch::writePatch(original));
    const auto result = read(text);
    ASSERT_NE(result.patch, nullptr) << result.error;
    const auto& p = *result.patch;

    EXPECT_EQ(p.cycleModes, original.cycleModes);
    EXPECT_EQ(p.comments, original.comments);
    EXPECT_EQ(p.waveTableNames, original.waveTableNames);
    EXPECT_EQ(p.filterType, 4);
    EXPECT_EQ(p.noteMode, 2);
    EXPECT_EQ(p.classicShapes, original.classicShapes);
    // oscillatorSplines[0] is present although richPatch left it unset, because the writer emitted
    // an empty element for it.
    ASSERT_TRUE(p.oscillatorSplines[1] && p.envelopeSplines[4] && p.oscillatorSplines[0]);
    EXPECT_EQ(*p.oscillatorSplines[1], *original.oscillatorSplines[1]) << "every double reads back exactly";
    ASSERT_TRUE(p.parameters);
    EXPECT_EQ((*p.parameters)[1], 0.01);
    // It was set nonzero before writing, but it is never saved, so it reads as 0.
    EXPECT_EQ((*p.parameters)[params::mod_wheel], 0.0);

    // Writing what was read gives the same text.
    EXPECT_EQ(bytesOf(patch::writePatch(p)), text);
}

TEST(PatchDocument, RootAttributesMissingOrMalformedReadAsTheFormatSays)
{
    // One root element per case: the attributes to add, and the four values expected after
    // reading.
    struct Case
    {
        const char* attributes;
        int filterType, noteMode, shape0, cycleMode0;
    };
    // The first row gives the defaults: filter 1, note mode 0, shape 2, cycle mode 0. Other rows
    // show that only leading digits are read (6abc is 6, x1 reads as 0, " 1" is 1) and that names
    // match only in their exact case. Values are clamped: 99 to 7, -4 to 0, 7 to 3, 12 to 3, and a
    // 20-digit number lands on 7 without overflowing.
    const Case cases[] = {
        { "", 1, 0, 2, 0 },                                                  // all missing
        { "filter_type=\"3\" note_mode=\"1\" classic_oscillator_shape_0=\"0\" splineEnvelopeCycleModes0=\"2\"", 3, 1, 0, 2 },
        { "filter_type=\"6abc\" note_mode=\"x1\" classic_oscillator_shape_0=\" 1\"", 6, 0, 1, 0 }, // leading digits only
        { "Filter_Type=\"3\" NOTE_MODE=\"2\"", 1, 0, 2, 0 },                    // names match with their case
        { "filter_type=\"99\" note_mode=\"-4\" classic_oscillator_shape_0=\"7\" splineEnvelopeCycleModes0=\"12\"", 7, 0, 3, 3 },
        { "filter_type=\"99999999999999999999\" note_mode=\"-99999999999999999999\"", 7, 0, 2, 0 }, // no overflow
    };
    for (const auto& c : cases)
    {
        // Each case is a single self-closed root, so only its attributes are under test.
        const auto result = read(std::string("<Ondrel ") + c.attributes + "/>");
        ASSERT_NE(result.patch, nullptr) << c.attributes;
        EXPECT_EQ(result.patch->filterType, c.filterType) << c.attributes;
        EXPECT_EQ(result.patch->noteMode, c.noteMode) << c.attributes;
        EXPECT_EQ(result.patch->classicShapes[0], c.shape0) << c.attributes;
        EXPECT_EQ(result.patch->cycleModes[0], c.cycleMode0) << c.attributes;
    }
}

TEST(PatchDocument, ChildrenMatchIgnoringCaseAndTheFirstMatchCounts)
{
    // There are two params elements; the upper-case one comes first, and its 0.5 is the value
    // read. The root is named Anything, not Ondrel.
    const auto result = read("<Anything><PARAMS><data_1 value=\"0.5\"/></PARAMS><params><data_1 value=\"0.9\"/></params>"
                             "<OscillatorSPLINE_2><data_0 value=\"1\"/></OscillatorSPLINE_2></Anything>");
    ASSERT_NE(result.patch, nullptr) << "the root's tag is not checked";
    ASSERT_TRUE(result.patch->parameters);
    EXPECT_EQ((*result.patch->parameters)[1], 0.5);
    EXPECT_FALSE(result.patch->oscillatorSplines[0]) << "a missing element leaves that shape as it is";
    ASSERT_TRUE(result.patch->oscillatorSplines[2]);
    EXPECT_EQ((*result.patch->oscillatorSplines[2])[0], 1.0);
    // Neither modulation element is in the document, so both trees stay empty.
    EXPECT_FALSE(result.patch->modulationList);
    EXPECT_FALSE(result.patch->auxModulations);
}

TEST(PatchDocument, ValuesTheEngineCannotTakeAreClampedOrDropped)
{
    // The params entries cover a value above 1, one below 0, nan, inf, trailing junk, no value at
    // all and a double overflow. They also cover indices 423, a 14-digit index, an empty index,
    // and a tag that is not data_. The spline entries cover nan, -inf, 7 and index 1024.
    const auto result = read("<Ondrel><params><data_1 value=\"1.5\"/><data_2 value=\"-3\"/><data_3 value=\"nan\"/>"
                             "<data_4 value=\"inf\"/><data_5 value=\"0.25junk\"/><data_6/><data_7 value=\"1e400\"/>"
                             "<data_423 value=\"1\"/><data_99999999999999 value=\"1\"/><data_ value=\"1\"/><x value=\"1\"/></params>"
                             "<envelopeSpline_0><data_0 value=\"nan\"/><data_1 value=\"-inf\"/><data_2 value=\"7\"/>"
                             "<data_1024 value=\"1\"/></envelopeSpline_0></Ondrel>");
    ASSERT_NE(result.patch, nullptr);
    const auto& values = *result.patch->parameters;
    // 1.5 clamps to 1 and -3 to 0, but nan and inf are not clamped to an edge: both read as 0.
    EXPECT_EQ(values[1], 1.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_EQ(values[4], 0.0);
    // Only the leading number of 0.25junk is taken.
    EXPECT_EQ(values[5], 0.25);
    EXPECT_EQ(values[6], 0.0);
    EXPECT_EQ(values[7], 0.0) << "out of range for a double reads as 0";
    // Whatever the stray indices did, every parameter stays finite and inside 0..1.
    for (double v : values)
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 1.0);
    const auto& shape = *result.patch->envelopeSplines[0];
    EXPECT_EQ(shape[0], 0.0);
    EXPECT_EQ(shape[1], 0.0);
    // For the shape, nan and -inf read as 0, and 7 reads as 1.0.
    EXPECT_EQ(shape[2], 1.0) << "a point below the shape's range is brought to its edge";
}

TEST(PatchDocument, Base64TextsDecodeOrAreLeftAlone)
{
    const auto good = juce::Base64::toBase64("/tables/a.wav");
    // The comments value is the first 8 Base64 characters of "hello world", which carry 6 bytes,
    // followed by characters outside the Base64 alphabet.
    const auto result = read("<Ondrel comments=\"" + bytesOf(juce::Base64::toBase64("hello world")).substr(0, 8) + "!!!!\" wave_table_0=\""
                             + bytesOf(good) + "\" wave_table_1=\"not base64!\" wave_table_2=\"\"/>");
    ASSERT_NE(result.patch, nullptr);
    EXPECT_EQ(result.patch->comments, "hello ") << "the part that decoded before the fault";
    EXPECT_EQ(result.patch->waveTableNames[0], juce::String("/tables/a.wav"));
    // A name that cannot be decoded leaves the entry empty. An empty attribute, by contrast,
    // decodes to an empty name.
    EXPECT_FALSE(result.patch->waveTableNames[1]) << "a name that does not decode keeps the oscillator's table";
    EXPECT_EQ(result.patch->waveTableNames[2], juce::String());
}

TEST(PatchDocument, MatrixAndAuxEntriesAreCleanedBeforeTheirOwnersSeeThem)
{
    // Target 51 has sources 6 and 1. The aux section holds an auxMod with a huge amount, an entry
    // for slot 51/6 with an out-of-range flag and -inf, and an entry for slot 51/9, which no
    // matrix source matches.
    const auto result = read("<Ondrel><ModulationList><slot target=\"51\"><source amount=\"nan\" sourceID=\"6\"/>"
                             "<source amount=\"5\" sourceID=\"1\"/></slot></ModulationList>"
                             "<parameterHandler><auxMod auxSource=\"0\" moddedParam=\"1\" amount=\"1e300\"/>"
                             "<modulationSlotAuxModulation targetTarget=\"51\" targetSource=\"6\" isModulating_0=\"7\" modulation_0=\"-inf\"/>"
                             "<modulationSlotAuxModulation targetTarget=\"51\" targetSource=\"9\" isModulating_0=\"1\"/>"
                             "</parameterHandler></Ondrel>");
    ASSERT_NE(result.patch, nullptr);
    const auto& list = *result.patch->modulationList;
    ASSERT_EQ(list.getNumChildElements(), 1);
    // The nan amount becomes 0 and the amount of 5 becomes 1.
    EXPECT_EQ(list.getChildElement(0)->getChildElement(0)->getStringAttribute("amount"), "0");
    EXPECT_EQ(list.getChildElement(0)->getChildElement(1)->getStringAttribute("amount"), "1");

    const auto& aux = *result.patch->auxModulations;
    ASSERT_EQ(aux.getNumChildElements(), 2) << "a slot entry for a source the matrix does not have is dropped";
    // 1e300 clamps to 1. For the slot entry that is kept, flag 7 becomes 1 and -inf becomes 0.
    EXPECT_EQ(aux.getChildElement(0)->getStringAttribute("amount"), "1");
    EXPECT_EQ(aux.getChildElement(1)->getStringAttribute("isModulating_0"), "1");
    EXPECT_EQ(aux.getChildElement(1)->getStringAttribute("modulation_0"), "0");
}

TEST(PatchDocument, RefusesWhatCannotBeReadSafely)
{
    const std::string whole = bytesOf(patch::writePatch(richPatch()));
    std::string deep;
    // 100000 opening tags with no closing tags; the error must mention nesting.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string many = "<Ondrel>";
    // 250000 empty elements in one root, refused as too many elements.
    for (int i = 0; i < 250000; ++i)
        many += "<b/>";
    many += "</Ondrel>";

    struct Case
    {
        std::string name, bytes, why;
    };
    // Each case gives an input and a word its error must contain. The zero-byte case reports
    // empty, since reading stops at the first zero byte. The cut-short input is the first half of
    // a written document. The size case pads comments with maxDocumentBytes characters, so the
    // whole is larger than that.
    const Case cases[] = {
        { "empty", "", "empty" },
        { "a zero byte first", std::string("\0<Ondrel/>", 10), "empty" },
        { "not XML", "just some text", "not XML" },
        { "cut short", whole.substr(0, whole.size() / 2), "not XML" },
        { "nested without end", deep, "nested" },
        { "entities", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><Ondrel comments=\"&b;\"/>", "document type" },
        { "too many elements", many, "elements" },
        { "an instruction in an element", "<Ondrel><params><?pi x?>text</params></Ondrel>", "instruction" },
        { "a tag name XML does not allow", "<Ondrel><1params/></Ondrel>", "name" },
        { "an attribute name XML does not allow", "<Ondrel \xe9t=\"1\"/>", "name" },
        { "too big", "<Ondrel comments=\"" + std::string(patch::maxDocumentBytes, 'A') + "\"/>", "larger" },
    };
    for (const auto& c : cases)
    {
        const auto result = read(c.bytes);
        EXPECT_EQ(result.patch, nullptr) << c.name;
        EXPECT_NE(result.error.find(c.why), std::string::npos) << c.name << ": " << result.error;
    }
}

TEST(PatchDocument, ReadsOnlyUpToTheFirstZeroByteAndOneCharacterPerByte)
{
    // The bytes after the zero would not parse. The read succeeds because it ends at the zero, and
    // the root before it is complete.
    const std::string text = std::string("<Ondrel filter_type=\"5\"/>") + '\0' + "garbage that would not parse";
    const auto result = read(text);
    ASSERT_NE(result.patch, nullptr) << result.error;
    EXPECT_EQ(result.patch->filterType, 5);

    // Bytes above 127 are characters of their own, not UTF-8: a stray one does not break the text.
    const auto latin = read("<Ondrel note_mode=\"1\" other=\"\xe9\xff\"/>");
    ASSERT_NE(latin.patch, nullptr) << latin.error;
    EXPECT_EQ(latin.patch->noteMode, 1);
}
