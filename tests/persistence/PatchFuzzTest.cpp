#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "support/PatchFixtures.h"
#include "support/Rendering.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Hosts, preset files and users hand setStateInformation any bytes. Each of these loads or
// is refused; a refused one leaves the patch, and so the sound, as it was.
namespace
{
using Random = std::mt19937;

int uniform(Random& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

std::string pick(Random& random, const std::vector<std::string>& choices)
{
    return choices[static_cast<size_t>(uniform(random, 0, static_cast<int>(choices.size()) - 1))];
}

// Positions just inside an attribute value, where numbers and names are.
std::vector<size_t> valueStarts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1))
        starts.push_back(at + 2);
    return starts;
}

// Positions just inside the values of spline points' coordinates and control points (slots
// 1 to 6 of a point), outside the parameter block: the values that place a segment.
std::vector<size_t> splineCoordinateStarts(const std::string& text)
{
    const size_t paramsFrom = text.find("<params");
    const size_t paramsTo = text.find("</params>");
    std::vector<size_t> starts;
    for (size_t at = text.find("<data_"); at != std::string::npos; at = text.find("<data_", at + 1))
    {
        if (paramsFrom != std::string::npos && at > paramsFrom && (paramsTo == std::string::npos || at < paramsTo))
            continue;
        const int slot = std::atoi(text.c_str() + at + 6) % 30;
        const size_t value = text.find("value=\"", at);
        if (slot >= 1 && slot <= 6 && value != std::string::npos)
            starts.push_back(value + 7);
    }
    return starts;
}

std::string mutate(const std::string& original, Random& random)
{
    std::string text = original;
    const auto at = [&] { return static_cast<size_t>(uniform(random, 0, static_cast<int>(text.size()) - 1)); };
    // Beyond what any slot takes, and past what the renderers can count (a spline point at 1e12
    // is a segment of 10^15 samples).
    static const std::vector<std::string> numbers { "nan", "-nan", "inf", "-inf", "1e309", "-1e309", "4.9e-324", "-2147483649",
                                                    "99999999999999999999", "0x10", "-0", "", " 7", "1e38", "3", "-1", "0.5junk",
                                                    "1.5", "6", "1e5", "1e12", "-1e30", "3.4e38", "1e300", "-0.5" };
    static const std::vector<std::string> snippets {
        "<data_99999 value=\"1\"/>", "<data_-1 value=\"1\"/>", "<data_400 value=\"5\"/>", "<slot target=\"51\"><source sourceID=\"3\" amount=\"1\"/></slot>",
        "<slot target=\"9999\"><source sourceID=\"-7\" amount=\"nan\"/></slot>", "<auxMod auxSource=\"9\" moddedParam=\"100000\" amount=\"1\"/>",
        "<modulationSlotAuxModulation targetTarget=\"51\" targetSource=\"6\" isModulating_4=\"1\" modulation_4=\"9\"/>",
        "<![CDATA[<<<>>>]]>", "<!-- <a><a><a> -->", "<?pi x?>", "&amp;&lt;&#0;&#x110000;&bogus;", "<!ENTITY x \"y\">", std::string(1, '\0'),
        std::string(200, '<'), "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>",
    };

    // One of the attribute values that start at the given positions becomes another number.
    const auto replaceValue = [&](const std::vector<size_t>& starts) {
        if (starts.empty())
            return;
        const size_t start = starts[static_cast<size_t>(uniform(random, 0, static_cast<int>(starts.size()) - 1))];
        const size_t end = text.find('"', start);
        if (end != std::string::npos)
            text.replace(start, end - start, pick(random, numbers));
    };

    const int edits = uniform(random, 1, 4);
    for (int e = 0; e < edits && !text.empty(); ++e)
    {
        switch (uniform(random, 0, 9))
        {
            case 0: text[at()] = static_cast<char>(uniform(random, 0, 255)); break;
            case 1: text.insert(at(), 1, static_cast<char>(uniform(random, 0, 255))); break;
            case 2:
            {
                const size_t from = at();
                text.erase(from, static_cast<size_t>(uniform(random, 1, 400)));
                break;
            }
            case 3:
            {
                const size_t from = at();
                text.insert(at(), text.substr(from, static_cast<size_t>(uniform(random, 1, 2000))));
                break;
            }
            case 4: text.resize(at()); break;
            case 5: replaceValue(valueStarts(text)); break;
            case 6: text.insert(at(), pick(random, snippets)); break;
            // Where a number moves a spline point, whose segment the renderers trace.
            case 9: replaceValue(splineCoordinateStarts(text)); break;
            case 7:
            {
                // Tag names in another case, or swapped for another element's.
                static const std::vector<std::string> tags { "params", "PARAMS", "ModulationList", "modulationlist", "parameterHandler",
                                                             "oscillatorSpline_1", "envelopeSpline_4", "slot", "source", "auxMod" };
                const size_t open = text.find('<', at());
                if (open != std::string::npos && open + 1 < text.size())
                    text.insert(open + 1, pick(random, tags) + " x=\"1\"/><");
                break;
            }
            default:
            {
                const size_t from = at();
                std::reverse(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(std::min(text.size(), from + 8)));
                break;
            }
        }
    }
    return text;
}

