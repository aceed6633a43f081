#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace MirlScript
{
// Function names in lookup order; a function token stores its index in this list.
enum class FunctionId
{
    Sin, Cos, Tan, Abs, Sign, Sqrt, Rint, Atan, Tfold, Tri, Saw, Wrap, Square
};
constexpr int kNumFunctions = 13;
extern const std::array<const char*, kNumFunctions> knownFunctions;
// What each function does, in one line, in the same order: the language's reference.
extern const std::array<const char*, kNumFunctions> functionDescriptions;

// Named numbers, in lookup order.
extern const std::array<std::pair<const char*, double>, 2> knownConstans;

// Textual replacements applied to each expression before it is parsed, in this order.
extern const std::array<std::pair<const char*, const char*>, 3> macros;

namespace kernels
{
// u minus the whole periods in it, toward zero: the result has the sign of u and lies within one
// period. Exact, like fmod, and much cheaper while the quotient fits an integer.
template <typename Sample>
Sample truncatedRemainder(Sample u, Sample period)
{
    constexpr Sample exactBelow = Sample(1LL << (std::numeric_limits<Sample>::digits - 1));
    if (std::abs(u) < exactBelow)
        return u - period * static_cast<Sample>(static_cast<long long>(u / period));
    return std::fmod(u, period);
}

// Folds u back into -1..1 at the walls +1 and -1: a triangle of period 4 in u. Reflecting step
// by step takes |u| / 2 steps and never ends for huge or infinite u; the remainder of u / 4 is
// exact and folds to the same value in at most two steps. An infinite argument has no fold and
// gives NaN, as NaN does.
template <typename Sample>
Sample fold(Sample u)
{
    if (std::abs(u) > Sample(4))
        u = truncatedRemainder(u, Sample(4)) + Sample(0); // + 0: never -0, as no reflection gives -0
    while (u > Sample(1) || u < Sample(-1))
    {
        while (u > Sample(1))
            u = Sample(2) - u;
        while (u < Sample(-1))
            u = Sample(-2) - u;
    }
    return u;
}

// Brings u into -1..1 by whole steps of 2: values above 1 land in (-1, 1], values below -1 in
// [-1, 1). The remainder of u / 2 lands in the same place; see fold for why it is used.
template <typename Sample>
Sample wrap(Sample u)
{
    if (std::abs(u) > Sample(2))
        u = truncatedRemainder(u, Sample(2)) + Sample(0);
    while (u > Sample(1))
        u -= Sample(2);
    while (u < Sample(-1))
        u += Sample(2);
    return u;
}

// Halves away from zero, as "rint" and the modulo operator round.
template <typename Sample>
Sample roundHalfAway(Sample v)
{
    return std::round(v);
}

template <typename Sample>
Sample sign(Sample v)
{
    return v >= Sample(0) ? Sample(1) : Sample(-1); // NaN is not >= 0: -1
}

// 0 for a zero divisor.
template <typename Sample>
Sample divide(Sample left, Sample right)
{
    return right == Sample(0) ? Sample(0) : left / right;
}

// Both operands rounded to integers; 0 for a divisor that rounds to 0; the remainder takes the
// sign of the dividend. The remainder of doubles is exact, so no integer range limits it; a
// non-finite dividend gives NaN.
template <typename Sample>
Sample modulo(Sample left, Sample right)
{
    const Sample divisor = roundHalfAway(right);
    return divisor == Sample(0) ? Sample(0) : std::fmod(roundHalfAway(left), divisor);
}

template <typename Sample>
Sample apply(FunctionId function, Sample v)
{
    switch (function)
    {
    case FunctionId::Sin: return std::sin(v);
    case FunctionId::Cos: return std::cos(v);
    case FunctionId::Tan: return std::tan(v);
    case FunctionId::Abs: return std::abs(v);
    case FunctionId::Sign: return sign(v);
    case FunctionId::Sqrt: return std::sqrt(v);
    case FunctionId::Rint: return roundHalfAway(v);
    case FunctionId::Atan: return std::atan(v);
    case FunctionId::Tfold: return fold(v);
    case FunctionId::Tri: return fold(Sample(4) * v);
    case FunctionId::Saw: return wrap(Sample(2) * v);
    case FunctionId::Wrap: return wrap(v);
    case FunctionId::Square: return wrap(Sample(2) * v) >= Sample(0) ? Sample(1) : Sample(-1);
    }
    return v;
}
} // namespace kernels
} // namespace MirlScript
