#pragma once

// The keys of the user's settings file and what each reads as when the file lacks it.
namespace settings
{
inline constexpr const char* guiSize = "gui_size";                            // integer, percent
inline constexpr const char* colorSet = "color_set";                          // integer, scheme 0..8
inline constexpr const char* knobVelocitySensitive = "knobVelocitySensitive"; // integer, 0 or 1
inline constexpr const char* knobSliderStyle = "knobSliderStyle";             // integer, written as 7, never read
inline constexpr const char* gridLocked = "gridLocked";                       // boolean
inline constexpr const char* lastSelectedPreset = "lastSelectedPreset";       // full path of a preset file
inline constexpr const char* waveTablePaths = "WaveTablePaths";               // every folder followed by "#####"
inline constexpr const char* velocity = "velocity";                           // real number 0..1
inline constexpr const char* mpe = "mpe";                                     // integer, 0 or 1

inline constexpr int defaultGuiSize = 100;
inline constexpr int defaultColorSet = 8;
inline constexpr int defaultKnobVelocitySensitive = 0;
inline constexpr int knobSliderStyleWritten = 7;
inline constexpr bool defaultGridLocked = false;
// Without a stored sensitivity, velocity does not change the level: every note plays as at
// MIDI velocity 100, as before the setting existed.
inline constexpr double defaultVelocity = 0.0;
// Channels play as ordinary MIDI until the player asks for MPE or a controller configures it.
inline constexpr int defaultMpe = 0;

inline constexpr const char* waveTablePathSeparator = "#####";

// The folder beside the settings file where spline shape files are kept.
inline constexpr const char* shapesFolderName = "shapes";
inline constexpr const char* localPresetsFolderName = "localpresets";
} // namespace settings
