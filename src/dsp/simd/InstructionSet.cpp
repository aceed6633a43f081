#include "dsp/simd/InstructionSet.h"

#include <algorithm>
#include <atomic>

namespace dsp::simd
{
namespace
{
// GCC's checks read the processor's feature bits and also ask the operating system whether it
// saves the wide registers (xgetbv), which the feature bits alone do not tell. xsimd 8.1's own
// detection skips that question and reads the AVX bit from the wrong leaf, so it is not used.
InstructionSet detect()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma"))
        return InstructionSet::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return InstructionSet::Avx2;
    return InstructionSet::Sse2;
}

std::atomic<int> cap { static_cast<int>(InstructionSet::Avx512) };
} // namespace

InstructionSet supportedInstructionSet()
{
    static const InstructionSet supported = detect();
    return supported;
}

InstructionSet activeInstructionSet()
{
    return static_cast<InstructionSet>(std::min(static_cast<int>(supportedInstructionSet()), cap.load(std::memory_order_relaxed)));
}

InstructionSet limitInstructionSet(InstructionSet newCap)
{
    return static_cast<InstructionSet>(cap.exchange(static_cast<int>(newCap), std::memory_order_relaxed));
}

int floatLanes(InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::Avx512: return 16;
        case InstructionSet::Avx2: return 8;
        default: return 4;
    }
}

const char* nameOf(InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::Avx512: return "AVX-512";
        case InstructionSet::Avx2: return "AVX2";
        default: return "SSE2";
    }
}
} // namespace dsp::simd
