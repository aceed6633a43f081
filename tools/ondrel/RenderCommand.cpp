// ondrel render: MIDI through the synthesiser exactly as a host plays it, into a sound file.

#include "Commands.h"
#include "CommandLine.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "PatchOptions.h"
#include "PresetCommand.h"
#include "RenderLength.h"

#include "engine/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
// The built-in phrase played when no MIDI file is given.
enum class Phrase
{
    demo,
    audition,
};

struct RenderCommand
{
    std::string midiPath;
    Phrase phrase = Phrase::demo;
    // Needed because phrase has a default: it lets runRender refuse an explicit --phrase together
    // with a MIDI file.
    bool phraseGiven = false;
    std::string outputPath;
    std::string presetPath;
    RenderSettings settings;
    // Keeps a MIDI file's first tempo from replacing the --bpm value in loadMidiFile.
    bool bpmGiven = false;
    bool retime = false;
    std::optional<double> gainDb;
    SampleFormat format = SampleFormat::Int24;
    // The limit checkRenderLength enforces on the events before anything is rendered.
    double maxLengthSeconds = defaultMaxRenderSeconds;
    // Channels play as MIDI Polyphonic Expression (a lower zone of 15) from the start.
    bool mpe = false;
    PatchChanges changes;
};

// Both ends of the range are inclusive; text that parseNumber cannot read gives a usage error
// naming the option.
double numberOption(const std::string& option, const std::string& text, double minimum, double maximum)
{
    const auto value = parseNumber(text);
    if (!value)
        throw UsageError(option + " expects a number, got '" + text + "'");
    if (*value < minimum || *value > maximum)
        throw UsageError(option + " must lie between " + juce::String(minimum).toStdString() + " and " + juce::String(maximum).toStdString()
                         + ", got " + text);
    return *value;
}

