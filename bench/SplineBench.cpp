#include "splines/InitShapes.h"
#include "splines/SplineEnvelope.h"
#include "splines/SplineShapeDocument.h"

#include <benchmark/benchmark.h>

#include <array>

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
