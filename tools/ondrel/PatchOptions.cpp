/*
 * Turns the patch command-line options into a PatchChanges record, applies that record to a
 * processor, and reads patch files from disk. addPatchOptions registers option rows whose handlers
 * parse each value and append it to the caller's PatchChanges. chooseSlotTypes then turns each
 * slot's last --osc-shape or --wavetable into a type parameter. applyPatchChanges pushes
 * everything except the parameters into the processor in a fixed order, and
 * describeWaveTableFailure words a loader failure the same way for an option and for a patch.
 * readPatchFile and loadPatchFile read a size-limited regular file and hand its bytes to the
 * processor's patch loader.
 */
#include "PatchOptions.h"

#include "dsp/FilterType.h"
#include "engine/OndrelSynthesizer.h"
#include "engine/PluginProcessor.h"
#include "oscillators/ClassicOscillator.h"
#include "parameters/ParameterTable.h"
#include "persistence/RegularFile.h"
#include "splines/InitShapes.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sys/stat.h>
#include <sys/types.h>

namespace
{
// Marks a wavetable name as an expression; its length is what gets stripped to reach the
// expression text, both when parsing and when describing a failure.
const char* const expressionPrefix = "expression_";

std::string lowercase(std::string text)
{
    // Each char goes through unsigned char before std::tolower, so bytes above 127 never reach it
    // as negative values, which it does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "S=REST" with S a slot number 1..3.
std::pair<int, std::string> slotSetting(const std::string& option, const std::string& text, const char* what)
{
    const auto equals = text.find('=');
    // With no '=' the slot text is empty and fails the check below, so "2" alone is refused rather
    // than read as a slot.
    const std::string slot = equals == std::string::npos ? std::string() : text.substr(0, equals);
    if (slot != "1" && slot != "2" && slot != "3")
        throw UsageError(option + " expects S=" + what + " with S one of 1, 2, 3, got '" + text + "'");
    // Gives the slot zero-based: "3=saw" becomes {2, "saw"}. The text after '=' may be empty, and
    // callers check for that.
    return { slot[0] - '1', text.substr(equals + 1) };
}

// "S=NAME": "expression_" and an expression, or a wavetable file from the working folder (made
// absolute, so that the loader's search by file name has the whole path to go by). A NAME that
// is no file but reads as an expression is taken as one.
WaveTableChoice parseWaveTableChoice(const std::string& text)
{
    // slotSetting has already refused anything but 1, 2 or 3 before the '=', so oscillator is 0..2
    // here.
    const auto [oscillator, nameText] = slotSetting("--wavetable", text, "NAME");
    // Turned back into the one-based number the user typed, for the messages below.
    const std::string slot = std::to_string(oscillator + 1);
    if (nameText.empty())
        throw UsageError("--wavetable " + slot + "= needs a table: \"expression_...\" or a file");
    const juce::String name(nameText);
    WaveTableChoice choice;
    choice.oscillator = oscillator;
    // A spline name is refused and sent to --osc-shape, an expression is checked here, and any
    // other kind falls through to the file lookup.
    switch (kindOfWaveTableName(name))
    {
        case WaveTableNameKind::Spline:
            throw UsageError("a spline slot plays its own shape: give it one with --osc-shape " + slot + "=SHAPE (or --set "
                             + std::to_string(params::osc_type(oscillator)) + "=0.01) instead of --wavetable " + text);
        case WaveTableNameKind::Expression:
        {
            // Strips the prefix: "expression_sin(2*pi*w)" leaves "sin(2*pi*w)", which is checked
            // for emptiness and then for problems.
            const std::string expression = nameText.substr(std::string(expressionPrefix).size());
            if (juce::String(expression).trim().isEmpty())
                throw UsageError("--wavetable " + slot + "=" + expressionPrefix + " needs an expression after the prefix, e.g. "
                                 + expressionPrefix + "sin(2*pi*w)");
            // A problem in a well-formed option is reported as a CommandFailure with the problem's
            // description, not as a UsageError.
            if (const auto problem = MirlScript::findExpressionProblem(expression))
                throw CommandFailure("bad expression for osc " + slot + ": " + describeExpressionProblem(expression, *problem));
            // The name keeps its prefix, because changeWaveTableTo takes the whole
            // "expression_..." name.
            choice.name = name;
            return choice;
        }
        default: break;
    }
    // A relative name resolves against the working folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(name);
    // A name that matches no file but reads as a valid expression, such as "sin(2*pi*w)", gets the
    // prefix, so "2=sin(2*pi*w)" means the same as "2=expression_sin(2*pi*w)".
    if (!file.exists() && !MirlScript::findExpressionProblem(nameText))
    {
        choice.name = expressionPrefix + name;
        return choice;
    }
    // Otherwise the absolute path is kept even when nothing exists there; the loader's refusal is
    // then worded by describeWaveTableFailure.
    choice.name = file.getFullPathName();
    return choice;
}

int parseNoteMode(const std::string& text)
{
    // Short and long names map to the same mode, and the lookup below lowercases the input, so
    // "MONO" works too.
    static const std::map<std::string, int> modes {
        { "poly", OndrelSynthesizer::Polyphonic },     { "polyphonic", OndrelSynthesizer::Polyphonic },
        { "retrigger", OndrelSynthesizer::Retrigger }, { "mono", OndrelSynthesizer::Monophonic },
        { "monophonic", OndrelSynthesizer::Monophonic },
    };
    const auto mode = modes.find(lowercase(text));
    if (mode == modes.end())
        throw UsageError("--note-mode: unknown mode '" + text + "' (poly, retrigger, mono)");
    return mode->second;
}

// The models by a short name, or by the editor's menu text in any case.
const std::array<const char*, filter::numTypes> filterNames { "off", "ladder", "k2pole", "diode", "svf-lowpass", "svf-highpass",
                                                              "svf-bandpass", "basic-lowpass" };

int parseFilter(const std::string& text)
{
    // A short name or the lowercased menu text at the same index both match, so the index into
    // filterNames is the filter type returned: "ladder" gives 1.
    const std::string wanted = lowercase(text);
    for (int type = 0; type < filter::numTypes; ++type)
        if (wanted == filterNames[static_cast<size_t>(type)] || wanted == lowercase(filter::typeMenuTexts[static_cast<size_t>(type)]))
            return type;
    // Joins the short names with ", " for the error message.
    std::string names;
    for (const char* name : filterNames)
        names += (names.empty() ? "" : ", ") + std::string(name);
    throw UsageError("--filter: unknown model '" + text + "' (" + names + ")");
}

std::pair<int, int> parseClassicShape(const std::string& text)
{
    // The slot is checked first, so "4=saw" fails on the slot before the shape is looked up.
    const auto [slot, shapeName] = slotSetting("--shape", text, "SHAPE");
    static const std::map<std::string, int> shapes { { "sine", ClassicOscillator::Sine },
                                                     { "triangle", ClassicOscillator::Triangle },
                                                     { "saw", ClassicOscillator::Saw },
                                                     { "square", ClassicOscillator::Square } };
    const auto shape = shapes.find(lowercase(shapeName));
    if (shape == shapes.end())
        throw UsageError("--shape: unknown shape '" + shapeName + "' (sine, triangle, saw, square)");
    return { slot, shape->second };
}
} // namespace

void PatchChanges::chooseSlotTypes()
{
    for (int slot = 0; slot < params::numOscillatorSlots; ++slot)
    {
        // Each --osc-shape or --wavetable overwrites this entry, so only the last one per slot
        // counts: "--osc-shape 1=... --wavetable 1=..." leaves 0.02 for slot 0.
        const auto value = lastSlotType[static_cast<size_t>(slot)];
        const int type = params::osc_type(slot);
        // A --set of this slot's type parameter, at any place in the list, wins over the shape and
        // wavetable options.
        const bool setByHand = std::any_of(parameters.begin(), parameters.end(), [type](const auto& p) { return p.first == type; });
        // The chosen type is inserted at the front, so it comes before every --set value in the
        // ordered list.
        if (value && !setByHand)
            parameters.insert(parameters.begin(), { type, *value });
    }
}

void addPatchOptions(CommandSpec& spec, PatchChanges& changes)
{
    const std::string group = "patch options (also for 'ondrel patch save')";
    // Every row added through add gets the group heading and may be repeated. List options append
    // each value, while --note-mode and --filter keep the last.
    const auto add = [&](Option option) {
        option.group = group;
        option.repeatable = true;
        spec.options.push_back(std::move(option));
    };
    add({ "--set", "NAME=VALUE", "a parameter by name or index ('ondrel params'): 0..1, or a choice's name",
          [&](const std::string& v) { changes.parameters.push_back(parseParameterSetting(v)); } });
    add({ "--note-mode", "MODE", "poly, retrigger or mono", [&](const std::string& v) { changes.noteMode = parseNoteMode(v); } });
    add({ "--filter", "MODEL", "off ladder k2pole diode svf-lowpass svf-highpass svf-bandpass basic-lowpass",
          [&](const std::string& v) { changes.filterType = parseFilter(v); } });
    add({ "--shape", "S=SHAPE", "classic shape of oscillator S (1..3): sine, triangle, saw, square",
          [&](const std::string& v) { changes.classicShapes.push_back(parseClassicShape(v)); } });
    add({ "--osc-shape", "S=SHAPE", "oscillator S plays a drawn shape (saw or built-in): spline type",
          [&](const std::string& v) {
              changes.oscillatorShapes.push_back(parseOscillatorShapeSetting(v));
              // Records 0.01 (spline type) for that slot; --wavetable below records 0.02.
              // chooseSlotTypes later turns the last of these into the slot's type.
              changes.lastSlotType[static_cast<size_t>(changes.oscillatorShapes.back().slot)] = 0.01f;
          } });
    add({ "--wavetable", "S=TABLE", "oscillator S plays a file or an expression_...: wavetable type",
          [&](const std::string& v) {
              changes.waveTables.push_back(parseWaveTableChoice(v));
              changes.lastSlotType[static_cast<size_t>(changes.waveTables.back().oscillator)] = 0.02f;
          } });
    add({ "--mod", "\"SOURCE>TARGET=AMOUNT\"", "a matrix entry, e.g. \"lfo 1>filter cutoff=0.5\", \"velocity>osc 1 volume=0.3\"",
          [&](const std::string& v) { changes.modulations.push_back(parseModulationSetting(v)); } });
    add({ "--lfo", "\"K=SHAPE[,MODE][,hz]\"", "spline LFO K (1..5): shape, host|loop|oneshot|free, hz rate",
          [&](const std::string& v) { changes.lfos.push_back(parseLfoSetting(v)); } });
    // The returned handler holds the PatchChanges field by reference and the option name by copy,
    // since the name passed in is a temporary string.
    const auto tuningFile = [](const std::string& option, std::string& path) {
        return [&path, option](const std::string& v) {
            if (v.empty())
                throw UsageError(option + " needs a file");
            path = v;
        };
    };
    // Added directly with false in place of add's repeatable flag, so --tuning and --keymap each
    // keep one path, under the same group heading.
    spec.options.push_back({ "--tuning", "FILE.scl", "play a Scala scale file (the patch keeps it)",
                             tuningFile("--tuning", changes.tuningPath), false, {}, group });
    spec.options.push_back({ "--keymap", "FILE.kbm", "a Scala keyboard mapping, for the scale or for 12-tone equal",
                             tuningFile("--keymap", changes.keymapPath), false, {}, group });
}

void applyPatchChanges(OndrelAudioProcessor& processor, const PatchChanges& changes)
{
    // The order is note mode, filter, classic shapes, LFOs, oscillator shapes, wavetables,
    // modulations, then tuning. A failing wavetable throws before modulations and tuning are
    // applied.
    if (changes.noteMode)
        processor.getSynthesizer().setNoteMode(*changes.noteMode);
    if (changes.filterType)
        processor.setFilterType(*changes.filterType);
    for (const auto& [slot, shape] : changes.classicShapes)
        processor.setClassicShape(slot, shape);
    for (const LfoSetting& lfo : changes.lfos)
    {
        SplineLfoShape& shape = processor.getSplineLfo(lfo.lfo);
        shape.loadShapeDocument(juce::String(lfo.document));
        // A negative cycleMode leaves the shape's cycle mode untouched; the free rate is set
        // either way.
        if (lfo.cycleMode >= 0)
            shape.setCycleMode(lfo.cycleMode);
        processor.setLfoFreeRate(lfo.lfo, lfo.freeRate);
    }
    for (const OscillatorShapeSetting& oscillator : changes.oscillatorShapes)
        processor.loadOscillatorSplineDocument(oscillator.slot, juce::String(oscillator.document));
    // changeWaveTableTo returns false on failure. The engine's message is then taken from the
    // event aggregator's parameter display text.
    for (const auto& choice : changes.waveTables)
        if (!processor.changeWaveTableTo(choice.oscillator, choice.name))
            throw CommandFailure(describeWaveTableFailure(choice.oscillator, choice.name,
                                                          processor.getEventAggregator()->getParameterDisplayText()));
    for (const ModulationSetting& entry : changes.modulations)
        processor.addModulation(entry.target, entry.source, entry.amount);

    // Resolves relative to the working folder, as the wavetable and patch paths are.
    const auto file = [](const std::string& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); };
    std::string refused;
    // A scale loads together with its keymap, or with an empty juce::File when no keymap was
    // given; a keymap alone goes through loadKeyboardMapping. A non-empty return is the
    // processor's reason for refusing.
    if (!changes.tuningPath.empty())
        refused = processor.loadTuningFiles(file(changes.tuningPath), changes.keymapPath.empty() ? juce::File() : file(changes.keymapPath));
    else if (!changes.keymapPath.empty())
        refused = processor.loadKeyboardMapping(file(changes.keymapPath));
    if (!refused.empty())
        throw CommandFailure("cannot use the tuning: " + refused);
}

