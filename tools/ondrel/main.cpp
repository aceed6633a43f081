// ondrel: renders MIDI through the synthesiser exactly as a host would, and lists parameters.

#include "CommandLine.h"
#include "OfflineRender.h"
#include "MeasureCommand.h"
#include "PresetCommand.h"
#include "WavetableCommand.h"

#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "splines/InitShapes.h"
#include "wavetables/WaveTableNames.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#ifndef ONDREL_VERSION
#define ONDREL_VERSION "0.0.0"
#endif

namespace
{
const char* const usageText =
    "usage: ondrel render [FILE.mid] -o OUT.wav [--rate HZ] [--block N] [--tail SEC] [--bpm BPM]\n"
    "                     [--phrase demo|audition] [--preset FILE_OR_NAME] [--mpe]\n"
    "                     [PATCH OPTIONS]\n"
    "       ondrel patch save OUT [PATCH OPTIONS]\n"
    "       ondrel patch check FILE\n"
    "       ondrel params [--json]\n"
    "       ondrel preset list [--json]\n"
    "       ondrel measure FILE.wav [--json]\n"
    "       ondrel wavetable EXPRESSION -o OUT.wav\n"
    "       ondrel --help | --version\n"
    "\n"
    "render   renders FILE.mid (all tracks merged), or a built-in phrase without a file,\n"
    "         to a 24-bit stereo WAV. Defaults: --rate 48000 --block 512 --tail 2 --bpm 120\n"
    "         (or the file's first tempo). --phrase chooses the built-in phrase: demo (four\n"
    "         bars of chords, bass and melody; the default) or audition (a chord and a melody\n"
    "         at velocity 60, then at 110: what the factory presets are judged by).\n"
    "         --preset loads a patch file (a host's saved state or a file from 'ondrel patch\n"
    "         save') before the patch options apply on top; without such a file it names a\n"
    "         preset of the library, e.g. --preset \"factory/Round Sub\" (as 'ondrel preset\n"
    "         list' shows them, or by name alone).\n"
    "         --mpe plays the channels as MIDI Polyphonic Expression (a lower zone of 15\n"
    "         member channels); a file's MPE configuration message does so by itself.\n"
    "PATCH OPTIONS:\n"
    "         [--set NAME_OR_INDEX=VALUE ...] [--mod \"SOURCE>TARGET=AMOUNT\" ...]\n"
    "         [--lfo \"K=SHAPE[,MODE][,hz]\" ...] [--osc-shape \"S=SHAPE\" ...]\n"
    "         [--wavetable S=NAME ...] [--tuning FILE.scl] [--keymap FILE.kbm]\n"
    "         --set takes a parameter's name or index and a value\n"
    "         in 0..1, e.g. --set cutoff=0.4 --set 366=0.2; it may be repeated.\n"
    "         --wavetable gives oscillator S (1..3) a table: NAME is \"expression_\" followed by\n"
    "         an expression, e.g. \"1=expression_sin(2*pi*w)*(1-z)\", or a wavetable file (WAV,\n"
    "         AIFF, FLAC, Ogg; relative paths start at the working folder). The slot plays it\n"
    "         in the wavetable type (--set 71=0.02, 121=0.02 or 171=0.02 for slots 1, 2, 3),\n"
    "         which starts with the factory \"init\" expression. It may be repeated.\n"
    "         --mod adds a modulation matrix entry to every voice, by the matrix's names:\n"
    "         sources lfo 1..5, env 1..5, osc 1..3, and per note velocity, release velocity,\n"
    "         key, pressure, slide (MPE timbre, controller 74), random (drawn at each note-on);\n"
    "         targets such as \"filter cutoff\", \"osc 1 tune\", \"lfo 2 tempo\";\n"
    "         AMOUNT in -1..1, e.g.\n"
    "         --mod \"lfo 1>filter cutoff=0.5\" --mod \"velocity>filter cutoff=0.4\".\n"
    "         --lfo gives spline LFO K (1..5) a built-in shape (sine, triangle, pulse ...;\n"
    "         a wrong name lists them all), a cycle MODE (host: follows the song position,\n"
    "         loop: restarts at each note, oneshot: plays once per note, free: one phase\n"
    "         for all notes) and, with hz, a free rate in hertz instead of one locked to the\n"
    "         tempo. Its rate is parameter 310 + 10(K-1) (host name 'lfo K-1 tempo'), e.g.\n"
    "         --lfo \"1=sine,loop,hz\" --set 310=0.2692 plays 2 Hz.\n"
    "         --osc-shape gives oscillator slot S (1..3) a shape: saw (falling from +1 to -1)\n"
    "         or a built-in one (sine, triangle ...), which it plays in the spline type\n"
    "         (--set 71=0.01, 121=0.01 or 171=0.01).\n"
    "         --mod, --lfo and --osc-shape may be repeated.\n"
    "         --tuning plays a Scala scale file, --keymap a Scala keyboard mapping (for\n"
    "         the scale, or for 12-tone equal temperament alone); the patch keeps both.\n"
    "patch    save writes the default patch, changed by the patch options, as a patch file\n"
    "         (the document a host saves); a patch holds no free LFO rate, so ',hz' is\n"
    "         refused there. check says whether FILE loads and, when not, why (status 1).\n"
    "params   lists index, name, value and value text of every parameter (--json for JSON).\n"
    "measure  prints the peak (dBFS), the loudness (LUFS, after ITU-R BS.1770), the brightness\n"
    "         (spectral centroid, Hz) and the DC (dBFS) of an audio file.\n"
    "preset   list prints every preset of the library (the factory set is unpacked into it\n"
    "         on first use), by the name --preset takes, with its comments (--json for JSON).\n"
    "wavetable writes the 256-frame table of a wavetable expression, e.g. \"sin(2*pi*w)*(1-z)\",\n"
    "         as a 32-bit float mono WAV: frame f (0..255, z = f/255) is samples f*2048 to\n"
    "         f*2048+2047, one cycle (w = 0..1). An expression that does not parse or evaluate\n"
    "         exits with status 1 and the parser's message, and writes nothing.\n";

struct WaveTableChoice
{
    int oscillator = 0; // 0..2
    juce::String name;  // as changeWaveTableTo takes it
};

// What the editor would change on top of a patch: matrix entries, LFO shapes and modes,
// oscillator shapes, wavetables. The parameters set by --set live in RenderSettings, which applies them.
struct PatchChanges
{
    std::vector<WaveTableChoice> waveTables;
    std::vector<ModulationSetting> modulations;
    std::vector<LfoSetting> lfos;
    std::vector<OscillatorShapeSetting> oscillatorShapes;
    // A scale file and a keyboard mapping, relative to the working folder; empty when not given.
    std::string tuningPath, keymapPath;
};

// "S=NAME": an expression name as it is, anything else a file path from the working folder (made absolute, so that the loader's search by file name has the whole path to go by).
WaveTableChoice parseWaveTableChoice(const std::string& text)
{
    const auto equals = text.find('=');
    const std::string slot = equals == std::string::npos ? std::string() : text.substr(0, equals);
    if (slot != "1" && slot != "2" && slot != "3")
        throw UsageError("--wavetable expects S=NAME with S one of 1, 2, 3, got '" + text + "'");
    const juce::String name(text.substr(equals + 1));
    if (name.isEmpty())
        throw UsageError("--wavetable " + slot + "= needs a table: \"expression_...\" or a file");
    WaveTableChoice choice;
    choice.oscillator = slot[0] - '1';
    if (kindOfWaveTableName(name) == WaveTableNameKind::Spline)
        throw UsageError("a spline slot plays its own shape: choose the spline type (--set " + std::to_string(params::osc_type(choice.oscillator))
                         + "=0.01) instead of --wavetable " + text);
    if (kindOfWaveTableName(name) == WaveTableNameKind::File)
        choice.name = juce::File::getCurrentWorkingDirectory().getChildFile(name).getFullPathName();
    else
        choice.name = name;
    return choice;
}

enum class Phrase
{
    demo,
    audition,
};

Phrase parsePhrase(const std::string& name)
{
    if (name == "demo")
        return Phrase::demo;
    if (name == "audition")
        return Phrase::audition;
    throw UsageError("--phrase expects demo or audition, got '" + name + "'");
}

struct RenderCommand
{
    Phrase phrase = Phrase::demo;
    bool phraseGiven = false;
    std::string midiPath;
    std::string outputPath;
    std::string presetPath;
    RenderSettings settings;
    bool bpmGiven = false;
    // Channels play as MIDI Polyphonic Expression (a lower zone of 15) from the start.
    bool mpe = false;
    PatchChanges changes;
};

// Takes arg (and its value) when it is one of the patch options; false otherwise.
template <typename NextValue>
bool takePatchOption(const std::string& arg, NextValue&& value, std::vector<std::pair<int, float>>& parameters, PatchChanges& changes)
{
    if (arg == "--set")
        parameters.push_back(parseParameterSetting(value()));
    else if (arg == "--mod")
        changes.modulations.push_back(parseModulationSetting(value()));
    else if (arg == "--lfo")
        changes.lfos.push_back(parseLfoSetting(value()));
    else if (arg == "--osc-shape")
        changes.oscillatorShapes.push_back(parseOscillatorShapeSetting(value()));
    else if (arg == "--wavetable")
        changes.waveTables.push_back(parseWaveTableChoice(value()));
    else if (arg == "--tuning" || arg == "--keymap")
    {
        std::string& path = arg == "--tuning" ? changes.tuningPath : changes.keymapPath;
        if (!path.empty())
            throw UsageError(arg + " may be given once");
        path = value();
        if (path.empty())
            throw UsageError(arg + " needs a file");
    }
    else
        return false;
    return true;
}

double numberOption(const std::string& option, const std::string& text, double minimum, double maximum)
{
    const auto value = parseNumber(text);
    if (!value)
        throw UsageError(option + " expects a number, got '" + text + "'");
    if (*value < minimum || *value > maximum)
        throw UsageError(option + " must lie between " + juce::String(minimum).toStdString() + " and "
                         + juce::String(maximum).toStdString() + ", got " + text);
    return *value;
}

RenderCommand parseRender(const std::vector<std::string>& args)
{
    RenderCommand command;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };

