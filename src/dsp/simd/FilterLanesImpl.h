#pragma once

// The lane filter stage's kernels for one instruction set. Each per-instruction-set unit
// (LaneKernelsSse2.cpp, LaneKernelsAvx2.cpp, LaneKernelsAvx512.cpp) includes this once and
// instantiates runFilterLanesFor with its architecture; everything here has internal linkage
// or is a template on that architecture's batch type, so the units never share code.
//
// Each channel gets a lane. Per piece of up to 64 samples the inputs are transposed so that
// one batch holds one sample of every lane, the model runs on the batches, and the outputs
// are transposed back. The models' state stays in batches across pieces. With more channels
// than one batch holds, two batches run interleaved in one loop so that their chains overlap.
//
// Each lane computes what MultiModeFilter's block operations compute for its channel: the
// drive gains, the model's coefficients (once per block when fixed, per sample otherwise),
// the model, and the state-variable soft clip.

#include "dsp/AcidDoseDiodeLadder.h"
#include "dsp/BasicTwoPole.h"
#include "dsp/FilterType.h"
#include "dsp/MultiModeFilter.h"
#include "dsp/Synapse2Pole.h"
#include "dsp/TransistorLadder.h"
#include "dsp/VAStateVariableFilter.h"
#include "dsp/simd/LaneWork.h"
#include "dsp/simd/Lanes.h"

