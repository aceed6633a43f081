/*
 * Builds an expression's raw wavetable frames and checks expression texts for the editor.
 * buildExpressionTable parses the text and rejects it when countOperations exceeds the budget. It
 * then evaluates each frame through a CompiledScript when compile succeeds, and through the token
 * tree, which may raise, when it does not. Either path writes one frame of single-precision values
 * into shared scratch, which decimateFrame averages into the table; the NaNs that tableValue
 * counts can end the build early. findExpressionProblem runs the same parse and budget check, then
 * one tree evaluation, and turns any language error into a message.
 */
#include "script/ExpressionTable.h"

#include "script/CompiledScript.h"
#include "script/MirlScript.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace MirlScript
{
namespace
{
// The cycle positions every frame is evaluated at.
struct CyclePositions
{
    std::array<double, kEvaluationsPerFrame> w {};
    std::array<double, kEvaluationsPerFrame> x {};

    CyclePositions()
    {
        for (int j = 0; j < kEvaluationsPerFrame; ++j)
        {
            // w runs from 0 up to (N - 1) / N for N evaluations and never reaches 1, so the
            // cycle's end is not repeated; x spans -1 up to just under 1.
            w[static_cast<size_t>(j)] = j / static_cast<double>(kEvaluationsPerFrame);
            x[static_cast<size_t>(j)] = 2.0 * w[static_cast<size_t>(j)] - 1.0;
        }
    }
};

// The first frame gets 0 and the last exactly 1: with 256 frames, frame 255 gives 255 / 255.
double tablePosition(int frame) { return frame / static_cast<double>(kTableFrames - 1); }

// One value as it enters the table: single precision, clamped, NaN counted and silenced.
float tableValue(double value, int& nanSamples)
{
    // Narrowed first, so the NaN test and the clamp act on the precision the table stores.
    const float v = static_cast<float>(value);
    if (std::isnan(v))
    {
        ++nanSamples;
        return 0.0f;
    }
    return std::clamp(v, -1.0f, 1.0f);
}

void decimateFrame(const float* values, float* frame)
{
    // Each sample is the mean of three consecutive evaluations, so values must hold 3 *
    // kFrameLength entries; sample 2 averages j = 6, 7 and 8.
    for (int s = 0; s < kFrameLength; ++s)
        frame[s] = (values[3 * s] + values[3 * s + 1] + values[3 * s + 2]) / 3.0f;
}

// Evaluates one frame through the compiled form, whose cycle positions are set.
void evaluateFrame(CompiledScript& compiled, int frame, float* values, int& nanSamples)
{
    const double z = tablePosition(frame);
    // y is the table position mapped to -1..1: z = 0.5 gives y = 0.
    compiled.setTablePosition(z, 2.0 * z - 1.0);
    std::array<double, CompiledScript::kMaxBlockSize> block;
    // With 6144 evaluations and blocks of 512, this makes 12 full blocks; a count that did not
    // divide evenly would end with a shorter block.
    for (int start = 0; start < kEvaluationsPerFrame; start += CompiledScript::kMaxBlockSize)
    {
        const int n = std::min(CompiledScript::kMaxBlockSize, kEvaluationsPerFrame - start);
        compiled.evaluate(start, n, block.data());
        for (int i = 0; i < n; ++i)
            values[start + i] = tableValue(block[static_cast<size_t>(i)], nanSamples);
    }
}

long long operationsOf(const Token& token)
{
    // A function counts one plus the work of its argument; numbers and variables count nothing.
    if (token.type == TokenType::Function)
        return 1 + operationsOf(*static_cast<const MirlFunction1&>(token).argument);
    if (token.type != TokenType::Composed)
        return 0;
    const TokenList& tokens = static_cast<const MirlExpression&>(token).getTokens();
    long long count = tokens.size() == 2 || tokens.size() == 3 ? 1 : 0; // a sign, or the middle operator
    for (const auto& part : tokens)
        count += operationsOf(*part);
    return count;
}

// Evaluates one frame through the tree, which may raise; values evaluated so far are kept.
void evaluateFrameByTree(const MirlScript& script, const CyclePositions& positions, int frame, float* values, int& nanSamples)
{
    Variables& variables = script.getVariables();
    const double z = tablePosition(frame);
    variables.getVar("z") = z;
    variables.getVar("y") = 2.0 * z - 1.0;
    // w and x are bound by reference once, so each step of the loop writes straight into the
    // variables the tree reads.
    double& w = variables.getVar("w");
    double& x = variables.getVar("x");
    // Cleared first, so that if an evaluation raises partway the rest of the frame is 0 rather
    // than the previous frame's values.
    std::fill_n(values, kEvaluationsPerFrame, 0.0f);
    for (int j = 0; j < kEvaluationsPerFrame; ++j)
    {
        w = positions.w[static_cast<size_t>(j)];
        x = positions.x[static_cast<size_t>(j)];
        values[j] = tableValue(script.getValue(), nanSamples);
    }
}
} // namespace

namespace
{
std::string tooCostly(long long operations)
{
    return "expression too costly: " + std::to_string(operations) + " operations at each of the "
           + std::to_string(kTableFrames * kEvaluationsPerFrame) + " points of a table, at most " + std::to_string(kMaxOperationsPerEvaluation);
}
} // namespace

long long countOperations(const MirlScript& script)
{
    const auto& expressions = script.getExpressions();
    // Several expressions are summed, which adds one addition between each pair: three expressions
    // add 2.
    long long count = expressions.empty() ? 0 : static_cast<long long>(expressions.size()) - 1; // their sum
    for (const auto& expression : expressions)
        count += operationsOf(*expression);
    return count;
}

ExpressionTable buildExpressionTable(const std::string& text)
{
    ExpressionTable table;
    table.samples.assign(static_cast<size_t>(kTableFrames) * kFrameLength, 0.0f);

    Variables variables;
    std::unique_ptr<MirlScript> script;
    try
    {
        script = std::make_unique<MirlScript>(text, variables);
    }
    catch (const MirlScriptError& error)
    {
        table.error = error.message;
        return table;
    }

    table.operations = countOperations(*script);
    // A costly text is never evaluated: evaluated stays false and every frame stays silent.
    if (table.operations > kMaxOperationsPerEvaluation)
    {
        table.error = tooCostly(table.operations);
        return table;
    }
    table.evaluated = true;

    const auto positions = std::make_unique<CyclePositions>();
    const auto compiled = CompiledScript::compile(*script);
    // A null result means evaluation could raise, so every frame goes through the tree instead.
    if (compiled)
        compiled->setCyclePositions(positions->w.data(), positions->x.data(), kEvaluationsPerFrame);
    std::vector<float> values(static_cast<size_t>(kEvaluationsPerFrame), 0.0f);

    // The NaN count is checked before each frame, so the frame in which it passes the limit is
    // still finished.
    for (int frame = 0; frame < kTableFrames && table.nanSamples <= kNanSamplesBeforeStop; ++frame)
    {
        try
        {
            if (compiled)
                evaluateFrame(*compiled, frame, values.data(), table.nanSamples);
            else
                evaluateFrameByTree(*script, *positions, frame, values.data(), table.nanSamples);
        }
        catch (const MirlScriptError& error)
        {
            table.error = error.message;
        }
        // Decimated even when the frame raised, so values computed before the error reach the
        // table; completeFrames leaves that frame out.
        decimateFrame(values.data(), table.samples.data() + static_cast<size_t>(frame) * kFrameLength);
        if (!table.error.empty())
            break;
        table.completeFrames = frame + 1;
    }
    return table;
}

std::optional<ExpressionProblem> findExpressionProblem(const std::string& text)
{
    try
    {
        Variables variables;
        const MirlScript script(text, variables);
        if (const long long operations = countOperations(script); operations > kMaxOperationsPerEvaluation)
            return ExpressionProblem { tooCostly(operations), std::nullopt };
        // Only this single point is tried, so an error that arises only at other values of the
        // variables is not reported here.
        variables.getVar("w") = 0.0;
        variables.getVar("z") = 0.0;
        variables.getVar("x") = -1.0;
        variables.getVar("y") = -1.0;
        for (const auto& expression : script.getExpressions())
            expression->getValue();
    }
    catch (const ParseError& error)
    {
        // A parse error reports its offset only when it has one.
        return ExpressionProblem { error.message, error.hasPosition() ? std::optional<size_t>(error.position) : std::nullopt };
    }
    catch (const MirlScriptError& error)
    {
        return ExpressionProblem { error.message, std::nullopt };
    }
    return std::nullopt;
}

std::optional<std::string> checkExpression(const std::string& text)
{
    if (auto problem = findExpressionProblem(text))
        return problem->message;
    return std::nullopt;
}
} // namespace MirlScript