        if (arg == "-o" || arg == "--output")
            command.outputPath = value();
        else if (arg == "--rate")
            command.settings.sampleRate = numberOption(arg, value(), 40000, 384000);
        else if (arg == "--block")
        {
            const double block = numberOption(arg, value(), 1, 65536);
            if (block != std::floor(block))
                throw UsageError("--block expects a whole number of samples");
            command.settings.blockSize = static_cast<int>(block);
        }
        else if (arg == "--tail")
            command.settings.tailSeconds = numberOption(arg, value(), 0, 600);
        else if (arg == "--bpm")
        {
            command.settings.bpm = numberOption(arg, value(), 1, 999);
            command.bpmGiven = true;
        }
        else if (arg == "--preset")
            command.presetPath = value();
        else if (arg == "--phrase")
        {
            command.phrase = parsePhrase(value());
            command.phraseGiven = true;
        }
        else if (arg == "--mpe")
            command.mpe = true;
        else if (takePatchOption(arg, value, command.settings.parameters, command.changes))
            continue;
        else if (!arg.empty() && arg[0] == '-')
            throw UsageError("unknown option '" + arg + "'");
        else if (command.midiPath.empty())
            command.midiPath = arg;
        else
            throw UsageError("only one MIDI file can be rendered at a time");
    }
    if (command.outputPath.empty())
        throw UsageError("render needs an output file: -o OUT.wav");
    if (command.phraseGiven && !command.midiPath.empty())
        throw UsageError("--phrase chooses a built-in phrase; give it or a MIDI file, not both");
    return command;
}

