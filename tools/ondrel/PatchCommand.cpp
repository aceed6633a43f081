// ondrel patch save | check: writing a patch file from options, and saying what one holds.

#include "Commands.h"
#include "CommandLine.h"
#include "OutputFiles.h"
#include "PatchOptions.h"
#include "PresetCommand.h"

#include "engine/PluginProcessor.h"
#include "parameters/ModulationList.h"
#include "persistence/PatchDocument.h"

#include <cstdio>
#include <iostream>

namespace
{
// Shown when patch is given no subcommand or an unknown one.
const char* const patchUsage = "ondrel patch save OUT [PATCH OPTIONS] | ondrel patch check FILE";

// The callbacks capture outputPath and changes by reference, so both must outlive the returned
// spec. runPatchSave keeps them as locals next to the spec, and runPatch builds temporary ones
// only to print the help.
CommandSpec saveSpec(std::string& outputPath, PatchChanges& changes)
{
    CommandSpec spec;
    spec.name = "patch save";
    spec.usage = "ondrel patch save OUT [PATCH OPTIONS]";
    spec.about = "Writes the default patch, changed by the patch options, as a patch file: the document a\n"
                 "host saves, which 'ondrel render --preset OUT' plays as the same options would.\n"
                 "A patch holds no free LFO rate, so ',hz' is refused here.";
    addPatchOptions(spec, changes);
    // Accepts exactly one positional argument; a second one throws and names both.
    spec.positional = [&](const std::string& argument) {
        if (!outputPath.empty())
            throw UsageError("patch save writes one file, got '" + outputPath + "' and '" + argument + "'");
        outputPath = argument;
    };
    spec.examples = "  ondrel patch save bright.xml --set cutoff=0.8 --filter svf-lowpass --note-mode mono\n";
    return spec;
}

int runPatchSave(const std::vector<std::string>& args)
{
    std::string outputPath;
    PatchChanges changes;
    const CommandSpec spec = saveSpec(outputPath, changes);
    if (!parseArguments(spec, args))
    {
        std::cout << helpText(spec);
        return 0;
    }
    if (outputPath.empty())
        throw UsageError("patch save needs an output file: ondrel patch save OUT");
    // The switch lives in the processor, not in the document: a render of the saved patch
    // would play the LFO locked to the tempo.
    for (const auto& lfo : changes.lfos)
        if (lfo.freeRate)
            throw UsageError("--lfo " + std::to_string(lfo.lfo + 1) + "=...,hz: a patch holds no free LFO rate; give ',hz' to render instead");
    // Runs once all options have been parsed, before the output is checked or the processor is
    // built.
    changes.chooseSlotTypes();
    // The path is checked before any processor work, so a bad output fails early.
    const auto output = checkedOutputFile(outputPath);

    OndrelAudioProcessor processor;
    // The patch changes are applied first and the plain parameter values after them. If both set
    // the same index, the value from the parameters list stands.
    applyPatchChanges(processor, changes);
    for (const auto& [index, value] : changes.parameters)
        processor.setParameter(index, value);
    // The file holds exactly the bytes toStateBlock returns for the saved patch, written through a
    // temporary file.
    const auto block = patch::toStateBlock(processor.savePatch());
    writeAtomically(output, block.getData(), block.getSize());
    std::printf("wrote %s: %d bytes\n", outputPath.c_str(), static_cast<int>(block.getSize()));
    return 0;
}

// What a loaded document holds, line by line, and whether it sets anything of a patch.
struct PatchContents
{
    std::vector<std::string> lines;
    bool setsSomething = false;
};

// Adds one line per part of the document. setsSomething becomes true when any part holds anything:
// a parameter list, a matrix or aux entry, a shape, a wavetable name, or one of the five settings
// attributes.
PatchContents describePatch(const patch::Patch& loaded, const juce::XmlElement& root)
{
    PatchContents contents;
    auto& lines = contents.lines;
    lines.push_back("root element: <" + root.getTagName().toStdString() + ">"
                    + (root.hasTagName("Ondrel") ? "" : " (a patch's root is <Ondrel>; the document loads all the same)"));

    if (loaded.parameters)
    {
        int nonZero = 0;
        // A parameter list counts as setting something even when every value in it is 0.
        for (double value : *loaded.parameters)
            nonZero += value != 0.0 ? 1 : 0;
        lines.push_back("parameters: all " + std::to_string(kNumParameters) + ", " + std::to_string(nonZero) + " of them not 0");
    }
    else
        lines.push_back("parameters: none (each keeps its value)");

    // Counts the entries that readXML returns, not the raw child elements.
    const auto matrix = loaded.modulationList != nullptr ? modulation::ModulationList::readXML(*loaded.modulationList).size() : 0;
    lines.push_back("matrix entries: " + std::to_string(matrix));
    const int auxEntries = loaded.auxModulations != nullptr ? loaded.auxModulations->getNumChildElements() : 0;
    lines.push_back("aux assignments: " + std::to_string(auxEntries));

    int oscillatorShapes = 0, lfoShapes = 0;
    for (const auto& shape : loaded.oscillatorSplines)
        oscillatorShapes += shape ? 1 : 0;
    for (const auto& shape : loaded.envelopeSplines)
        lfoShapes += shape ? 1 : 0;
    lines.push_back("shapes: " + std::to_string(oscillatorShapes) + " of 3 oscillators, " + std::to_string(lfoShapes) + " of 5 LFOs");

    std::string tables;
    for (int n = 0; n < patch::numOscillators; ++n)
        if (const auto& name = loaded.waveTableNames[static_cast<size_t>(n)])
        {
            // A long expression is shown by its start.
            const auto shown = name->length() > 48 ? name->substring(0, 45) + "..." : *name;
            tables += (tables.empty() ? "" : ", ") + std::string("osc ") + std::to_string(n + 1) + " '" + shown.toStdString() + "'";
        }
    lines.push_back("wavetables: " + (tables.empty() ? std::string("none") : tables));

    int settings = 0;
    // Counted directly from the root's attributes: an attribute that is present counts, whatever
    // its value.
    for (const auto* attribute : { "filter_type", "note_mode", "classic_oscillator_shape_0", "classic_oscillator_shape_1", "classic_oscillator_shape_2" })
        settings += root.hasAttribute(attribute) ? 1 : 0;
    lines.push_back("patch settings (note mode, filter model, classic shapes): " + std::to_string(settings) + " of 5");

    contents.setsSomething = loaded.parameters || matrix > 0 || auxEntries > 0 || oscillatorShapes > 0 || lfoShapes > 0 || !tables.empty()
                             || settings > 0;
    return contents;
}

int runPatchCheck(const std::vector<std::string>& args)
{
    CommandSpec spec;
    std::string path;
    spec.name = "patch check";
    spec.usage = "ondrel patch check FILE";
    spec.about = "Says whether FILE loads as a patch (status 1 with the reason when not) and what it holds:\n"
                 "its root element, parameters, matrix entries, aux assignments, shapes and wavetables.";
    spec.positional = [&](const std::string& argument) {
        if (!path.empty())
            throw UsageError("patch check takes one file: ondrel patch check FILE");
        path = argument;
    };
    if (!parseArguments(spec, args))
    {
        std::cout << helpText(spec);
        return 0;
    }
    if (path.empty())
        throw UsageError("patch check takes one file: ondrel patch check FILE");
    // Every message after this point names the resolved path, not the argument as typed.
    path = resolvePresetArgument(path);

    OndrelAudioProcessor processor;
    loadPatchFile(processor, path);
    // It loads: read once more for what it holds, and its root for what the data leaves out.
    const auto bytes = readPatchFile(path);
    const auto read = patch::readPatch(bytes.getData(), bytes.getSize());
    // A null patch means failure; its error text becomes the CommandFailure message.
    if (read.patch == nullptr)
        throw CommandFailure("'" + path + "' does not load: " + read.error);
    // The root is parsed separately to read the settings attributes. If it does not parse, an
    // empty element named "unknown" is used, so that tag is reported and no settings are counted.
    const auto root = juce::parseXML(juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize())));
    const auto contents = describePatch(*read.patch, root != nullptr ? *root : juce::XmlElement("unknown"));

    std::printf("%s loads\n", path.c_str());
    for (const auto& line : contents.lines)
        std::printf("  %s\n", line.c_str());
    // The warning goes to stderr and the status stays 0.
    if (!contents.setsSomething)
        std::fprintf(stderr, "ondrel: warning: '%s' holds nothing of a patch: loading it changes nothing\n", path.c_str());
    return 0;
}
} // namespace

int runPatch(const std::vector<std::string>& args)
{
    // The first argument picks the subcommand, and the remaining arguments go to it unchanged.
    if (args.empty())
        throw UsageError("patch needs 'save' or 'check'; usage: " + std::string(patchUsage));
    const std::string what = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (what == "save")
        return runPatchSave(rest);
    if (what == "check")
        return runPatchCheck(rest);
    // "patch --help" prints the save help followed by a short note on check. "patch save --help"
    // and "patch check --help" are handled by their own parsers.
    if (what == "--help" || what == "-h")
    {
        std::string outputPath;
        PatchChanges changes;
        std::cout << helpText(saveSpec(outputPath, changes)) << "\nusage: ondrel patch check FILE\n"
                  << "\nSays whether FILE loads as a patch and what it holds.\n";
        return 0;
    }
    throw UsageError("unknown patch command '" + what + "' (patch save, patch check)");
}
