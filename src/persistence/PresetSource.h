#pragma once

#include "persistence/PatchDocument.h"

#include <stdexcept>
#include <string>

// The readable form of a preset, one statement per line, from which the factory presets are
// built. It names things the way the editor labels them (oscillators, envelopes and LFOs
// counted from 1) and takes values in the units a player thinks in:
//
//   # a comment line
//   comment: Round mono bass.                  one line of the preset's comments
//   filter: transistor ladder                   the filter model
//   note mode: monophonic                       polyphonic, retrigger, monophonic
//   osc 1: classic saw                          classic sine|triangle|saw|square, spline, wavetable
//   osc 2 table: sin(2*pi*w)*(1-z)              a wavetable expression
//   osc 3 shape: start 0 0; cubic 0.5 1 ...     a drawn cycle (points, below)
//   lfo 1 shape: sine                           a built-in shape or points
//   lfo 1 mode: loop                            host, loop, oneshot, free
//   cutoff = 800 Hz                             a parameter (names below)
//   mod env 2 > filter cutoff = 0.4             a matrix entry, by the matrix's names
//   aux 1 > cutoff = 0.3                        aux 1..4 or "wheel" on a parameter
//   aux wheel > lfo 1 > osc 1 tune = 0.2        aux or wheel on the amount of a matrix entry
//
// A line that starts with white space continues the statement above it.
//
// Points: "TYPE x level [c1x c1y [c2x c2y]]" separated by ";". TYPE is start, line, quad, cubic
// or jump; x runs 0..1 across the cycle, levels run from -1 (bottom) to +1 (top), control
// points likewise. The first point is the start at x 0, the last ends at x 1.
//
// Parameters: cutoff (Hz), resonance, drive, key track; env N attack|hold|decay|release (s or
// ms), env N sustain, env N curve; osc N tune (st), osc N fine (ct), osc N pulse width, osc N
// volume, osc N sync to 1|2 (on/off), osc N sync, osc N mod, osc N mod type (name), osc N wt
// pos; lfo N rate (beats, as "1/4 beat" at 120 bpm); aux N; glide, bend range (st), unison (1..5
// voices), unison spread; the effects by their host names, chorus depth, saturation type (name),
// compressor attack|release|hold|threshold|mix; or any host name or "param N". A value without
// a unit is the parameter's own 0..1; "%" divides by 100.
namespace presetsource
{
struct Error : std::runtime_error
{
    Error(int lineNumber, const std::string& message);
    int line;
};

// Applies the statements to base (normally the default patch) and returns the result. Throws
// Error, naming the line and what is wrong, for anything it does not understand.
patch::Patch compile(const juce::String& source, const patch::Patch& base);

// The built-in default patch, the base every preset starts from.
patch::Patch defaultPatch();
} // namespace presetsource
