#pragma once

#include "CommandLine.h"
#include "OptionTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OndrelAudioProcessor;

struct WaveTableChoice
{
    int oscillator = 0; // 0..2
    juce::String name;  // as changeWaveTableTo takes it
};

// What the options of a patch change on top of the default patch or a --preset file:
// parameters, matrix entries, LFO and oscillator shapes, wavetables and the patch settings
// that are not parameters (note mode, filter model, classic shapes).
struct PatchChanges
{
    std::vector<std::pair<int, float>> parameters; // --set, in order
    std::vector<WaveTableChoice> waveTables;
    std::vector<ModulationSetting> modulations;
    std::vector<LfoSetting> lfos;
    std::vector<OscillatorShapeSetting> oscillatorShapes;
    std::optional<int> noteMode;
    std::optional<int> filterType;
    std::vector<std::pair<int, int>> classicShapes; // slot 0..2, shape
    // A scale file and a keyboard mapping, relative to the working folder; empty when not given.
    std::string tuningPath, keymapPath;
    // The type value the last --osc-shape (spline, 0.01) or --wavetable (0.02) asks of each slot.
    std::array<std::optional<float>, 3> lastSlotType;

    // Gives each slot the type its last --osc-shape or --wavetable asks for, unless --set
    // chooses the type itself. Call once the options are read.
    void chooseSlotTypes();
};

// The patch options' rows, under the heading "patch options", writing into changes.
void addPatchOptions(CommandSpec& spec, PatchChanges& changes);

// Everything but the parameters, which the caller sets (render hands them to the driver so
// that they apply as a host restoring a session would). Throws CommandFailure when a
// wavetable cannot be had.
void applyPatchChanges(OndrelAudioProcessor& processor, const PatchChanges& changes);

// Why oscillator slot's table NAME could not be had, given the engine's own message: the same
// words whether the name came from --wavetable or from a patch.
std::string describeWaveTableFailure(int oscillator, const juce::String& name, const juce::String& message);

// A patch file's bytes as a host would hand them over; a patch that does not load throws
// CommandFailure naming the file and the reason.
juce::MemoryBlock readPatchFile(const std::string& path);
void loadPatchFile(OndrelAudioProcessor& processor, const std::string& path);
