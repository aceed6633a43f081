#pragma once

// The instruction set the lane kernels run with, chosen once from what the processor offers.
//
// Every kernel exists in one build per instruction set (see dsp/simd/Lanes.h). The baseline,
// SSE2, runs on any x86-64; the wider builds run only where the processor and the operating
// system support them. Tests may cap the choice to compare the builds with each other.
namespace dsp::simd
{
enum class InstructionSet : int
{
    Sse2 = 0,   // 4 float lanes, any x86-64
    Avx2 = 1,   // 8 float lanes with fused multiply-add
    Avx512 = 2, // 16 float lanes (F, CD, DQ, BW and VL)
};

// The widest set this processor runs, detected on first use.
InstructionSet supportedInstructionSet();

// What the kernels use now: the supported set, or less while a cap is in place.
InstructionSet activeInstructionSet();

// Caps the active set (never above the supported one); returns the previous cap. Meant for
// tests and benchmarks: call it while no audio renders.
InstructionSet limitInstructionSet(InstructionSet cap);

// Float lanes per batch for a set: 4, 8 or 16.
int floatLanes(InstructionSet set);

const char* nameOf(InstructionSet set);

// Caps the active set for a scope.
class ScopedInstructionSetLimit
{
public:
    explicit ScopedInstructionSetLimit(InstructionSet cap) : previous(limitInstructionSet(cap)) {}
    ~ScopedInstructionSetLimit() { limitInstructionSet(previous); }
    ScopedInstructionSetLimit(const ScopedInstructionSetLimit&) = delete;
    ScopedInstructionSetLimit& operator=(const ScopedInstructionSetLimit&) = delete;

private:
    InstructionSet previous;
};
} // namespace dsp::simd
