#pragma once

// Matrix sources and targets are plain integers so patches can store them as numbers.
namespace modulation
{
enum ModulationSource : int
{
    NoSource = -1,
    Lfo1 = 0, // spline LFOs 0..4
    Envelope1 = 5, // envelopes 5..9; 5 is the amplitude envelope
    Oscillator1 = 10, // oscillator slot outputs 10..12
    Aux1 = 13, // aux 1..4: 13..16
    ModWheel = 17,
    // How each note is played, per voice: 18..23.
    Velocity = 18, // note-on velocity, 0..1
    ReleaseVelocity = 19, // note-off velocity, 0 until the key is released
    Key = 20, // note number over the keyboard, 0..1
    Pressure = 21, // polyphonic aftertouch, the note's MPE pressure or its channel's pressure
    Slide = 22, // MPE timbre: controller 74 on the note's channel, 64 of 127 until moved
    NoteRandom = 23, // drawn at each note-on, 0..1
};

constexpr int firstPerNoteSource = Velocity;
constexpr int numPerNoteSources = NoteRandom - Velocity + 1;
constexpr int numSources = NoteRandom + 1;

constexpr int lfoSource(int k) { return Lfo1 + k; }
constexpr bool isPerNoteSource(int source) { return source >= firstPerNoteSource && source < firstPerNoteSource + numPerNoteSources; }
// A voice's own signals: the matrix takes these, and not the aux controllers or the mod wheel,
// which move parameters and matrix amounts instead.
constexpr bool isMatrixSource(int source) { return (source >= Lfo1 && source < Aux1) || isPerNoteSource(source); }
constexpr int envelopeSource(int e) { return Envelope1 + e; }
constexpr int oscillatorSource(int slot) { return Oscillator1 + slot; }

enum ModulationTarget : int
{
    FilterCutoff = 51,
    FilterResonance = 52,
    FilterDrive = 53,
    FilterKeyTrack = 56,
};

// Oscillator slot s: 10s + field.
enum OscillatorTargetField : int
{
    TuneField = 0,
    FineTuneField = 1,
    PulseWidthField = 2,
    VolumeField = 3,
    SyncField = 4,
    ModField = 5,
    WaveTablePositionField = 6,
};

constexpr int oscillatorTarget(int slot, int field) { return 10 * slot + field; }
constexpr int lfoRateTarget(int k) { return 60 + 10 * k; }
constexpr int envelopeStageTarget(int envelope, int stage) { return 110 + 10 * envelope + stage; }
} // namespace modulation