std::string describeWaveTableFailure(int oscillator, const juce::String& name, const juce::String& message)
{
    // For an expression name the expression is checked again; if it has a problem, that
    // description replaces the engine's message.
    if (kindOfWaveTableName(name) == WaveTableNameKind::Expression)
    {
        const std::string expression = name.substring(static_cast<int>(std::string(expressionPrefix).size())).toStdString();
        if (const auto problem = MirlScript::findExpressionProblem(expression))
            return "bad expression for osc " + std::to_string(oscillator + 1) + ": " + describeExpressionProblem(expression, *problem);
    }
    std::string reason = message.toStdString() + " ('" + name.toStdString() + "')";
    // The hint about the expression prefix is added only for a file-kind name with nothing at that
    // path.
    if (!juce::File(name).exists() && kindOfWaveTableName(name) == WaveTableNameKind::File)
        reason += ": no such file (a table from an expression is written " + std::string(expressionPrefix) + "...)";
    return reason;
}

// A patch file's bytes as a host would hand them over: only a regular file no larger than the
// largest document a patch may be. A FIFO named as a patch would hold the command until some
// writer came, and a device such as /dev/zero never ends.
juce::MemoryBlock readPatchFile(const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    // The reading is limited to patch::maxDocumentBytes; on success the bytes are moved out of the
    // optional.
    if (auto bytes = files::readRegularFile(file, static_cast<juce::int64>(patch::maxDocumentBytes)))
        return std::move(*bytes);

    // Only the message is worked out here; the reading above decided.
    const auto refused = [&](const std::string& why) { return CommandFailure("cannot read patch file '" + path + "': " + why); };
    // Checked before stat, so a directory gets its own message rather than "not a regular file".
    if (file.isDirectory())
        throw refused("it is a directory");
    struct stat info {};
    // A failing stat is reported as a missing file as well.
    if (!file.exists() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        throw refused("no such file");
    if (!S_ISREG(info.st_mode))
        throw refused("it is not a regular file (a device, a pipe or a socket); a patch is a file");
    // Tested only after the regular-file check, so st_size is a file length here.
    if (info.st_size > static_cast<off_t>(patch::maxDocumentBytes))
        throw refused("it is larger than " + std::to_string(patch::maxDocumentBytes) + " bytes, more than any patch");
    // What remains is a regular file within the limit that readRegularFile still refused, such as
    // one without read permission.
    throw refused("it cannot be opened for reading");
}

void loadPatchFile(OndrelAudioProcessor& processor, const std::string& path)
{
    const auto bytes = readPatchFile(path);
    // loadPatch returns an error text, which is empty on success.
    const auto error = processor.loadPatch(bytes.getData(), bytes.getSize());
    if (!error.empty())
        throw CommandFailure("'" + path + "' does not load: " + error);
}
