/*
 * Reshapes a block of oscillator phases in place by a phase-modulation kind and an amount, and
 * names each kind for a button and a menu. addPhaseMod leaves the block alone for Off or an
 * unknown kind, sends the five power-raising kinds to the lane kernels through shapeByPowers, and
 * runs the folds and pwm sample by sample through shape, with shapingFor deriving a kind's
 * exponents once per fixed amount or once per sample.
 */
#include "oscillators/PhaseModulation.h"

#include "dsp/simd/InstructionSet.h"
#include "oscillators/OscillatorLanes.h"
#include "oscillators/PhaseShapingKernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float kFoldCeiling = 0.9999f;

struct Labels
{
    const char* button;
    const char* menu;
};

constexpr std::array<Labels, kNumPhaseModulations> kLabels { {
    { "off", "off" },
    { "t-fold", "triangle fold" },
    { "s-fold", "sine fold" },
    { "asym-", "asymetric minus" },
    { "asym+", "asymetric plus" },
    { "asym+/-", "asymetric bipolar" },
    { "pwm", "pwm" },
    { "bend+", "bend plus" },
    { "bend-", "bend minus" },
} };

const Labels& labelsFor(PhaseModulation kind)
{
    const int index = static_cast<int>(kind);
    // An out-of-range kind, such as -1 or kNumPhaseModulations, falls back to the labels at index
    // 0.
    return kLabels[static_cast<std::size_t>(index >= 0 && index < kNumPhaseModulations ? index : 0)];
}

// NaN (from an absurd amount) settles at 0 so that a table index stays in range.
float clampFolded(float p)
{
    return p >= 0.0f ? std::min(p, kFoldCeiling) : 0.0f;
}

// Reflection at 0 and 1, in closed form so that a huge amount cannot stall it.
float triangleFold(float p, float a)
{
    // For example, p = 0.4 and a = 0.5 give 0.4 x 4.5 = 1.8; fmod 2 keeps 1.8, which is above 1
    // and reflects to 0.2.
    const float q = std::fmod(std::fabs(p * (7.0f * a + 1.0f)), 2.0f);
    return clampFolded(q > 1.0f ? 2.0f - q : q);
}

float sineFold(float p, float a)
{
    // At p = 0 the cosine is 1, so the result is 1, which clampFolded holds at 0.9999.
    return clampFolded(std::cos(p * (1.0f + 7.0f * pi * a)) * 0.5f + 0.5f);
}

float pwm(float p, float a)
{
    // At a = 1 the phase runs eight times as fast: p = 0.1 gives 0.8, and from p = 0.125 on the
    // result stays 0 for the rest of the cycle.
    const float q = p * (7.0f * a + 1.0f);
    return q < 1.0f ? q : 0.0f;
}

// Each half of the cycle raised to its own power, so 0, 0.5 and 1 stay put.
float bend(float p, float lowerExponent, float upperExponent)
{
    // With BendPlus at a = 1 the lower exponent is 1/3: p = 0.25 gives 0.5 x 0.5^(1/3), about
    // 0.397.
    if (p < 0.5f)
        return 0.5f * std::pow(2.0f * p, lowerExponent);
    if (p > 0.5f)
        return 0.5f * std::pow(2.0f * (p - 0.5f), upperExponent) + 0.5f;
    return p;
}

// A kind with what an amount makes of it. The powers of an amount are taken once per amount:
// with a fixed amount, once per block rather than once per sample.
struct Shaping
{
    PhaseModulation kind;
    float amount;
    float lowerExponent = 1.0f; // the asymmetric kinds' only one
    float upperExponent = 1.0f;
};

