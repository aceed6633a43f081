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
};

constexpr int lfoSource(int k) { return Lfo1 + k; }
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