std::string randomBytes(Random& random)
{
    std::string bytes(static_cast<size_t>(uniform(random, 0, 3000)), '\0');
    for (auto& b : bytes)
        b = static_cast<char>(uniform(random, 0, 255));
    return bytes;
}

// Random text from the document's own vocabulary, which gets further into the reader.
std::string randomMarkup(Random& random)
{
    static const std::vector<std::string> tokens { "<", ">", "/>", "</", "Ondrel", "params", "data_", "1", "364", "=", "\"", " ",
                                                   "value", "filter_type", "ModulationList", "slot", "source", "target", "amount",
                                                   "comments", "wave_table_0", "QUJD", "==", "\r\n", "-", "." };
    std::string text = "<Ondrel ";
    const int count = uniform(random, 0, 400);
    for (int i = 0; i < count; ++i)
        text += pick(random, tokens);
    return text;
}

testsupport::StereoTake renderNotes(OndrelAudioProcessor& processor)
{
    const testsupport::Rendering how { 48000.0, 512 };
    testsupport::prepare(processor, how);
    // The spline slot's table is rendered in the background: two renders compare only once
    // it is in place.
    processor.waitForWaveTables();
    const std::vector<testsupport::TimedMidi> notes { { 0.0, juce::MidiMessage::noteOn(1, 48, 0.9f) },
                                                      { 100 / how.rate, juce::MidiMessage::noteOn(1, 55, 0.7f) } };
    return testsupport::render(processor, how, notes, 12 * how.block / how.rate);
}

bool finiteAndBounded(const testsupport::StereoTake& take)
{
    for (const auto* channel : { &take.left, &take.right })
        for (const float v : *channel)
            if (!std::isfinite(v) || std::abs(v) > 1000.0f)
                return false;
    return true;
}

// A few blocks of a chord on the processor as it is, then silence again; the spline slot's
// table for the shape it holds is rendered and installed.
bool playsFinite(OndrelAudioProcessor& processor)
{
    const testsupport::Rendering how { 48000.0, 256 };
    auto chord = testsupport::struck(0.0, { 43, 50, 62 }, 0.8f);
    chord.push_back({ 3 * how.block / how.rate, juce::MidiMessage::allNotesOff(1) });
    const bool finite = finiteAndBounded(testsupport::render(processor, how, chord, 4 * how.block / how.rate));
    for (int slot = 0; slot < OndrelAudioProcessor::numOscillatorSplines; ++slot)
        processor.getSplineToWaveTableGenerator(slot).waitUntilIdle();
    return finite;
}

