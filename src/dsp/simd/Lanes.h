#pragma once

// SIMD lanes for the per-sample kernels.
//
// A kernel is written once, as a template on its sample type, and runs either on `float` (one
// chain) or on a batch of lanes (several independent chains side by side: the filters of
// several voices, say). One instruction then advances every lane, and the latency of each
// chain overlaps with the others. Everything a kernel needs beyond + - * / and comparisons
// has a scalar and a lane overload here, so one source compiles for both: select, min, max,
// clamp, abs, sqrt, tan, load and store. Comparisons give `bool` on scalars and a mask on
// batches; select takes either.
//
// Instruction sets: the engine is built for plain x86-64, whose SIMD is SSE2 (4 float lanes),
// so every translation unit can use Sse2. Wider code lives in translation units named
// *Avx2.cpp or *Avx512.cpp, compiled with those instruction sets and called only through the
// run-time choice in dsp/simd/InstructionSet.h. In such a unit, every function must be
// either a template whose arguments include that unit's batch type or declared in a
// namespace of its own: anything else (an inline scalar helper compiled out of line, say)
// could be picked by the linker for the whole program and crash an older processor.

#include <xsimd/xsimd.hpp>

#include <cmath>

namespace dsp::simd
{
// Architecture tags. Sse2 is available everywhere; Avx2 and Avx512 only inside their units.
using Sse2 = xsimd::sse2;
using Avx2 = xsimd::fma3<xsimd::avx2>;
using Avx512 = xsimd::avx512bw;

template <class Arch>
using Floats = xsimd::batch<float, Arch>;
template <class Arch>
using Doubles = xsimd::batch<double, Arch>;

// What a sample type holds: its lane count and the scalar in each lane.
template <class Sample>
struct LaneTraits
{
    static constexpr int count = 1;
    using Scalar = Sample;
};

template <class T, class Arch>
struct LaneTraits<xsimd::batch<T, Arch>>
{
    static constexpr int count = static_cast<int>(xsimd::batch<T, Arch>::size);
    using Scalar = T;
};

template <class Sample>
inline constexpr int laneCount = LaneTraits<Sample>::count;

template <class Sample>
using ScalarOf = typename LaneTraits<Sample>::Scalar;

// --- load and store: laneCount<Sample> consecutive values ------------------------------------

template <class Sample>
inline Sample load(const ScalarOf<Sample>* source)
{
    if constexpr (laneCount<Sample> == 1)
        return *source;
    else
        return Sample::load_unaligned(source);
}

template <class Sample>
inline void store(ScalarOf<Sample>* destination, const Sample& value)
{
    if constexpr (laneCount<Sample> == 1)
        *destination = value;
    else
        value.store_unaligned(destination);
}

// --- masks and select --------------------------------------------------------------------------

inline float select(bool condition, float whenTrue, float whenFalse) { return condition ? whenTrue : whenFalse; }
inline double select(bool condition, double whenTrue, double whenFalse) { return condition ? whenTrue : whenFalse; }

template <class T, class Arch>
inline xsimd::batch<T, Arch> select(const xsimd::batch_bool<T, Arch>& condition, const xsimd::batch<T, Arch>& whenTrue,
                                    const xsimd::batch<T, Arch>& whenFalse)
{
    return xsimd::select(condition, whenTrue, whenFalse);
}

inline bool any(bool condition) { return condition; }

template <class T, class Arch>
inline bool any(const xsimd::batch_bool<T, Arch>& condition)
{
    return xsimd::any(condition);
}

// --- min, max, clamp ------------------------------------------------------------------------
// The scalar forms choose like the processor's min and max instructions, which the lane forms
// use: with a NaN the second argument wins, so a clamp turns NaN into its lower bound.

inline float min(float a, float b) { return a < b ? a : b; }
inline double min(double a, double b) { return a < b ? a : b; }
inline float max(float a, float b) { return a > b ? a : b; }
inline double max(double a, double b) { return a > b ? a : b; }

template <class T, class Arch>
inline xsimd::batch<T, Arch> min(const xsimd::batch<T, Arch>& a, const xsimd::batch<T, Arch>& b)
{
    return xsimd::min(a, b);
}

template <class T, class Arch>
inline xsimd::batch<T, Arch> max(const xsimd::batch<T, Arch>& a, const xsimd::batch<T, Arch>& b)
{
    return xsimd::max(a, b);
}

template <class Sample>
inline Sample clamp(const Sample& value, const Sample& low, const Sample& high)
{
    return simd::min(simd::max(value, low), high);
}

// --- elementary functions ----------------------------------------------------------------------

inline float abs(float v) { return std::fabs(v); }
inline double abs(double v) { return std::fabs(v); }
inline float sqrt(float v) { return std::sqrt(v); }
inline double sqrt(double v) { return std::sqrt(v); }
inline float tan(float v) { return std::tan(v); }
inline double tan(double v) { return std::tan(v); }

template <class T, class Arch>
inline xsimd::batch<T, Arch> abs(const xsimd::batch<T, Arch>& v)
{
    return xsimd::abs(v);
}

template <class T, class Arch>
inline xsimd::batch<T, Arch> sqrt(const xsimd::batch<T, Arch>& v)
{
    return xsimd::sqrt(v);
}

// Within a few units in the last place of std::tan for |v| up to a few thousand (the filters
// ask for less than pi / 2), not equal to it: lanes give the state-variable filter's
// coefficient to about 1e-7 relative, the scalar form exactly. Written here rather than taken
// from xsimd, whose tangent falls back on a scalar reduction for huge arguments: a plain
// function that every instruction-set unit would compile, and the linker would share.
template <class T, class Arch>
inline xsimd::batch<T, Arch> tan(const xsimd::batch<T, Arch>& v)
{
    using Batch = xsimd::batch<T, Arch>;
    // v = j pi/2 + r with |r| <= pi/4, pi/2 in three parts so the reduction loses nothing.
    const Batch j = xsimd::nearbyint(v * Batch(T(0.63661977236758134308)));
    const Batch r = ((v - j * Batch(T(1.5703125))) - j * Batch(T(4.837512969970703125e-4))) - j * Batch(T(7.549789948768648e-8));
    const Batch z = r * r;
    Batch p(T(9.38540185543e-3));
    p = p * z + Batch(T(3.11992232697e-3));
    p = p * z + Batch(T(2.44301354525e-2));
    p = p * z + Batch(T(5.34112807005e-2));
    p = p * z + Batch(T(1.33387994085e-1));
    p = p * z + Batch(T(3.33331568548e-1));
    const Batch t = p * z * r + r;
    // tan(r + pi/2) = -1 / tan(r)
    const auto odd = (j - Batch(T(2)) * xsimd::floor(j * Batch(T(0.5)))) != Batch(T(0));
    return xsimd::select(odd, Batch(T(-1)) / t, t);
}
} // namespace dsp::simd
