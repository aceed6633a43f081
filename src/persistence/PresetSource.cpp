/*
 * Compiles a line-based text source into a patch, laid on top of a base patch. compile joins
 * indented continuation lines into statements and skips blank and '#' lines. It feeds each
 * statement to a Compiler, which has already copied the base, including its matrix and aux XML
 * read back into maps. statement dispatches each line by its form to comments, settings,
 * parameters, matrix entries or aux assignments, and these convert units written in the text into
 * the stored 0..1 values. The first statement that cannot be read throws Error with its line
 * number. Otherwise finish assembles the patch and rebuilds the XML from the maps.
 */
#include "persistence/PresetSource.h"

#include "dsp/FilterType.h"
#include "parameters/ModulationNames.h"
#include "parameters/ModulationTypes.h"
#include "parameters/ParameterTable.h"
#include "parameters/XmlNumbers.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"

#include "EmbeddedResources.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace presetsource
{
// The message carries a "line N: " prefix for display, and the number is also kept apart in line.
Error::Error(int lineNumber, const std::string& message) : std::runtime_error("line " + std::to_string(lineNumber) + ": " + message), line(lineNumber)
{
}

namespace
{
// How a parameter's value is written in a source.
enum class Unit
{
    plain,      // 0..1 as stored
    hertz,      // the cutoff: v^2 x 22050 Hz
    seconds,    // envelope stages: 8 v^3 seconds
    semitones,  // coarse tune: round((2v - 1) x 36)
    cents,      // fine tune: (2v - 1) x 100 cents
    beats,      // LFO rate: beats per cycle at 120 bpm
    bendRange,  // semitones 1..101: v x 100 + 1
    voices,     // unison voices 1..5: (n - 1) / 100
    onOff,      // sync switches
    oscType,    // classic, spline, wavetable
    modType,    // phase-shaping kinds
    saturation, // saturation characters
};

// One name a source may use for a parameter: index is its slot in the parameter array, and unit
// picks how value() reads the text.
struct NamedParameter
{
    juce::String name;
    int index;
    Unit unit;
};

// This is built once, on first use. Envelopes, oscillators and LFOs are numbered from 1 here, so
// "env 1 attack" is envelope 0. findParameter takes the first matching name.
const std::vector<NamedParameter>& namedParameters()
{
    static const std::vector<NamedParameter> table = [] {
        std::vector<NamedParameter> list = {
            { "cutoff", params::filter_cutoff, Unit::hertz },
            { "resonance", params::filter_resonance, Unit::plain },
            { "drive", params::filter_overdrive, Unit::plain },
            { "key track", params::filter_key_track, Unit::plain },
            { "glide", params::glide, Unit::plain },
            { "bend range", params::pitch_bend_range, Unit::bendRange },
            { "unison", params::unison_voices, Unit::voices },
            { "unison spread", params::unison_spread, Unit::plain },
            { "chorus depth", params::chorus_depth, Unit::plain },
            { "saturation type", params::saturation_type, Unit::saturation },
            { "compressor attack", params::compressor_attack, Unit::plain },
            { "compressor release", params::compressor_release, Unit::plain },
            { "compressor hold", params::compressor_hold, Unit::plain },
            { "compressor threshold", params::compressor_threshold, Unit::plain },
            { "compressor mix", params::compressor_mix, Unit::plain },
        };
        for (int e = 0; e < params::numEnvelopes; ++e)
        {
            const juce::String env = "env " + juce::String(e + 1) + " ";
            list.push_back({ env + "attack", params::env_attack(e), Unit::seconds });
            list.push_back({ env + "hold", params::env_hold(e), Unit::seconds });
            list.push_back({ env + "decay", params::env_decay(e), Unit::seconds });
            list.push_back({ env + "sustain", params::env_sustain(e), Unit::plain });
            list.push_back({ env + "release", params::env_release(e), Unit::seconds });
            list.push_back({ env + "curve", params::env_curvyness(e), Unit::plain });
        }
        for (int s = 0; s < params::numOscillatorSlots; ++s)
        {
            const juce::String osc = "osc " + juce::String(s + 1) + " ";
            list.push_back({ osc + "tune", params::osc_tune(s), Unit::semitones });
            list.push_back({ osc + "fine", params::osc_fine_tune(s), Unit::cents });
            list.push_back({ osc + "pulse width", params::osc_pulse_width(s), Unit::plain });
            list.push_back({ osc + "volume", params::osc_volume(s), Unit::plain });
            list.push_back({ osc + "sync to 1", params::osc_sync_to_0(s), Unit::onOff });
            list.push_back({ osc + "sync to 2", params::osc_sync_to_1(s), Unit::onOff });
            list.push_back({ osc + "sync", params::osc_sync(s), Unit::plain });
            list.push_back({ osc + "type", params::osc_type(s), Unit::oscType });
            list.push_back({ osc + "mod", params::osc_mod(s), Unit::plain });
            list.push_back({ osc + "wt pos", params::osc_wt_pos(s), Unit::plain });
            list.push_back({ osc + "mod type", params::osc_mod_type(s), Unit::modType });
        }
        for (int k = 0; k < params::numLfos; ++k)
            list.push_back({ "lfo " + juce::String(k + 1) + " rate", params::lfo_rate(k), Unit::beats });
        // Only four aux controllers are named. The wheel has no name here, and parameter() refuses
        // its index anyway.
        for (int a = 0; a < 4; ++a)
            list.push_back({ "aux " + juce::String(a + 1), params::aux(a), Unit::plain });
        return list;
    }();
    return table;
}

// In each table the position of a name is its stored value. The choice units store index / 100, so
// "wavetable" becomes 0.02, while filter, note mode, classic shape and cycle mode store the index
// itself. Reordering a table changes what existing sources mean.
const char* const oscTypeNames[] = { "classic", "spline", "wavetable" };
const char* const classicShapeNames[] = { "sine", "triangle", "saw", "square" };
const char* const modTypeNames[] = { "off", "triangle fold", "sine fold", "asym minus", "asym plus", "asym bipolar", "pwm", "bend plus", "bend minus" };
const char* const saturationNames[] = { "dist 1", "dist 2", "tube", "crush", "quad tube" };
const char* const noteModeNames[] = { "polyphonic", "retrigger", "monophonic" };
const char* const cycleModeNames[] = { "host", "loop", "oneshot", "free" };
const char* const filterNames[] = { "off", "transistor ladder", "k 2pole", "diode ladder", "svf low", "svf high", "svf band", "basic low" };

// Returns the position of the first name that equals the text, with case ignored, or nothing.
template <size_t n>
std::optional<int> indexOfName(const char* const (&names)[n], const juce::String& text)
{
    for (size_t i = 0; i < n; ++i)
        if (text.equalsIgnoreCase(names[i]))
            return static_cast<int>(i);
    return std::nullopt;
}

// Joins the names with ", " for error messages that list the accepted words.
template <size_t n>
std::string listOf(const char* const (&names)[n])
{
    std::string list;
    for (size_t i = 0; i < n; ++i)
        list += (i > 0 ? ", " : "") + std::string(names[i]);
    return list;
}

std::optional<double> number(const juce::String& text)
{
    // strtod must consume the whole trimmed text and give a finite result, so "3x" and "inf" are
    // both refused, while " 0.5 " reads as 0.5.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "1/4" or "3" as a number of beats.
std::optional<double> fraction(const juce::String& text)
{
    // The text splits only at the first slash: "1/4" gives 0.25, "1/0" is refused, and "1/2/3"
    // fails because "2/3" is not a number.
    if (text.contains("/"))
    {
        const auto numerator = number(text.upToFirstOccurrenceOf("/", false, false));
        const auto denominator = number(text.fromFirstOccurrenceOf("/", false, false));
        if (!numerator || !denominator || *denominator == 0.0)
            return std::nullopt;
        return *numerator / *denominator;
    }
    return number(text);
}

// Holds the patch being built as plain fields that statements change in source order, so a later
// line overrides an earlier one. The matrix is kept as a map from target to its sources in order
// of first appearance, and aux amounts are kept in maps, until finish turns them into XML.
class Compiler
{
public:
    explicit Compiler(const patch::Patch& base) { copyFrom(base); }

    // Order matters here. "comment:" is taken first, so its text keeps any ':' or '='. "aux N = v"
    // has no '>' and falls through to the parameter case. A ':' before any '=' makes a setting, so
    // "osc 1 table: a=b" has the value "a=b".
    void statement(int line, const juce::String& text)
    {
        // Set first so that any fail() during this statement reports the line where the statement
        // began.
        lineNumber = line;
        if (text.startsWith("comment:"))
            return addComment(text.fromFirstOccurrenceOf(":", false, false).trim());
        if (text.startsWith("mod "))
            return modulation(text.substring(4));
        if (text.startsWith("aux "))
        {
            // "aux 1 = 0.2" sets the controller; "aux 1 > ..." assigns it.
            if (text.contains(">"))
                return auxAssignment(text.substring(4));
        }
        if (text.containsChar(':') && (!text.containsChar('=') || text.indexOfChar(':') < text.indexOfChar('=')))
            return setting(text.upToFirstOccurrenceOf(":", false, false).trim(), text.fromFirstOccurrenceOf(":", false, false).trim());
        if (text.containsChar('='))
            return parameter(text.upToFirstOccurrenceOf("=", false, false).trim(), text.fromFirstOccurrenceOf("=", false, false).trim());
        fail("cannot read '" + text.toStdString() + "'");
    }

    // Parameters are always present in the result, because a base without them started from all
    // zeros. The matrix and aux XML are rebuilt even when empty, so they are never null.
    patch::Patch finish()
    {
        patch::Patch result;
        result.cycleModes = cycleModes;
        result.comments = comments;
        result.waveTableNames = waveTableNames;
        result.filterType = filterType;
        result.noteMode = noteMode;
        result.classicShapes = classicShapes;
        result.oscillatorSplines = oscillatorSplines;
        result.envelopeSplines = envelopeSplines;
        result.parameters = parameters;
        result.modulationList = matrixXml();
        result.auxModulations = auxXml();
        result.tuning = tuning;
        return result;
    }

private:
    using SlotKey = std::pair<int, int>; // target, source

    // The [[noreturn]] attribute lets callers skip a return after a failed check.
    [[noreturn]] void fail(const std::string& message) const { throw Error(lineNumber, message); }

    void copyFrom(const patch::Patch& base)
    {
        cycleModes = base.cycleModes;
        comments = base.comments;
        waveTableNames = base.waveTableNames;
        filterType = base.filterType;
        noteMode = base.noteMode;
        classicShapes = base.classicShapes;
        oscillatorSplines = base.oscillatorSplines;
        envelopeSplines = base.envelopeSplines;
        // A base with no parameter values starts from all zeros, not from the engine's defaults.
        parameters = base.parameters.value_or(patch::ParameterValues {});
        tuning = base.tuning;
        // Reading the base's XML back into the maps lets later 'mod' and 'aux' lines edit or
        // extend its entries instead of replacing them.
        if (base.modulationList != nullptr)
            for (const auto* slot : base.modulationList->getChildIterator())
                for (const auto* source : slot->getChildIterator())
                    setMatrix(slot->getIntAttribute("target"), source->getIntAttribute("sourceID"),
                              static_cast<float>(exactDouble(source->getStringAttribute("amount"))));
        if (base.auxModulations != nullptr)
            for (const auto* child : base.auxModulations->getChildIterator())
            {
                // For a slot entry, only controllers flagged isModulating_i get an amount. The
                // others stay empty and are written back with the flag at 0.
                if (child->hasTagName("auxMod"))
                    auxModulations[{ child->getIntAttribute("auxSource"), child->getIntAttribute("moddedParam") }]
                        = static_cast<float>(exactDouble(child->getStringAttribute("amount")));
                else if (child->hasTagName("modulationSlotAuxModulation"))
                    for (int i = 0; i < params::numAuxControllers; ++i)
                        if (child->getIntAttribute("isModulating_" + juce::String(i)) != 0)
                            slotAux[{ child->getIntAttribute("targetTarget"), child->getIntAttribute("targetSource") }][static_cast<size_t>(i)]
                                = static_cast<float>(exactDouble(child->getStringAttribute("modulation_" + juce::String(i))));
            }
    }

    void addComment(const juce::String& line)
    {
        // Comment lines are appended after the base's comments, one line each. The flag makes an
        // empty first comment still count, so "comment:" followed by "comment: b" on an empty base
        // gives "\nb".
        comments = comments.isEmpty() && !hasComment ? line : comments + "\n" + line;
        hasComment = true;
    }

    // "osc 2" -> 1, with the count checked.
    int numbered(const juce::String& text, const juce::String& what, int count) const
    {
        // The rest must be exactly the decimal number: "osc 02" and "osc 2 x" fail. The result
        // counts from 0.
        const auto rest = text.fromFirstOccurrenceOf(what + " ", false, false).trim();
        const int n = rest.getIntValue();
        if (!text.startsWith(what + " ") || rest != juce::String(n) || n < 1 || n > count)
            fail("expected " + what.toStdString() + " 1 to " + std::to_string(count) + ", got '" + text.toStdString() + "'");
        return n - 1;
    }

    void setting(const juce::String& key, const juce::String& value)
    {
        if (key == "filter")
        {
            const auto type = indexOfName(filterNames, value);
            if (!type)
                fail("unknown filter '" + value.toStdString() + "' (" + listOf(filterNames) + ")");
            filterType = *type;
        }
        else if (key == "note mode")
        {
            const auto mode = indexOfName(noteModeNames, value);
            if (!mode)
                fail("unknown note mode '" + value.toStdString() + "' (" + listOf(noteModeNames) + ")");
            noteMode = *mode;
        }
        else if (key.startsWith("osc ") && key.endsWith(" table"))
        {
            // Six characters drop " table" (and " shape" below), leaving "osc N" for numbered().
            const int slot = numbered(key.dropLastCharacters(6), "osc", params::numOscillatorSlots);
            if (value.isEmpty())
                fail("a wavetable needs an expression");
            // The expression is stored as a wavetable name with the "expression_" prefix.
            waveTableNames[static_cast<size_t>(slot)] = "expression_" + value;
        }
        else if (key.startsWith("osc ") && key.endsWith(" shape"))
            oscillatorSplines[static_cast<size_t>(numbered(key.dropLastCharacters(6), "osc", params::numOscillatorSlots))] = shape(value);
        else if (key.startsWith("lfo ") && key.endsWith(" shape"))
            envelopeSplines[static_cast<size_t>(numbered(key.dropLastCharacters(6), "lfo", params::numLfos))] = shape(value);
        else if (key.startsWith("lfo ") && key.endsWith(" mode"))
        {
            const int k = numbered(key.dropLastCharacters(5), "lfo", params::numLfos);
            const auto mode = indexOfName(cycleModeNames, value);
            if (!mode)
                fail("unknown LFO mode '" + value.toStdString() + "' (" + listOf(cycleModeNames) + ")");
            cycleModes[static_cast<size_t>(k)] = *mode;
        }
        else if (key.startsWith("osc "))
            oscillator(numbered(key, "osc", params::numOscillatorSlots), value);
        else
            fail("unknown setting '" + key.toStdString() + "'");
    }

    // "classic saw", "spline", "wavetable".
    void oscillator(int slot, const juce::String& value)
    {
        const auto words = juce::StringArray::fromTokens(value, false);
        const auto type = indexOfName(oscTypeNames, words[0]);
        // A classic type takes exactly one shape word, and the others take none. An empty value
        // gives an empty first word, which matches no type.
        if (!type || (*type == 0 && words.size() != 2) || (*type != 0 && words.size() != 1))
            fail("expected 'classic SHAPE', 'spline' or 'wavetable', got '" + value.toStdString() + "'");
        // The type is stored as index / 100: classic 0, spline 0.01, wavetable 0.02.
        parameters[static_cast<size_t>(params::osc_type(slot))] = *type / 100.0;
        if (*type == 0)
        {
            const auto shape = indexOfName(classicShapeNames, words[1]);
            if (!shape)
                fail("unknown classic shape '" + words[1].toStdString() + "' (" + listOf(classicShapeNames) + ")");
            classicShapes[static_cast<size_t>(slot)] = *shape;
        }
    }

    patch::SplineArray shape(const juce::String& value)
    {
        juce::String document;
        // A value that names an init shape and has no ';' uses that shape. Anything else is read
        // as a list of points, which is turned into a shape document.
        if (hasInitShape(value) && !value.containsChar(';'))
            document = getInitShape(value);
        else
            document = shapeDocumentForPoints(points(value));
        patch::SplineArray array {};
        // The document is sampled into the 1024-value array, and a document that gives nothing is
        // an error on this line.
        if (!readSplineShapeDocument(document, array.data()))
            fail("the shape '" + value.toStdString() + "' gives no document");
        return array;
    }

    std::vector<SplinePointValues> points(const juce::String& text) const
    {
        static const std::map<juce::String, SplinePointType> types = {
            { "start", SplinePointType::Start },     { "line", SplinePointType::Linear },        { "quad", SplinePointType::Quadratic },
            { "cubic", SplinePointType::Cubic },     { "jump", SplinePointType::Discontinuity },
        };
        std::vector<SplinePointValues> result;
        // Points are separated by ';' and each is "TYPE X LEVEL", plus one control pair for quad
        // or two for cubic.
        const auto items = juce::StringArray::fromTokens(text, ";", "");
        for (const auto& item : items)
        {
            const auto words = juce::StringArray::fromTokens(item.trim(), false);
            if (words.isEmpty())
                continue;
            const auto type = types.find(words[0]);
            if (type == types.end())
                fail("unknown point type '" + words[0].toStdString() + "' (start, line, quad, cubic, jump)");
            std::vector<double> values;
            for (int i = 1; i < words.size(); ++i)
            {
                const auto v = number(words[i]);
                if (!v)
                    fail("'" + words[i].toStdString() + "' in a point is not a number");
                values.push_back(*v);
            }
            const size_t wanted = type->second == SplinePointType::Quadratic ? 4 : type->second == SplinePointType::Cubic ? 6 : 2;
            if (values.size() != wanted)
                fail(words[0].toStdString() + " takes " + std::to_string(wanted) + " numbers, got '" + item.trim().toStdString() + "'");
            // Levels run from -1 at the bottom to +1 at the top; the array keeps y from the top.
            const auto y = [](double level) { return (1.0 - level) / 2.0; };
            SplinePointValues point { type->second, values[0], y(values[1]) };
            if (values.size() >= 4)
            {
                point.c1x = values[2];
                point.c1y = y(values[3]);
            }
            if (values.size() >= 6)
            {
                point.c2x = values[4];
                point.c2y = y(values[5]);
            }
            // The range check covers x values as well as levels, so together with the next check
            // every x lies in 0..1.
            for (double v : values)
                if (v < -1.0 || v > 1.0)
                    fail("point values lie in -1..1, got '" + item.trim().toStdString() + "'");
            for (double x : { point.x, point.c1x, point.c2x })
                if (x < 0.0)
                    fail("x lies in 0..1, got '" + item.trim().toStdString() + "'");
            result.push_back(point);
        }
        // The first point must be a start at x 0 and the last must sit at x 1.
        if (result.size() < 2 || result.size() > static_cast<size_t>(spline::numPoints))
            fail("a shape has 2 to 16 points");
        if (result.front().type != SplinePointType::Start || result.front().x != 0.0)
            fail("a shape begins with 'start 0 LEVEL'");
        if (result.back().x != 1.0)
            fail("a shape ends at x 1");
        for (size_t i = 1; i < result.size(); ++i)
        {
            const auto& p = result[i];
            const double previous = result[i - 1].x;
            if (p.type == SplinePointType::Start)
                fail("only the first point is a start");
            if (p.type == SplinePointType::Discontinuity ? p.x != previous : p.x <= previous)
                fail("points move to the right (a jump stays where the point before it is)");
            // Control x values lie strictly inside their segment, and a cubic's second control is
            // not before its first.
            if ((p.type == SplinePointType::Quadratic || p.type == SplinePointType::Cubic) && !(p.c1x > previous && p.c1x < p.x))
                fail("control points lie between their segment's ends");
            if (p.type == SplinePointType::Cubic && !(p.c2x >= p.c1x && p.c2x < p.x))
                fail("a cubic's second control lies after its first and before its end");
        }
        return result;
    }

    // Names are tried in this order: the named table, then "param N" with N as a raw index, then
    // the host's parameter names. The last two leave the unit plain, so they take 0..1 or a
    // percentage.
    int findParameter(const juce::String& name, Unit& unit) const
    {
        for (const auto& named : namedParameters())
            if (named.name == name)
            {
                unit = named.unit;
                return named.index;
            }
        unit = Unit::plain;
        if (name.startsWith("param "))
        {
            const auto digits = name.fromFirstOccurrenceOf("param ", false, false);
            if (digits.containsOnly("0123456789") && isValidParameterIndex(digits.getIntValue()))
                return digits.getIntValue();
        }
        // The host counts envelopes, oscillators and LFOs from 0 ("lfo 0 tempo" is LFO 1's
        // rate); a source counts them from 1 like the editor, so those names would mislead.
        const bool countedFromZero = name.startsWith("env ") || name.startsWith("osc ") || name.startsWith("lfo ");
        for (int index = 0; index < kNumParameters && !countedFromZero; ++index)
            if (parameterName(index) == name.toStdString())
                return index;
        fail("unknown parameter '" + name.toStdString() + "'" + (countedFromZero ? " (oscillators, envelopes and LFOs count from 1: osc 1 tune, env 2 decay, lfo 1 rate)" : ""));
    }

    double value(Unit unit, const juce::String& text) const
    {
        // Exactly two words split into amount and unit, as in "1000 Hz". Otherwise the whole
        // trimmed text is the amount.
        const auto words = juce::StringArray::fromTokens(text, false);
        const juce::String amount = words.size() == 2 ? words[0] : text.trim();
        const juce::String suffix = words.size() == 2 ? words[1] : juce::String();
        const auto bad = [&](const std::string& expected) { fail("expected " + expected + ", got '" + text.toStdString() + "'"); };
        const auto checked = [&](double v) {
            if (v < 0.0 || v > 1.0)
                bad("a value within the parameter's range");
            return v;
        };
        const auto choice = [&](std::optional<int> index, const std::string& names) {
            if (!index)
                bad("one of " + names);
            return *index / 100.0;
        };
        // Choice units match the whole text, so two-word names such as "dist 1" are read here
        // before any unit splitting.
        switch (unit)
        {
            case Unit::oscType: return choice(indexOfName(oscTypeNames, text), listOf(oscTypeNames));
            case Unit::modType: return choice(indexOfName(modTypeNames, text), listOf(modTypeNames));
            case Unit::saturation: return choice(indexOfName(saturationNames, text), listOf(saturationNames));
            case Unit::onOff:
                if (text == "on" || text == "off")
                    return text == "on" ? 1.0 : 0.0;
                bad("on or off");
            default: break;
        }
        // "50 %", "50%" and a bare "0.5" all give 0.5, and each is checked to lie in 0..1.
        if (suffix == "%")
        {
            const auto v = number(amount);
            if (!v)
                bad("a percentage");
            return checked(*v / 100.0);
        }
        if (suffix.isEmpty() && !amount.endsWithChar('%'))
        {
            const auto v = number(amount);
            if (!v)
                bad("a number");
            // For voices, "3" gives (3 - 1) / 100 = 0.02. Only whole numbers from 1 to 5 are
            // accepted.
            if (unit == Unit::voices)
            {
                if (*v < 1.0 || *v > 5.0 || *v != std::floor(*v))
                    bad("1 to 5 voices");
                return (*v - 1.0) / 100.0;
            }
            return checked(*v);
        }
        if (amount.endsWithChar('%'))
        {
            const auto v = number(amount.dropLastCharacters(1));
            if (!v)
                bad("a percentage");
            return checked(*v / 100.0);
        }
        const auto v = unit == Unit::beats ? fraction(amount) : number(amount);
        if (!v)
            bad("a number before '" + suffix.toStdString() + "'");
        switch (unit)
        {
            case Unit::hertz:
                if (suffix != "Hz" || *v < 0.0)
                    bad("a cutoff in Hz");
                // This inverts v^2 x 22050, so "5512.5 Hz" gives sqrt(0.25) = 0.5, and anything
                // above 22050 Hz fails the range check.
                return checked(std::sqrt(*v / 22050.0));
            case Unit::seconds:
                if ((suffix != "s" && suffix != "ms") || *v < 0.0)
                    bad("a time in s or ms");
                // "1 s" gives cbrt(1/8) = 0.5 and "500 ms" gives cbrt(0.0625), about 0.397. Times
                // above 8 s fail the range check.
                return checked(std::cbrt((suffix == "ms" ? *v / 1000.0 : *v) / 8.0));
            case Unit::semitones:
                if (suffix != "st")
                    bad("semitones (st)");
                // This spans ±36 semitones, so "12 st" gives 0.5 + 12/72, about 0.667.
                return checked(0.5 + *v / 72.0);
            case Unit::cents:
                if (suffix != "ct")
                    bad("cents (ct)");
                // This spans ±100 cents, so "50 ct" gives 0.75.
                return checked(0.5 + *v / 200.0);
            case Unit::bendRange:
                if (suffix != "st" || *v < 1.0)
                    bad("a bend range of at least 1 st");
                // "2 st" gives 0.01, and above 101 st fails the range check.
                return checked((*v - 1.0) / 100.0);
            case Unit::beats:
            {
                if ((suffix != "beat" && suffix != "beats") || *v <= 0.0)
                    bad("beats per cycle, as '1/4 beat'");
                // The rate snaps to the first division at least as fast as the rate it maps
                // to; aiming a little below this one's rate at 120 bpm lands on it.
                const double hertz = 2.0 / *v * 0.995;
                // A cycle of v beats lasts v x 0.5 s at 120 bpm, so the rate is 2/v Hz, and this
                // inverts 0.05 + 99.95 x^3. For example, "1/4 beat" gives 7.96 Hz, which maps to
                // about 0.429.
                return checked(std::cbrt(std::max(0.0, hertz - 0.05) / 99.95));
            }
            default: bad("a value without a unit"); return 0.0;
        }
    }

    void parameter(const juce::String& name, const juce::String& text)
    {
        Unit unit = Unit::plain;
        const int index = findParameter(name, unit);
        // The check is on the index, so the wheel is refused under any of its names, including
        // "param N".
        if (index == params::mod_wheel)
            fail("the mod wheel is the player's; a preset does not store it");
        parameters[static_cast<size_t>(index)] = value(unit, text);
    }

    int findSource(const juce::String& name) const
    {
        // Each source id from 0 to 63 is tried by its name. The aux controllers and the wheel are
        // left out, because they are assigned by aux lines, not matrix lines.
        for (int source = 0; source < 64; ++source)
        {
            const auto text = modulation::ModulationSourceToName(source);
            if (text == name.toStdString() && text != "unknown" && (source < modulation::Aux1 || source > modulation::ModWheel))
                return source;
        }
        fail("unknown matrix source '" + name.toStdString() + "' (lfo 1..5, env 1..5, osc 1..3 ...)");
    }

    int findTarget(const juce::String& name) const
    {
        for (int target = 0; target < modulation::numTargets; ++target)
        {
            const auto text = modulation::ModulationTargetToName(target);
            // Targets whose name is "unknown" or contains "BAD TARGET" can never be named.
            if (text == name.toStdString() && text != "unknown" && text.find("BAD TARGET") == std::string::npos)
                return target;
        }
        fail("unknown matrix target '" + name.toStdString() + "' (filter cutoff, osc 1 tune, lfo 2 tempo ...)");
    }

    float amount(const juce::String& text) const
    {
        const auto v = number(text);
        if (!v || *v < -1.0 || *v > 1.0)
            fail("an amount lies in -1..1, got '" + text.toStdString() + "'");
        return static_cast<float>(*v);
    }

    // "SOURCE > TARGET = AMOUNT"
    void modulation(const juce::String& text)
    {
        // The source is the text before the first '>' and the amount the text after the last '=',
        // as in "lfo 1 > filter cutoff = 0.5".
        if (!text.containsChar('>') || !text.containsChar('='))
            fail("expected 'mod SOURCE > TARGET = AMOUNT'");
        const int source = findSource(text.upToFirstOccurrenceOf(">", false, false).trim());
        const int target = findTarget(text.fromFirstOccurrenceOf(">", false, false).upToLastOccurrenceOf("=", false, false).trim());
        setMatrix(target, source, amount(text.fromLastOccurrenceOf("=", false, false).trim()));
    }

    void setMatrix(int target, int source, float value)
    {
        // Re-setting a source keeps its position in the slot. A new source is appended, so sources
        // are written in the order they first appeared.
        auto& sources = matrix[target];
        for (auto& entry : sources)
            if (entry.first == source)
            {
                entry.second = value;
                return;
            }
        sources.push_back({ source, value });
    }

    bool hasMatrixEntry(int target, int source) const
    {
        const auto slot = matrix.find(target);
        if (slot == matrix.end())
            return false;
        for (const auto& entry : slot->second)
            if (entry.first == source)
                return true;
        return false;
    }

    // "N > PARAMETER = AMOUNT" or "N > SOURCE > TARGET = AMOUNT", N 1..4 or "wheel".
    void auxAssignment(const juce::String& text)
    {
        // Only the text before the last '=' is split on '>': two parts name a parameter, three
        // name a matrix slot.
        const auto parts = juce::StringArray::fromTokens(text.upToLastOccurrenceOf("=", false, false), ">", "");
        if (!text.containsChar('=') || parts.size() < 2 || parts.size() > 3)
            fail("expected 'aux N > PARAMETER = AMOUNT' or 'aux N > SOURCE > TARGET = AMOUNT'");
        const auto which = parts[0].trim();
        int aux = -1;
        // "wheel" maps to the mod wheel's aux index, and "1" to "4" map to 0 to 3.
        if (which == "wheel")
            aux = params::modWheelAuxIndex;
        else if (which.containsOnly("1234") && which.length() == 1)
            aux = which.getIntValue() - 1;
        else
            fail("aux assignments name aux 1..4 or the wheel, got '" + which.toStdString() + "'");
        const float value = amount(text.fromLastOccurrenceOf("=", false, false).trim());
        if (parts.size() == 2)
        {
            Unit unit = Unit::plain;
            const int parameterIndex = findParameter(parts[1].trim(), unit);
            // Only parameters below kNumAuxModulatableParameters can follow a controller, and
            // never an aux controller itself.
            if (parameterIndex >= kNumAuxModulatableParameters
                || (parameterIndex >= params::auxBlockStart && parameterIndex < params::auxBlockStart + params::numAuxControllers))
                fail("'" + parts[1].trim().toStdString() + "' cannot follow an aux controller");
            auxModulations[{ aux, parameterIndex }] = value;
            return;
        }
        const int source = findSource(parts[1].trim());
        const int target = findTarget(parts[2].trim());
        // The matrix entry must exist already, so a slot's 'mod' line has to come before any aux
        // line that follows it.
        if (!hasMatrixEntry(target, source))
            fail("no matrix entry '" + parts[1].trim().toStdString() + " > " + parts[2].trim().toStdString() + "' to follow; write its 'mod' line first");
        slotAux[{ target, source }][static_cast<size_t>(aux)] = value;
    }

    std::unique_ptr<juce::XmlElement> matrixXml() const
    {
        auto list = std::make_unique<juce::XmlElement>("ModulationList");
        // Slots come out in ascending target order because matrix is a std::map, and each slot's
        // sources keep their order.
        for (const auto& [target, sources] : matrix)
        {
            auto* slot = list->createNewChildElement("slot");
            slot->setAttribute("target", target);
            for (const auto& [source, value] : sources)
            {
                auto* entry = slot->createNewChildElement("source");
                entry->setAttribute("amount", formatDecimal20(value));
                entry->setAttribute("sourceID", source);
            }
        }
        return list;
    }

    std::unique_ptr<juce::XmlElement> auxXml() const
    {
        auto element = std::make_unique<juce::XmlElement>("parameterHandler");
        // The store keeps its list sorted by parameter, then aux.
        std::map<std::pair<int, int>, float> byParameter;
        for (const auto& [key, value] : auxModulations)
            byParameter[{ key.second, key.first }] = value;
        for (const auto& [key, value] : byParameter)
        {
            auto* entry = element->createNewChildElement("auxMod");
            entry->setAttribute("auxSource", key.second);
            entry->setAttribute("moddedParam", key.first);
            entry->setAttribute("amount", formatDecimal20(value));
        }
        for (const auto& [key, amounts] : slotAux)
        {
            auto* entry = element->createNewChildElement("modulationSlotAuxModulation");
            entry->setAttribute("targetTarget", key.first);
            entry->setAttribute("targetSource", key.second);
            for (int i = 0; i < params::numAuxControllers; ++i)
            {
                const auto& amount = amounts[static_cast<size_t>(i)];
                // Every controller gets both attributes, and those never assigned are written with
                // the flag 0 and the amount 0.
                entry->setAttribute("isModulating_" + juce::String(i), amount ? 1 : 0);
                entry->setAttribute("modulation_" + juce::String(i), formatDecimal20(amount.value_or(0.0f)));
            }
        }
        return element;
    }

    // The first line of the statement being compiled, used by fail().
    int lineNumber = 0;
    std::array<int, patch::numCycleModes> cycleModes {};
    juce::String comments;
    bool hasComment = false;
    std::array<std::optional<juce::String>, patch::numOscillators> waveTableNames;
    int filterType = patch::missingFilterType;
    int noteMode = patch::missingNoteMode;
    // Starts at zeros, but the constructor always replaces it with the base's shapes.
    std::array<int, patch::numOscillators> classicShapes {};
    std::array<std::optional<patch::SplineArray>, patch::numOscillatorSplines> oscillatorSplines;
    std::array<std::optional<patch::SplineArray>, patch::numEnvelopeSplines> envelopeSplines;
    patch::ParameterValues parameters {};
    // Target to (source, amount) list, kept in the order sources were first set.
    std::map<int, std::vector<std::pair<int, float>>> matrix;
    std::map<std::pair<int, int>, float> auxModulations; // (aux, parameter)
    // Per (target, source) slot, an amount for each aux controller, left empty when that
    // controller does not follow the slot.
    std::map<SlotKey, std::array<std::optional<float>, params::numAuxControllers>> slotAux;
    std::optional<tuning::Tuning> tuning;
};
} // namespace

patch::Patch compile(const juce::String& source, const patch::Patch& base)
{
    Compiler compiler(base);
    const auto lines = juce::StringArray::fromLines(source);
    juce::String pending;
    int pendingLine = 0;
    // A statement is compiled only when the next one starts or the source ends, so its
    // continuation lines are already joined onto it.
    const auto flush = [&] {
        if (pending.isNotEmpty())
            compiler.statement(pendingLine, pending);
        pending.clear();
    };
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& raw = lines[i];
        const auto trimmed = raw.trim();
        // Blank and '#' lines are skipped without ending the pending statement, so an indented
        // line after them still continues it.
        if (trimmed.isEmpty() || trimmed.startsWithChar('#'))
            continue;
        // A line continues the statement only if it begins with a space or tab while a statement
        // is pending. An indented first line starts a new one.
        const bool continuation = (raw.startsWithChar(' ') || raw.startsWithChar('\t')) && pending.isNotEmpty();
        if (continuation)
        {
            pending += " " + trimmed;
            continue;
        }
        flush();
        pending = trimmed;
        // Line numbers count from 1 and name the line where the statement began, even when the
        // error comes from a continuation.
        pendingLine = i + 1;
    }
    flush();
    // An Error thrown by any statement leaves compile at once, so no partly compiled patch is
    // returned.
    return compiler.finish();
}

patch::Patch defaultPatch()
{
    const auto* document = ondrel::resources::findResource("defaultPatch");
    // The embedded default document goes through the same checks as any other document.
    auto read = document != nullptr ? patch::readPatch(document->data, document->size) : patch::ReadResult {};
    // If the resource is absent or refused, a default-constructed Patch is returned. It has no
    // parameters, shapes or matrix, so readers keep what they hold.
    if (read.patch == nullptr)
        return {};
    return std::move(*read.patch);
}
} // namespace presetsource
