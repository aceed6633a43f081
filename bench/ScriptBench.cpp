#include "script/ExpressionTable.h"
#include "script/FactoryExpressions.h"
#include "script/MirlScript.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kEvaluationsPerTable = static_cast<double>(MirlScript::kTableFrames) * MirlScript::kEvaluationsPerFrame;

const MirlScript::FactoryExpression& factoryEntry(benchmark::State& state)
{
    const auto& entry = MirlScript::factoryExpressions[static_cast<size_t>(state.range(0))];
    state.SetLabel(entry.menuText);
    return entry;
}

// One whole expression table as selecting it builds it: parse, 256 frames x 6144 evaluations,
// decimation. Argument: the factory expression's place in the menu.
void BM_ExpressionTable(benchmark::State& state)
{
    const auto& entry = factoryEntry(state);
    for (auto _ : state)
    {
        auto table = MirlScript::buildExpressionTable(entry.expression);
        benchmark::DoNotOptimize(table.samples.data());
    }
    state.counters["evaluations_per_s"] = benchmark::Counter(kEvaluationsPerTable * static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

// The same evaluations one at a time through the token tree, the form the build falls back to
// for scripts that can raise: what compiling saves.
void BM_ExpressionTreeEvaluations(benchmark::State& state)
{
    const auto& entry = factoryEntry(state);
    MirlScript::Variables variables;
    const MirlScript::MirlScript script(entry.expression, variables);
    double& x = variables.getVar("x");
    double& y = variables.getVar("y");
    double& z = variables.getVar("z");
    double& w = variables.getVar("w");
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int frame = 0; frame < MirlScript::kTableFrames; ++frame)
        {
            z = frame / 255.0;
            y = 2 * z - 1;
            for (int j = 0; j < MirlScript::kEvaluationsPerFrame; ++j)
            {
                w = j / 6144.0;
                x = 2 * w - 1;
                sum += script.getValue();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["evaluations_per_s"] = benchmark::Counter(kEvaluationsPerTable * static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
} // namespace

// 0 "init", 1 "ravey", 8 "vocaly3", 11 "saw squeal".
BENCHMARK(BM_ExpressionTable)->Arg(0)->Arg(1)->Arg(8)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpressionTreeEvaluations)->Arg(0)->Unit(benchmark::kMillisecond);
