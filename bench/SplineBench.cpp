#include "splines/InitShapes.h"
#include "splines/SplineEnvelope.h"
#include "splines/SplineEnvelopeWrapper.h"
#include "splines/SplineShapeDocument.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
// One re-render of a spline LFO table (8192 samples), as the render thread does at block start
// after an edit: convert the shape array, trace every segment, swap the table in. Argument:
// which built-in shape (0 "triangle", straight segments; 1 "sine", two cubics; 2 "whackyshape",
// cubics and lines).
void BM_SplineLfoTableRender(benchmark::State& state)
{
    static const char* const names[] = { "triangle", "sine", "whackyshape" };
    std::array<double, 1024> shape {};
    readSplineShapeDocument(getInitShape(names[state.range(0)]), shape.data());
    SplineEnvelope envelope;
    bool unipolar = false;
    for (auto _ : state)
    {
        // Switching the range forces a render without touching the shape.
        unipolar = !unipolar;
        envelope.setUnipolar(unipolar);
        envelope.refresh(shape.data(), 4 * 48000.0);
        benchmark::DoNotOptimize(envelope.getTable());
    }
    state.SetLabel(names[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * SplineEnvelope::tableLength);
}
BENCHMARK(BM_SplineLfoTableRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// One voice's five spline LFO signals for a 256-sample piece, as the voice fills them: four
// read their own phase (argument 0: at a constant rate, 1: moved by the matrix per sample),
// one the shared free-running phases.
void BM_SplineLfoVoiceBlock(benchmark::State& state)
{
    std::array<double, 1024> shape {};
    readSplineShapeDocument(getInitShape("sine"), shape.data());
    SplineEnvelope envelope;
    envelope.refresh(shape.data(), 4 * 48000.0);

    SplineEnvelopeWrapper wrapper;
    std::array<float, SplineEnvelopeWrapper::maxBlockSize> increments {}, phases {};
    for (size_t i = 0; i < increments.size(); ++i)
    {
        increments[i] = static_cast<float>(2.0 / (4 * 48000.0) * (state.range(0) == 1 ? 1.0 + 0.5 * std::sin(0.01 * i) : 1.0));
        phases[i] = static_cast<float>(i) / 256.0f;
    }
    for (int k = 0; k < SplineEnvelopeWrapper::numLfos; ++k)
    {
        wrapper.setMode(k, k == 3 ? SplineEnvelopeWrapper::freeRunning : SplineEnvelopeWrapper::noteTriggeredLoop);
        wrapper.startNote(k, {}, 1.0);
    }
    SplineEnvelopeWrapper::Block block;
    block.table = envelope.getTable();
    block.tableLength = envelope.getTableLength();
    block.increments = increments.data();
    block.freeRunningPhases = phases.data();
    for (auto _ : state)
    {
        for (int k = 0; k < SplineEnvelopeWrapper::numLfos; ++k)
            wrapper.fill(k, SplineEnvelopeWrapper::maxBlockSize, block, {});
        benchmark::DoNotOptimize(wrapper.getOutput(4));
    }
    state.SetItemsProcessed(state.iterations() * SplineEnvelopeWrapper::numLfos * SplineEnvelopeWrapper::maxBlockSize);
}
BENCHMARK(BM_SplineLfoVoiceBlock)->Arg(0)->Arg(1);
} // namespace