namespace
{
using dsp::simd::FilterLaneInput;
using dsp::simd::FilterLaneWork;

constexpr int pieceLength = 64;

enum class Controls
{
    Fixed,       // coefficients and drive gains once per block
    PerSample,   // coefficients per sample, drive gains fixed
    WithDrive,   // coefficients and drive gains per sample
};

template <class Model>
struct OutputOf
{
    template <class Result>
    static auto pick(const Result& y, int) { return y; }
};

template <class Sample>
struct OutputOf<VAStateVariableFilter<Sample>>
{
    static Sample pick(const typename VAStateVariableFilter<Sample>::Outputs& o, int type)
    {
        return type == filter::StateVariableHighPass ? o.highPass : type == filter::StateVariableBandPass ? o.bandPass : o.lowPass;
    }
};

template <class Batch, class Model, Controls controls, int Groups>
void runLanes(const FilterLaneWork& work, FilterLaneInput* inputs, int count)
{
    constexpr int L = static_cast<int>(Batch::size);
    constexpr int lanes = L * Groups;
    const int n = work.n;
    const bool diode = work.type == filter::DiodeLadderLowPass;
    const bool stateVariable = filter::isStateVariable(work.type);

    // Fixed controls by lane; dead lanes run silent with zero controls.
    alignas(64) float cutoff[lanes] {}, resonance[lanes] {}, drive[lanes] {};
    for (int j = 0; j < count; ++j)
    {
        cutoff[j] = inputs[j].cutoff;
        resonance[j] = inputs[j].resonance;
        drive[j] = inputs[j].drive;
    }

    Model models[Groups];
    typename Model::Coefficients fixedCoefficients[Groups];
    Batch pre[Groups], post[Groups];
    {
        alignas(64) float state[MultiModeFilter::maxStateSize][lanes] {};
        int stateSize = 0;
        models[0].visitState([&](Batch&) { ++stateSize; });
        for (int j = 0; j < count; ++j)
            for (int s = 0; s < stateSize; ++s)
                state[s][j] = inputs[j].state[s];
        for (int g = 0; g < Groups; ++g)
        {
            int s = 0;
            models[g].visitState([&](Batch& v) { v = Batch::load_aligned(&state[s++][g * L]); });
            fixedCoefficients[g] = Model::coefficients(Batch::load_aligned(cutoff + g * L), Batch::load_aligned(resonance + g * L));
            const Batch d = Batch::load_aligned(drive + g * L);
            const auto gains = dsp::driveGains(d, diode);
            const auto driven = d > Batch(0.0f);
            pre[g] = dsp::simd::select(driven, gains.pre, Batch(1.0f));
            post[g] = dsp::simd::select(driven, gains.post, Batch(1.0f));
        }
    }

    // Sample i of lane j at [i * lanes + j].
    alignas(64) float x[pieceLength * lanes];
    alignas(64) float c[controls == Controls::Fixed ? 1 : pieceLength * lanes];
    alignas(64) float r[controls == Controls::Fixed ? 1 : pieceLength * lanes];
    alignas(64) float d[controls == Controls::WithDrive ? pieceLength * lanes : 1];

    const auto transpose = [&](float* to, int j, int start, int m, const float* from, float fixed) {
        if (from != nullptr)
            for (int i = 0; i < m; ++i)
                to[i * lanes + j] = from[start + i];
        else
            for (int i = 0; i < m; ++i)
                to[i * lanes + j] = fixed;
    };

    // Dead lanes are set once: silence in silence out, with zero controls, so the model
    // leaves them as they are.
    for (int j = count; j < lanes; ++j)
    {
        transpose(x, j, 0, pieceLength, nullptr, 0.0f);
        if constexpr (controls != Controls::Fixed)
        {
            transpose(c, j, 0, pieceLength, nullptr, 0.0f);
            transpose(r, j, 0, pieceLength, nullptr, 0.0f);
        }
        if constexpr (controls == Controls::WithDrive)
            transpose(d, j, 0, pieceLength, nullptr, 0.0f);
    }

    for (int start = 0; start < n; start += pieceLength)
    {
        const int m = n - start < pieceLength ? n - start : pieceLength;
        for (int j = 0; j < count; ++j)
        {
            transpose(x, j, start, m, inputs[j].samples, 0.0f);
            if constexpr (controls != Controls::Fixed)
            {
                transpose(c, j, start, m, inputs[j].cutoffs, cutoff[j]);
                transpose(r, j, start, m, inputs[j].resonances, resonance[j]);
            }
            if constexpr (controls == Controls::WithDrive)
                transpose(d, j, start, m, inputs[j].drives, drive[j]);
        }

        for (int i = 0; i < m; ++i)
        {
            for (int g = 0; g < Groups; ++g)
            {
                const int at = i * lanes + g * L;
                Batch gainIn = pre[g], gainOut = post[g];
                if constexpr (controls == Controls::WithDrive)
                {
                    const Batch drives = Batch::load_aligned(d + at);
                    const auto gains = dsp::driveGains(drives, diode);
                    const auto driven = drives > Batch(0.0f);
                    gainIn = dsp::simd::select(driven, gains.pre, Batch(1.0f));
                    gainOut = dsp::simd::select(driven, gains.post, Batch(1.0f));
                }
                const Batch in = Batch::load_aligned(x + at) * gainIn;
                Batch y;
                if constexpr (controls == Controls::Fixed)
                    y = OutputOf<Model>::pick(models[g].tick(in, fixedCoefficients[g]), work.type);
                else
                    y = OutputOf<Model>::pick(
                        models[g].tick(in, Model::coefficients(Batch::load_aligned(c + at), Batch::load_aligned(r + at))), work.type);
                y = y * gainOut;
                if (stateVariable)
                    y = dsp::stateVariableSoftClip(y);
                y.store_aligned(x + at);
            }
        }

        for (int j = 0; j < count; ++j)
            for (int i = 0; i < m; ++i)
                inputs[j].samples[start + i] = x[i * lanes + j];
    }

    alignas(64) float state[MultiModeFilter::maxStateSize][lanes];
    for (int g = 0; g < Groups; ++g)
    {
        int s = 0;
        models[g].visitState([&](Batch& v) { v.store_aligned(&state[s++][g * L]); });
    }
    for (int j = 0; j < count; ++j)
    {
        int s = 0;
        models[0].visitState([&](Batch&) { inputs[j].state[s] = state[s][j]; ++s; });
    }
}

template <class Batch, class Model>
void runModel(const FilterLaneWork& work)
{
    constexpr int L = static_cast<int>(Batch::size);
    bool perSample = false, perSampleDrive = false;
    for (int j = 0; j < work.count; ++j)
    {
        perSample = perSample || work.inputs[j].cutoffs != nullptr || work.inputs[j].resonances != nullptr;
        perSampleDrive = perSampleDrive || work.inputs[j].drives != nullptr;
    }

    for (int first = 0; first < work.count;)
    {
        const int left = work.count - first;
        FilterLaneInput* inputs = work.inputs + first;
        const bool two = left > L;
        const int count = two ? (left < 2 * L ? left : 2 * L) : left;
        if (perSampleDrive)
            two ? runLanes<Batch, Model, Controls::WithDrive, 2>(work, inputs, count)
                : runLanes<Batch, Model, Controls::WithDrive, 1>(work, inputs, count);
        else if (perSample)
            two ? runLanes<Batch, Model, Controls::PerSample, 2>(work, inputs, count)
                : runLanes<Batch, Model, Controls::PerSample, 1>(work, inputs, count);
        else
            two ? runLanes<Batch, Model, Controls::Fixed, 2>(work, inputs, count)
                : runLanes<Batch, Model, Controls::Fixed, 1>(work, inputs, count);
        first += count;
    }
}

template <class Arch>
void runFilterLanesFor(const FilterLaneWork& work)
{
    using Batch = xsimd::batch<float, Arch>;
    if (work.n <= 0 || work.count <= 0)
        return;
    switch (work.type)
    {
        case filter::TransistorLadderLowPass: runModel<Batch, TransistorLadder<Batch>>(work); break;
        case filter::TwoPoleLowPass: runModel<Batch, Synapse2Pole<Batch>>(work); break;
        case filter::DiodeLadderLowPass: runModel<Batch, AcidDoseDiodeLadder<Batch>>(work); break;
        case filter::StateVariableLowPass:
        case filter::StateVariableHighPass:
        case filter::StateVariableBandPass: runModel<Batch, VAStateVariableFilter<Batch>>(work); break;
        case filter::BasicLowPass: runModel<Batch, BasicTwoPole<Batch>>(work); break;
        default: break;
    }
}
} // namespace