CommandSpec renderSpec(RenderCommand& command)
{
    CommandSpec spec;
    spec.name = "render";
    spec.usage = "ondrel render [FILE.mid] -o OUT [OPTIONS]";
    spec.about = "Plays FILE.mid (all tracks merged), or a built-in phrase of four bars without one, as a host\n"
                 "would, and writes the sound. The output's extension picks the format: .wav, .flac,\n"
                 ".ogg, .aiff. Without --tail the render ends once the sound has stayed below -90 dBFS\n"
                 "for 100 ms after the last note (at most 60 s later).";
    auto& s = command.settings;
    // The handlers write into command through references, so the spec is used only while command
    // lives, as in runRender.
    spec.options = {
        { "--output", "OUT", "the file to write (24-bit; a .wav with --format float)", [&](const std::string& v) { command.outputPath = v; },
          false, "-o" },
        { "--gain", "DB", "output gain in dB, -60..+12 (default -6.0: the editor's volume 0.5)",
          [&](const std::string& v) { command.gainDb = numberOption("--gain", v, -60, 12); } },
        { "--format", "24|float", "sample format: 24-bit (default) or 32-bit float WAV, which cannot clip",
          [&](const std::string& v) {
              if (v != "24" && v != "float")
                  throw UsageError("--format takes 24 or float, got '" + v + "'");
              // Past the check above, anything other than "float" is "24".
              command.format = v == "float" ? SampleFormat::Float32 : SampleFormat::Int24;
          } },
        { "--tail", "SEC", "a fixed length after the last note, 0..600 s", [&](const std::string& v) {
              s.tailSeconds = numberOption("--tail", v, 0, 600);
              // A fixed tail turns off the stop-when-quiet default that runRender sets before
              // parsing.
              s.tailUntilQuiet = false;
          } },
        { "--bpm", "BPM", "tempo of the demo and of a file without one; the host tempo otherwise", [&](const std::string& v) {
              s.bpm = numberOption("--bpm", v, 1, 999);
              command.bpmGiven = true;
          } },
        { "--retime", "", "play the file's notes at --bpm, not by its own tempo map", [&](const std::string&) { command.retime = true; } },
        { "--rate", "HZ", "sample rate, 40000..384000 (default 48000)", [&](const std::string& v) { s.sampleRate = numberOption("--rate", v, 40000, 384000); } },
        { "--block", "N", "samples per block the host hands over, 1..65536 (default 512)", [&](const std::string& v) {
              const double block = numberOption("--block", v, 1, 65536);
              // A fractional value such as "--block 256.5" is refused; the range check has already
              // kept it within 1..65536.
              if (block != std::floor(block))
                  throw UsageError("--block expects a whole number of samples");
              s.blockSize = static_cast<int>(block);
          } },
        { "--max-length", "SEC", "refuse a render longer than this, 1..10800 (default 1800: half an hour)",
          [&](const std::string& v) { command.maxLengthSeconds = numberOption("--max-length", v, 1, largestMaxRenderSeconds); } },
        { "--preset", "FILE|NAME", "load a patch file (a host's state or 'ondrel patch save') or a preset of the\n"
                                   "library by the name 'ondrel preset list' shows (\"factory/Round Sub\") first",
          [&](const std::string& v) { command.presetPath = v; } },
        { "--phrase", "demo|audition", "the built-in phrase played without a MIDI file: demo (default), or audition\n"
                                        "(a chord and a melody at velocity 60, then 110: how presets are judged)",
          [&](const std::string& v) {
              if (v == "demo")
                  command.phrase = Phrase::demo;
              else if (v == "audition")
                  command.phrase = Phrase::audition;
              else
                  throw UsageError("--phrase expects demo or audition, got '" + v + "'");
              command.phraseGiven = true;
          } },
        { "--mpe", "", "play the channels as MPE, a lower zone of 15 (a file's MPE message does too)",
          [&](const std::string&) { command.mpe = true; } },
    };
    // The patch option rows follow these and write into command.changes.
    addPatchOptions(spec, command.changes);
    // The only positional argument is the MIDI file, and a second one is refused.
    spec.positional = [&](const std::string& argument) {
        if (!command.midiPath.empty())
            throw UsageError("only one MIDI file can be rendered at a time");
        command.midiPath = argument;
    };
    spec.examples = "  ondrel render -o demo.wav --gain -12\n"
                    "  ondrel render song.mid -o song.flac --set cutoff=0.4 --set \"reverb mix\"=0.3\n"
                    "  ondrel render song.mid -o song.wav --bpm 90 --retime --format float\n";
    return spec;
}

// A file's own tempo map times its notes. A file without one is read at --bpm, and --retime
// reads every file at --bpm. Timestamps in seconds, all tracks merged, meta and system
// exclusive events left out.
juce::MidiMessageSequence loadMidiFile(const juce::File& file, RenderCommand& command)
{
    const std::string path = file.getFullPathName().toStdString();
    if (file.isDirectory())
        throw CommandFailure("cannot read MIDI file '" + path + "': it is a directory");
    if (!file.existsAsFile())
        throw CommandFailure("cannot read MIDI file '" + path + "': no such file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw CommandFailure("cannot read MIDI file '" + path + "'");
    juce::MidiFile midiFile;
    if (!midiFile.readFrom(*stream, true))
        throw CommandFailure("'" + path + "' is not a MIDI file");

    juce::MidiMessageSequence tempos;
    midiFile.findAllTempoEvents(tempos);
    // Only the first tempo event counts, and only without --bpm. For example, 0.5 s per quarter
    // note gives 60 / 0.5 = 120 bpm, while a non-positive value leaves bpm unchanged.
    if (tempos.getNumEvents() > 0 && !command.bpmGiven)
        if (const double secondsPerQuarter = tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(); secondsPerQuarter > 0)
            command.settings.bpm = 60.0 / secondsPerQuarter;

    const short ticksPerQuarter = midiFile.getTimeFormat();
    // Ticks are scaled by hand when the file counts ticks per quarter note and has no tempo map or
    // --retime was given. A negative time format (SMPTE timing) or a used tempo map goes through
    // JUCE's conversion to seconds instead.
    const bool atBpm = ticksPerQuarter > 0 && (tempos.getNumEvents() == 0 || command.retime);
    if (!atBpm)
        midiFile.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    // At 120 bpm and 480 ticks per quarter note this is 60 / 120 / 480, about 0.00104 s per tick.
    // After JUCE's conversion the timestamps are already seconds, so the factor is 1.
    const double secondsPerTick = atBpm ? 60.0 / command.settings.bpm / ticksPerQuarter : 1.0;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack(track))
            if (!event->message.isMetaEvent() && !event->message.isSysEx())
                merged.addEvent(event->message.withTimeStamp(event->message.getTimeStamp() * secondsPerTick));
    // Events from different tracks interleave in time, so the merged sequence is sorted.
    merged.sort();
    return merged;
}