// All tracks merged, timestamps in seconds, meta and system-exclusive events left out.
juce::MidiMessageSequence loadMidiFile(const juce::File& file, std::optional<double>& firstTempoBpm)
{
    if (!file.existsAsFile())
        throw CommandFailure("cannot read MIDI file '" + file.getFullPathName().toStdString() + "': no such file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw CommandFailure("cannot read MIDI file '" + file.getFullPathName().toStdString() + "'");
    juce::MidiFile midiFile;
    if (!midiFile.readFrom(*stream, true))
        throw CommandFailure("'" + file.getFullPathName().toStdString() + "' is not a MIDI file");
    midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence tempos;
    midiFile.findAllTempoEvents(tempos);
    if (tempos.getNumEvents() > 0)
    {
        const double secondsPerQuarter = tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote();
        if (secondsPerQuarter > 0)
            firstTempoBpm = 60.0 / secondsPerQuarter;
    }

    juce::MidiMessageSequence merged;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack(track))
            if (!event->message.isMetaEvent() && !event->message.isSysEx())
                merged.addEvent(event->message);
    merged.sort();
    return merged;
}

juce::File checkedOutputFile(const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (file.isDirectory())
        throw CommandFailure("cannot write '" + path + "': it is a directory");
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        throw CommandFailure("cannot write '" + path + "': folder '" + folder.getFullPathName().toStdString() + "' does not exist");
    if (!folder.hasWriteAccess() || (file.existsAsFile() && !file.hasWriteAccess()))
        throw CommandFailure("cannot write '" + path + "': permission denied");
    return file;
}

// Written next to the target and moved over it only when complete.
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            throw CommandFailure("cannot write a WAV file at " + juce::String(sampleRate).toStdString() + " Hz");
        stream.release(); // the writer owns it now
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "': disk full?");
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        throw CommandFailure("cannot write '" + file.getFullPathName().toStdString() + "'");
}

class ProgressBar
{
public:
    ProgressBar() : enabled(isatty(fileno(stderr)) != 0) {}

