#include "MinBlepDesign.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace minblep
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct FftwFree
{
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

ComplexBuffer allocate(int n)
{
    return ComplexBuffer(fftw_alloc_complex(static_cast<std::size_t>(n)));
}

// Both transforms are unnormalised; the inverse divides by n at the call site.
class Transforms
{
public:
    explicit Transforms(int size)
        : n(size), in(allocate(size)), out(allocate(size)),
          forward(fftw_plan_dft_1d(size, in.get(), out.get(), FFTW_FORWARD, FFTW_ESTIMATE)),
          backward(fftw_plan_dft_1d(size, in.get(), out.get(), FFTW_BACKWARD, FFTW_ESTIMATE))
    {
    }

    ~Transforms()
    {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
    }

    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    std::complex<double>* input() { return reinterpret_cast<std::complex<double>*>(in.get()); }
    std::complex<double>* output() { return reinterpret_cast<std::complex<double>*>(out.get()); }
    void runForward() { fftw_execute(forward); }
    void runBackward() { fftw_execute(backward); }
    int size() const { return n; }

private:
    int n;
    ComplexBuffer in, out;
    fftw_plan forward, backward;
};

double blackmanHarris(int j, int span)
{
    const double t = 2.0 * pi * j / span;
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
}
} // namespace

std::vector<float> computeRawStepTable(int dftLength)
{
    constexpr int length = kRawLength;
    constexpr int span = length - 1;
    const int n = std::max(dftLength, length);
    Transforms dft(n);
    auto* in = dft.input();
    auto* out = dft.output();

    for (int i = 0; i < n; ++i)
        in[i] = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The abscissa is formed in single precision; every value it takes is exact there.
        const float x = static_cast<float>(i) / static_cast<float>(span) * (2.0f * kZeroCrossings) - static_cast<float>(kZeroCrossings);
        const double sinc = x == 0.0f ? 1.0 : std::sin(pi * x) / (pi * x);
        in[i] = sinc * blackmanHarris(i, span);
    }

    // Real cepstrum. The floor only guards against an exact zero in the spectrum.
    dft.runForward();
    for (int i = 0; i < n; ++i)
        in[i] = std::log(std::max(std::abs(out[i]), 1e-300));
    dft.runBackward();

    // Fold the cepstrum onto its causal half: the minimum-phase counterpart. For an odd
    // length the last causal quefrency is dropped, for an even one the middle is kept once.
    const int half = n / 2;
    in[0] = out[0].real() / n;
    for (int i = 1; i < half; ++i)
        in[i] = 2.0 * out[i].real() / n;
    for (int i = half; i < n; ++i)
        in[i] = 0.0;
    if (n % 2 == 0)
        in[half] = out[half].real() / n;

    dft.runForward();
    for (int i = 0; i < n; ++i)
        in[i] = std::exp(out[i]);
    dft.runBackward();

    std::vector<double> integral(static_cast<std::size_t>(length));
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        sum += out[i].real() / n;
        integral[static_cast<std::size_t>(i)] = sum;
    }

    std::vector<float> raw(static_cast<std::size_t>(length));
    const double last = integral.back();
    for (int i = 0; i < length; ++i)
        raw[static_cast<std::size_t>(i)] = static_cast<float>(integral[static_cast<std::size_t>(i)] / last);
    return raw;
}
} // namespace minblep