class ProgressBar
{
public:
    // Draws only when stderr is a terminal, so redirected output gets no carriage-return redraws.
    ProgressBar() : enabled(isatty(fileno(stderr)) != 0) {}

    void show(double fraction)
    {
        if (!enabled)
            return;
        // A fraction of 0.5 fills 20 of the 40 cells. The bar is redrawn only when the filled
        // count changes, which bounds the writes to width + 1.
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
        // Blanks the line only if something was drawn; width + 8 covers the brackets, the space
        // and the percentage.
        if (enabled && lastFilled >= 0)
            std::fprintf(stderr, "\r%*s\r", width + 8, "");
    }

private:
    static constexpr int width = 40;
    bool enabled;
    int lastFilled = -1;
};

std::string decibels(float gain)
{
    // A zero peak prints "-inf dBFS" rather than the decibels of zero gain.
    return gain > 0.0f ? juce::String::formatted("%+.1f dBFS", static_cast<double>(juce::Decibels::gainToDecibels(gain))).toStdString() : "-inf dBFS";
}

// The gain that would bring the peak 1 dB under full scale, in whole decibels, within --gain's range.
int suggestedGainDb(float outputGain, float peak)
{
    // An output gain of 0.5 (about -6.0 dB) and a peak of 1.4 (about +2.9 dB) give -6.0 - 2.9 - 1
    // = -9.9. The floor makes that -10, rounding toward more attenuation, and the result is
    // clamped at -60.
    const float gain = juce::Decibels::gainToDecibels(outputGain) - juce::Decibels::gainToDecibels(peak) - 1.0f;
    return juce::jmax(-60, static_cast<int>(std::floor(gain)));
}

// A host plays on with a slot's old table when a patch's table does not load; a render would
// then not sound like the preset, so it fails as a failing --wavetable does, for the loader's
// reason. Called after the patch options: a slot that --wavetable gave a table of its own
// plays that one, and only that table's outcome counts.
void requirePresetWaveTables(OndrelAudioProcessor& processor, const std::string& presetPath)
{
    // Waits first, so each slot's load message is final before it is read.
    processor.waitForWaveTables();
    for (int n = 0; n < OscillatorWaveTables::numOscillators; ++n)
        if (const auto why = processor.getWaveTableLoadMessage(n); why.isNotEmpty())
            throw CommandFailure("'" + presetPath + "': "
                                 + describeWaveTableFailure(n, processor.getWaveTables().getWaveTableName(n), why));
}
} // namespace