Shaping shapingFor(PhaseModulation kind, float a)
{
    Shaping s { kind, a };
    switch (kind)
    {
        // At a = 1, AsymmetricMinus raises the phase to the 6th power (0.5 becomes about 0.016)
        // and AsymmetricPlus to 1/6. AsymmetricBipolar goes from 1/6 at a = 0, through 1 at a =
        // 0.5, to 6 at a = 1.
        case PhaseModulation::AsymmetricMinus: s.lowerExponent = std::pow(6.0f, a); break;
        case PhaseModulation::AsymmetricPlus: s.lowerExponent = std::pow(6.0f, -a); break;
        case PhaseModulation::AsymmetricBipolar: s.lowerExponent = std::pow(6.0f, 2.0f * a - 1.0f); break;
        case PhaseModulation::BendPlus:
            s.lowerExponent = std::pow(3.0f, -a);
            s.upperExponent = std::pow(3.0f, a);
            break;
        case PhaseModulation::BendMinus:
            s.lowerExponent = std::pow(3.0f, a);
            s.upperExponent = std::pow(3.0f, -a);
            break;
        default: break;
    }
    return s;
}

float shape(float p, const Shaping& s)
{
    switch (s.kind)
    {
        case PhaseModulation::TriangleFold: return triangleFold(p, s.amount);
        case PhaseModulation::SineFold: return sineFold(p, s.amount);
        case PhaseModulation::AsymmetricMinus:
        case PhaseModulation::AsymmetricPlus:
        case PhaseModulation::AsymmetricBipolar: return std::pow(p, s.lowerExponent);
        case PhaseModulation::Pwm: return pwm(p, s.amount);
        case PhaseModulation::BendPlus:
        case PhaseModulation::BendMinus: return bend(p, s.lowerExponent, s.upperExponent);
        case PhaseModulation::Off: break;
    }
    return p;
}

bool isKnown(PhaseModulation kind)
{
    // Off (0) counts as unknown too, so addPhaseMod returns at once and the phases pass unchanged.
    return static_cast<int>(kind) > 0 && static_cast<int>(kind) < kNumPhaseModulations;
}

bool raisesToAPower(PhaseModulation kind)
{
    switch (kind)
    {
        case PhaseModulation::AsymmetricMinus:
        case PhaseModulation::AsymmetricPlus:
        case PhaseModulation::AsymmetricBipolar:
        case PhaseModulation::BendPlus:
        case PhaseModulation::BendMinus: return true;
        default: return false;
    }
}

// A power per sample is what these kinds cost: they run in the lanes of the active
// instruction set.
void shapeByPowers(float* phases, int n, float amount, PhaseModulation kind, const float* amounts)
{
    osc::shaping::PowerShapingJob job;
    job.phases = phases;
    job.n = n;
    job.kind = kind;
    job.amounts = amounts;
    // The exponents for the fixed amount are computed once here; per-sample amounts, when given,
    // reach the kernel in job.amounts.
    const Shaping fixed = shapingFor(kind, amount);
    job.lowerExponent = fixed.lowerExponent;
    job.upperExponent = fixed.upperExponent;
    switch (dsp::simd::activeInstructionSet())
    {
        case dsp::simd::InstructionSet::Avx512: osc::lanes::shapePhasesAvx512(job); break;
        case dsp::simd::InstructionSet::Avx2: osc::lanes::shapePhasesAvx2(job); break;
        default: osc::lanes::shapePhasesSse2(job); break;
    }
}
} // namespace

const char* phaseModulationButtonLabel(PhaseModulation kind) { return labelsFor(kind).button; }
const char* phaseModulationMenuLabel(PhaseModulation kind) { return labelsFor(kind).menu; }

void addPhaseMod(float* phases, int n, float amount, PhaseModulation kind, const float* amounts)
{
    if (!isKnown(kind))
        return;
    if (raisesToAPower(kind))
    {
        shapeByPowers(phases, n, amount, kind, amounts);
        return;
    }

    if (amounts == nullptr)
    {
        const Shaping fixed = shapingFor(kind, amount);
        for (int i = 0; i < n; ++i)
            phases[i] = shape(phases[i], fixed);
        return;
    }

    const bool folds = kind == PhaseModulation::TriangleFold || kind == PhaseModulation::SineFold;
    for (int i = 0; i < n; ++i)
    {
        // Only the folds and pwm reach this loop. The folds are already kept in range by
        // clampFolded, while pwm is floored at 0: amount -1 gives factor -6, so p = 0.5 gives -3,
        // which becomes 0.
        const float p = shape(phases[i], shapingFor(kind, amounts[i]));
        phases[i] = folds ? p : std::max(p, 0.0f);
    }
}