    void show(double fraction)
    {
        if (!enabled)
            return;
        const int filled = static_cast<int>(fraction * width);
        if (filled == lastFilled)
            return;
        lastFilled = filled;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), static_cast<int>(fraction * 100));
        std::fflush(stderr);
    }

    void finish()
    {
        if (enabled && lastFilled >= 0)
            std::fprintf(stderr, "\r%*s\r", width + 8, "");
    }

private:
    static constexpr int width = 40;
    bool enabled;
    int lastFilled = -1;
};

void applyPatchChanges(OndrelAudioProcessor& processor, const PatchChanges& changes)
{
    for (const LfoSetting& lfo : changes.lfos)
    {
        SplineLfoShape& shape = processor.getSplineLfo(lfo.lfo);
        shape.loadShapeDocument(getInitShape(lfo.shape));
        if (lfo.cycleMode >= 0)
            shape.setCycleMode(lfo.cycleMode);
        processor.setLfoFreeRate(lfo.lfo, lfo.freeRate);
    }
    for (const OscillatorShapeSetting& oscillator : changes.oscillatorShapes)
        processor.loadOscillatorSplineDocument(oscillator.slot, juce::String(oscillator.document));
    for (const auto& choice : changes.waveTables)
        if (!processor.changeWaveTableTo(choice.oscillator, choice.name))
            throw CommandFailure(processor.getEventAggregator()->getParameterDisplayText() + " ('" + choice.name.toStdString() + "')");
    for (const ModulationSetting& entry : changes.modulations)
        processor.addModulation(entry.target, entry.source, entry.amount);

    const auto file = [](const std::string& path) { return juce::File::getCurrentWorkingDirectory().getChildFile(path); };
    std::string refused;
    if (!changes.tuningPath.empty())
        refused = processor.loadTuningFiles(file(changes.tuningPath), changes.keymapPath.empty() ? juce::File() : file(changes.keymapPath));
    else if (!changes.keymapPath.empty())
        refused = processor.loadKeyboardMapping(file(changes.keymapPath));
    if (!refused.empty())
        throw CommandFailure("cannot use the tuning: " + refused);
}

// A patch file's bytes as a host would hand them over. Reading stops just past the largest
// document a patch may be, which the loader refuses anyway, so a huge file costs no memory.
juce::MemoryBlock readPatchFile(const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.existsAsFile())
        throw CommandFailure("cannot read patch file '" + path + "': no such file");
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        throw CommandFailure("cannot read patch file '" + path + "': " + stream.getStatus().getErrorMessage().toStdString());
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(patch::maxDocumentBytes + 1));
    return bytes;
}

void loadPatchFile(OndrelAudioProcessor& processor, const std::string& path)
{
    const auto bytes = readPatchFile(path);
    const auto error = processor.loadPatch(bytes.getData(), bytes.getSize());
    if (!error.empty())
        throw CommandFailure("'" + path + "' does not load: " + error);
}

int runRender(const std::vector<std::string>& args)
{
    RenderCommand command = parseRender(args);
    const auto output = checkedOutputFile(command.outputPath);

    juce::MidiMessageSequence events;
    if (command.midiPath.empty())
    {
        events = command.phrase == Phrase::audition ? auditionPhrase(command.settings.bpm) : demoPhrase(command.settings.bpm);
    }
    else
    {
        std::optional<double> fileTempo;
        events = loadMidiFile(juce::File::getCurrentWorkingDirectory().getChildFile(command.midiPath), fileTempo);
        if (!command.bpmGiven && fileTempo)
            command.settings.bpm = *fileTempo;
    }

    OndrelAudioProcessor processor;
    if (command.mpe)
        processor.getSynthesizer().setMpeEnabled(true);
    if (!command.presetPath.empty())
        loadPatchFile(processor, resolvePresetArgument(command.presetPath));
    applyPatchChanges(processor, command.changes);
    ProgressBar progress;
    const auto result = renderPerformance(processor, events, command.settings, [&](double done) { progress.show(done); });
    progress.finish();

    writeWav(output, result.audio, command.settings.sampleRate);

    const double seconds = result.lengthSeconds(command.settings.sampleRate);
    const double realTime = result.renderCpuSeconds > 0 ? seconds / result.renderCpuSeconds : 0.0;
    const std::string peak = result.peak > 0 ? juce::String(juce::Decibels::gainToDecibels(result.peak), 1).toStdString() + " dBFS" : "-inf dBFS";
    std::printf("wrote %s: %.3f s at %d Hz, 24-bit stereo, peak %s, %.1fx real time%s\n", command.outputPath.c_str(), seconds,
                static_cast<int>(command.settings.sampleRate), peak.c_str(), realTime, result.peak > 0 ? "" : " (the output is silent)");
    return 0;
}