int runRender(const std::vector<std::string>& args)
{
    RenderCommand command;
    // Stopping once the sound is quiet is the default; a --tail option turns it off during
    // parsing.
    command.settings.tailUntilQuiet = true;
    const CommandSpec spec = renderSpec(command);
    // A false return leads to printing the help and exiting with success.
    if (!parseArguments(spec, args))
    {
        std::cout << helpText(spec);
        return 0;
    }
    if (command.outputPath.empty())
        throw UsageError("render needs an output file: -o OUT.wav");
    // Called only once every option has been read, so the last --osc-shape or --wavetable per slot
    // is known.
    command.changes.chooseSlotTypes();

    if (command.phraseGiven && !command.midiPath.empty())
        throw UsageError("--phrase chooses a built-in phrase; give it or a MIDI file, not both");
    // Resolved before the output check, so a library preset's real path is among the inputs handed
    // to checkedOutputFile.
    if (!command.presetPath.empty())
        command.presetPath = resolvePresetArgument(command.presetPath);

    const auto here = juce::File::getCurrentWorkingDirectory();
    std::vector<juce::File> inputs;
    for (const auto* path : { &command.midiPath, &command.presetPath })
        if (!path->empty())
            inputs.push_back(here.getChildFile(*path));
    const auto output = checkedOutputFile(command.outputPath, inputs);
    const auto fileType = audioFileTypeFor(command.outputPath, command.format, command.settings.sampleRate);

    // loadMidiFile may set settings.bpm from the file, so the events are built before
    // checkRenderLength reads the settings.
    const auto events = command.midiPath.empty() ? (command.phrase == Phrase::audition ? auditionPhrase(command.settings.bpm) : demoPhrase(command.settings.bpm)) : loadMidiFile(here.getChildFile(command.midiPath), command);
    checkRenderLength(command.midiPath.empty() ? (command.phrase == Phrase::audition ? "the audition phrase" : "the demo phrase") : "'" + command.midiPath + "'", events, command.settings,
                      command.maxLengthSeconds);

    // The order is MPE, preset, patch options over the preset, the preset's wavetable check, and
    // the parameters last through the render settings.
    OndrelAudioProcessor processor;
    if (command.mpe)
        processor.getSynthesizer().setMpeEnabled(true);
    if (!command.presetPath.empty())
        loadPatchFile(processor, command.presetPath);
    // Applied after the preset, so the options win where both set something.
    applyPatchChanges(processor, command.changes);
    if (!command.presetPath.empty())
        requirePresetWaveTables(processor, command.presetPath);
    // The --set values are not applied here; renderPerformance receives them in the settings.
    command.settings.parameters = command.changes.parameters;
    if (command.gainDb)
        processor.setOutputGain(juce::Decibels::decibelsToGain(static_cast<float>(*command.gainDb), -1000.0f));

    ProgressBar progress;
    // The progress callback receives the finished fraction, 0..1.
    const auto result = renderPerformance(processor, events, command.settings, [&](double done) { progress.show(done); });
    progress.finish();

    writeAudioFile(output, result.audio, command.settings.sampleRate, command.format);

    const double seconds = result.lengthSeconds(command.settings.sampleRate);
    // Seconds of audio per CPU second; 0 when the measured CPU time is not positive.
    const double realTime = result.renderCpuSeconds > 0 ? seconds / result.renderCpuSeconds : 0.0;
    // Float output is named as such, Ogg Vorbis as lossy, and anything else as 24-bit.
    const char* depth = command.format == SampleFormat::Float32 ? "32-bit float" : fileType.name == "Ogg Vorbis" ? "lossy" : "24-bit";
    std::printf("wrote %s: %.3f s at %d Hz, %s, %s stereo, peak %s, %.1fx real time%s\n", command.outputPath.c_str(), seconds,
                static_cast<int>(command.settings.sampleRate), fileType.name.c_str(), depth, decibels(result.peak).c_str(), realTime,
                result.peak > 0 ? "" : " (the output is silent)");

    // The warning appears only for a file type marked as clipping. The suggested --gain starts
    // from the processor's current output gain and the measured peak.
    if (const auto clipped = countClippedSamples(result.audio); clipped > 0 && fileType.clips)
        std::fprintf(stderr, "ondrel: warning: %lld samples clipped (peak %s): lower the level with --gain %d, or write --format float\n",
                     static_cast<long long>(clipped), decibels(result.peak).c_str(), suggestedGainDb(processor.getOutputGain(), result.peak));
    return 0;
}
