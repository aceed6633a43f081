#include "wavetables/EnvelopeLowPass.h"

#include "wavetables/WaveTable.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr int cycleLength = WaveTable::frameLength;
constexpr int numBins = cycleLength / 2 + 1;
constexpr int numTaps = 301;
constexpr int centreTap = 150;

using Spectrum = std::vector<std::complex<double>>;

struct FftwFree
{
    void operator()(void* p) const { fftw_free(p); }
};
using RealBuffer = std::unique_ptr<double[], FftwFree>;
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

RealBuffer allocateReal() { return RealBuffer(fftw_alloc_real(cycleLength)); }
ComplexBuffer allocateComplex() { return ComplexBuffer(fftw_alloc_complex(numBins)); }

// Other parts of the process plan transforms of their own, and the band-limiting may plan on a
// worker thread while they do: this puts FFTW's planner behind its own lock, at start-up,
// before any thread but the main one exists.
[[maybe_unused]] const bool plannerIsThreadSafe = [] {
    fftw_make_planner_thread_safe();
    return true;
}();

// Plans are made once, on the first use, from fftw_malloc'ed arrays; every later transform
// runs on other fftw_malloc'ed arrays through the new-array interface, which is safe from any
// number of threads at once.
struct Plans
{
    fftw_plan forward;
    fftw_plan inverse;

    Plans()
    {
        auto real = allocateReal();
        auto complex = allocateComplex();
        forward = fftw_plan_dft_r2c_1d(cycleLength, real.get(), complex.get(), FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d(cycleLength, complex.get(), real.get(), FFTW_ESTIMATE);
    }
};

const Plans& plans()
{
    static const Plans instance;
    return instance;
}

// One thread's transform buffers.
struct Scratch
{
    RealBuffer real = allocateReal();
    ComplexBuffer complex = allocateComplex();

    void forward() { fftw_execute_dft_r2c(plans().forward, real.get(), complex.get()); }
    void inverse() { fftw_execute_dft_c2r(plans().inverse, complex.get(), real.get()); }
};

// The kernel's spectrum. Tap k acts on the sample k - 150 places ahead, i.e. it sits at
// circular delay 150 - k.
Spectrum kernelSpectrum(double cutoff)
{
    const auto& window = bandLimitingWindow();
    const double a = cutoff > 0.5 ? 150.5 : 301.0 * cutoff;

    std::vector<double> taps(numTaps);
    double sum = 0.0;
    for (int k = 0; k < numTaps; ++k)
    {
        const double t = (k / 301.0 - 0.5) * a;
        const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
        taps[static_cast<size_t>(k)] = sinc * window[static_cast<size_t>(k)];
        sum += taps[static_cast<size_t>(k)];
    }

    Scratch scratch;
    std::fill(scratch.real.get(), scratch.real.get() + cycleLength, 0.0);
    for (int k = 0; k < numTaps; ++k)
        scratch.real[static_cast<size_t>((centreTap - k + cycleLength) % cycleLength)] = taps[static_cast<size_t>(k)] / sum;
    scratch.forward();

    Spectrum spectrum(numBins);
    for (int b = 0; b < numBins; ++b)
        spectrum[static_cast<size_t>(b)] = std::complex<double>(scratch.complex[b][0], scratch.complex[b][1]);
    return spectrum;
}

// Level l's response relative to level 0: the product of the kernels of levels 1..l, with
// nothing above the level's band edge.
//
// The kernels are 301 taps long whatever their cutoff, so from level 6 on their transition is
// wider than their pass band: level 9 still holds the seventh harmonic at -8 dB where its
// band ends at the third. A note played from the top of a level's range then puts harmonics
// between 24 and 29 kHz into the voice, which the decimation to the host rate folds back into
// the audible band (the init table at note 108 aliased at -53 dB). Every level's band ends
// where its halving puts it, so the notes a level is read for never raise its harmonics above
// 29 kHz, nor above the host's 24 kHz in the lower three quarters of their octave.
struct LevelResponses
{
    std::vector<Spectrum> cumulative; // index l - 1

    LevelResponses()
    {
        Spectrum product(numBins, 1.0);
        for (int level = 1; level < WaveTable::numLevels; ++level)
        {
            const auto kernel = kernelSpectrum(levelCutoff(level));
            for (int b = 0; b < numBins; ++b)
                product[static_cast<size_t>(b)] *= kernel[static_cast<size_t>(b)];
            auto response = product;
            for (int b = levelBandEdge(level) + 1; b < numBins; ++b)
                response[static_cast<size_t>(b)] = 0.0;
            cumulative.push_back(std::move(response));
        }
    }
};

const LevelResponses& levelResponses()
{
    static const LevelResponses instance;
    return instance;
}

void filterThrough(const std::complex<double>* input, const Spectrum& response, Scratch& scratch, float* dst)
{
    for (int b = 0; b < numBins; ++b)
    {
        const auto y = input[b] * response[static_cast<size_t>(b)];
        scratch.complex[b][0] = y.real();
        scratch.complex[b][1] = y.imag();
    }
    scratch.inverse(); // unnormalised: 2048 times the cycle
    for (int n = 0; n < cycleLength; ++n)
        dst[n] = static_cast<float>(scratch.real[static_cast<size_t>(n)] / cycleLength);
}

std::vector<std::complex<double>> transform(const float* src, Scratch& scratch)
{
    for (int n = 0; n < cycleLength; ++n)
        scratch.real[static_cast<size_t>(n)] = src[n];
    scratch.forward();
    std::vector<std::complex<double>> spectrum(numBins);
    for (int b = 0; b < numBins; ++b)
        spectrum[static_cast<size_t>(b)] = { scratch.complex[b][0], scratch.complex[b][1] };
    return spectrum;
}
} // namespace

const std::array<float, 301>& bandLimitingWindow()
{
    static const std::array<float, 301> window = [] {
        std::array<float, 301> w {};
        for (int k = 0; k < 301; ++k)
        {
            const double x = 2.0 * M_PI * k / 300.0;
            w[static_cast<size_t>(k)] = static_cast<float>(0.35875f - 0.48829f * std::cos(x) + 0.14128f * std::cos(2.0 * x)
                                                           - 0.01168f * std::cos(3.0 * x));
        }
        return w;
    }();
    return window;
}

double levelCutoff(int level) { return std::pow(2.0, -(level - 0.5)); }

int levelBandEdge(int level)
{
    if (level <= 0)
        return cycleLength / 2;
    return static_cast<int>(std::floor(std::min(levelCutoff(level), 0.5) * (cycleLength / 2)));
}

void envelopeLowPass(const float* src, float* dst, double cutoff)
{
    Scratch scratch;
    const auto input = transform(src, scratch);
    filterThrough(input.data(), kernelSpectrum(cutoff), scratch, dst);
}

void bandLimitFrameLevels(float* frame)
{
    const auto& responses = levelResponses();
    Scratch scratch;
    const auto input = transform(frame, scratch);
    for (int level = 1; level < WaveTable::numLevels; ++level)
        filterThrough(input.data(), responses.cumulative[static_cast<size_t>(level - 1)], scratch,
                      frame + static_cast<size_t>(level) * cycleLength);
}
