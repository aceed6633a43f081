#pragma once

#include <algorithm>
#include <cmath>

// Per-sample pieces the effect stages share. Each is written once for any sample type: the
// scalar overloads below serve float and double, and a SIMD batch type brings its own abs,
// min, max, copysign and select, found by argument-dependent lookup.
namespace dsp
{
// Longest piece an effect stage processes in one call; their scratch buffers have this size.
inline constexpr int kEffectPieceSize = 256;

// Calls process(offset, length) over n samples in consecutive pieces of at most
// kEffectPieceSize samples.
template <typename Process>
void forEachEffectPiece(int n, Process&& process)
{
    for (int offset = 0; offset < n; offset += kEffectPieceSize)
        process(offset, std::min(kEffectPieceSize, n - offset));
}

inline float select(bool condition, float a, float b) { return condition ? a : b; }
inline double select(bool condition, double a, double b) { return condition ? a : b; }

// Values within +-threshold pass unchanged; beyond, the excess e is bent to e / (e + 1), so
// the output never passes threshold + 1. One division and no branch: for |x| <= threshold
// the bent part is exactly 0 and min() returns |x|, so the result equals x bit for bit.
template <typename T>
T softClip(T x, T threshold)
{
    using std::abs, std::copysign, std::max, std::min;
    const T magnitude = abs(x);
    const T excess = max(magnitude - threshold, T(0));
    return copysign(min(magnitude, threshold) + excess / (excess + T(1)), x);
}

// x / (|x| + 1): a smooth limit at +-1, linear near 0.
template <typename T>
T rationalClip(T x)
{
    using std::abs;
    return x / (abs(x) + T(1));
}
} // namespace dsp
