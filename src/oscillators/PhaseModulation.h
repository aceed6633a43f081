#pragma once

// Ways the wavetable oscillator can bend the phase at which it reads its table.
enum class PhaseModulation : int
{
    Off = 0,
    TriangleFold = 1,
    SineFold = 2,
    AsymmetricMinus = 3,
    AsymmetricPlus = 4,
    AsymmetricBipolar = 5,
    Pwm = 6,
    BendPlus = 7,
    BendMinus = 8,
};

constexpr int kNumPhaseModulations = 9;

// The editor's labels; an unknown kind reads as "off".
const char* phaseModulationButtonLabel(PhaseModulation kind);
const char* phaseModulationMenuLabel(PhaseModulation kind);

// Reshapes n phases (0 <= phase < 1) in place by amount (0..1), or by amounts[i] per sample
// when amounts is not null. Per-sample amounts may drive a result below 0; every kind but
// the two folds then settles it at 0. Unknown kinds leave the phases unchanged.
void addPhaseMod(float* phases, int n, float amount, PhaseModulation kind, const float* amounts);