int runPatchSave(const std::vector<std::string>& args)
{
    std::string outputPath;
    std::vector<std::pair<int, float>> parameters;
    PatchChanges changes;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (takePatchOption(arg, value, parameters, changes))
            continue;
        if (!arg.empty() && arg[0] == '-')
            throw UsageError("unknown option '" + arg + "' for patch save");
        if (!outputPath.empty())
            throw UsageError("patch save writes one file, got '" + outputPath + "' and '" + arg + "'");
        outputPath = arg;
    }
    if (outputPath.empty())
        throw UsageError("patch save needs an output file: ondrel patch save OUT");
    // The switch lives in the processor, not in the document: a render of the saved patch
    // would play the LFO locked to the tempo.
    for (const auto& lfo : changes.lfos)
        if (lfo.freeRate)
            throw UsageError("--lfo " + std::to_string(lfo.lfo + 1) + "=...,hz: a patch holds no free LFO rate; give ',hz' to render instead");
    const auto output = checkedOutputFile(outputPath);

    OndrelAudioProcessor processor;
    applyPatchChanges(processor, changes);
    for (const auto& [index, value] : parameters)
        processor.setParameter(index, value);
    const auto block = patch::toStateBlock(processor.savePatch());

    juce::TemporaryFile temporary(output);
    if (!temporary.getFile().replaceWithData(block.getData(), block.getSize()) || !temporary.overwriteTargetFileWithTemporary())
        throw CommandFailure("cannot write '" + outputPath + "'");
    std::printf("wrote %s: %d bytes\n", outputPath.c_str(), static_cast<int>(block.getSize()));
    return 0;
}

int runPatchCheck(const std::vector<std::string>& args)
{
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-'))
        throw UsageError("patch check takes one file: ondrel patch check FILE");
    OndrelAudioProcessor processor;
    loadPatchFile(processor, args[0]);
    std::printf("%s loads\n", args[0].c_str());
    return 0;
}

int runPatch(std::vector<std::string> args)
{
    if (args.empty())
        throw UsageError("patch needs 'save' or 'check'; run 'ondrel --help' for usage");
    const std::string what = args.front();
    args.erase(args.begin());
    if (what == "save")
        return runPatchSave(args);
    if (what == "check")
        return runPatchCheck(args);
    throw UsageError("unknown patch command '" + what + "' (patch save, patch check)");
}

std::string jsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

int runParams(const std::vector<std::string>& args)
{
    bool json = false;
    for (const auto& arg : args)
    {
        if (arg == "--json")
            json = true;
        else
            throw UsageError("unknown option '" + arg + "' for params");
    }

    OndrelAudioProcessor processor;
    if (json)
        std::printf("[\n");
    for (int index = 0; index < kNumParameters; ++index)
    {
        const float value = processor.getParameter(index);
        const std::string name = processor.getParameterName(index).toStdString();
        const std::string text = processor.getParameterText(index).toStdString();
        if (json)
            std::printf("  {\"index\": %d, \"name\": \"%s\", \"value\": %.9g, \"text\": \"%s\"}%s\n", index, jsonEscaped(name).c_str(),
                        static_cast<double>(value), jsonEscaped(text).c_str(), index + 1 < kNumParameters ? "," : "");
        else
            std::printf("%3d  %-22s %-12.9g %s\n", index, name.c_str(), static_cast<double>(value), text.c_str());
    }
    if (json)
        std::printf("]\n");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::vector<std::string> args(argv + 1, argv + argc);

    try
    {
        if (args.empty())
            throw UsageError("no command given; run 'ondrel --help' for usage");
        const std::string command = args.front();
        args.erase(args.begin());

        if (command == "--help" || command == "-h" || command == "help")
        {
            std::cout << usageText;
            return 0;
        }
        if (command == "--version")
        {
            std::cout << "ondrel " << ONDREL_VERSION << "\n";
            return 0;
        }
        if (command == "render")
            return runRender(args);
        if (command == "params")
            return runParams(args);
        if (command == "patch")
            return runPatch(args);
        if (command == "preset")
            return runPreset(args);
        if (command == "measure")
            return runMeasure(args);
        if (command == "wavetable")
            return runWavetable(args);
        throw UsageError("unknown command '" + command + "'; run 'ondrel --help' for usage");
    }
    catch (const UsageError& error)
    {
        std::cerr << "ondrel: " << error.what() << "\n";
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "ondrel: " << error.what() << "\n";
        return 1;
    }
}