// Bit for bit.
bool identical(const testsupport::StereoTake& a, const testsupport::StereoTake& b)
{
    const auto same = [](const std::vector<float>& x, const std::vector<float>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), sizeof(float) * x.size()) == 0;
    };
    return same(a.left, b.left) && same(a.right, b.right);
}
} // namespace

TEST(PatchFuzz, EveryByteStringLoadsOrIsRefusedWithoutTouchingThePatch)
{
    OndrelAudioProcessor processor;
    makeRichPatch(processor);
    // Every loaded patch plays with its spline LFOs on the matrix and a slot in the spline type.
    processor.setParameter(params::osc_type(2), 0.01f);
    processor.setParameter(params::osc_volume(2), 0.8f);
    processor.prepareToPlay(48000.0, 256);
    const std::string base = processor.savePatch().toStdString();
    // A fixed seed, so that a failure reproduces; ONDREL_FUZZ_SEED and ONDREL_FUZZ_INPUTS run
    // longer campaigns.
    const auto seed = static_cast<unsigned>(juce::SystemStats::getEnvironmentVariable("ONDREL_FUZZ_SEED", "20261213").getLargeIntValue());
    const int numInputs = juce::SystemStats::getEnvironmentVariable("ONDREL_FUZZ_INPUTS", "3000").getIntValue();
    Random random(seed);

    // Render checks need a fresh instance each; a few of each outcome show the sound.
    OndrelAudioProcessor reference;
    reference.loadPatch(base.data(), base.size());
    const auto referenceSound = renderNotes(reference);
    int refusedRenders = 0, loadedRenders = 0;
    int refused = 0, loaded = 0;

    testsupport::Watchdog watchdog;
    for (int i = 0; i < numInputs; ++i)
    {
        watchdog.arm("input " + std::to_string(i) + " of seed " + std::to_string(seed));
        const std::string input = i % 4 == 0 ? (i % 8 == 0 ? randomBytes(random) : randomMarkup(random)) : mutate(base, random);
        const std::string error = processor.loadPatch(input.data(), input.size());
        if (!error.empty())
        {
            ++refused;
            ASSERT_EQ(processor.savePatch().toStdString(), base) << "a refused document changed the patch (seed " << seed << ", input " << i
                                                                  << ": " << error << ")";
            if (refused % 100 == 1 && refusedRenders < 12)
            {
                ++refusedRenders;
                OndrelAudioProcessor fresh;
                fresh.loadPatch(base.data(), base.size());
                ASSERT_FALSE(fresh.loadPatch(input.data(), input.size()).empty());
                ASSERT_TRUE(identical(renderNotes(fresh), referenceSound)) << "seed " << seed << ", input " << i;
            }
            continue;
        }

        ++loaded;
        auto& parameters = processor.getParameterHandler();
        for (int index = 0; index < kNumParameters; ++index)
            ASSERT_TRUE(parameters.getValue(index) >= 0.0 && parameters.getValue(index) <= 1.0) << "seed " << seed << ", input " << i << " index " << index;
        // What loaded saves as a document that loads again to the same text.
        const std::string saved = processor.savePatch().toStdString();
        ASSERT_TRUE(processor.loadPatch(saved.data(), saved.size()).empty()) << "seed " << seed << ", input " << i;
        ASSERT_EQ(processor.savePatch().toStdString(), saved) << "seed " << seed << ", input " << i;
        ASSERT_TRUE(playsFinite(processor)) << "seed " << seed << ", input " << i;
        if (loaded % 60 == 1 && loadedRenders < 12)
        {
            ++loadedRenders;
            OndrelAudioProcessor fresh;
            fresh.loadPatch(input.data(), input.size());
            ASSERT_TRUE(finiteAndBounded(renderNotes(fresh))) << "seed " << seed << ", input " << i;
        }
        ASSERT_TRUE(processor.loadPatch(base.data(), base.size()).empty());
    }
    watchdog.disarm();
    // Both outcomes were exercised in numbers.
    EXPECT_GT(refused, numInputs / 10);
    EXPECT_GT(loaded, numInputs / 10);
}
