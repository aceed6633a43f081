#include "script/CompiledScript.h"

#include "script/MirlScript.h"

#include <algorithm>
#include <cmath>

namespace MirlScript
{
namespace
{
struct NotCompilable
{
};

template <FunctionId function>
void applyToBlock(double* target, const double* argument, int n)
{
    for (int i = 0; i < n; ++i)
        target[i] = kernels::apply(function, argument[i]);
}

using BlockFunction = void (*)(double*, const double*, int);
constexpr BlockFunction blockFunctions[kNumFunctions] = {
    applyToBlock<FunctionId::Sin>,   applyToBlock<FunctionId::Cos>,  applyToBlock<FunctionId::Tan>,
    applyToBlock<FunctionId::Abs>,   applyToBlock<FunctionId::Sign>, applyToBlock<FunctionId::Sqrt>,
    applyToBlock<FunctionId::Rint>,  applyToBlock<FunctionId::Atan>, applyToBlock<FunctionId::Tfold>,
    applyToBlock<FunctionId::Tri>,   applyToBlock<FunctionId::Saw>,  applyToBlock<FunctionId::Wrap>,
    applyToBlock<FunctionId::Square>,
};

template <typename Operation>
void combineBlocks(double* target, const double* left, const double* right, int n, Operation operation)
{
    for (int i = 0; i < n; ++i)
        target[i] = operation(left[i], right[i]);
}
} // namespace

class CompiledScript::Compiler
{
public:
    Compiler(CompiledScript& compiledScript, const Variables& variableList)
        : compiled(compiledScript), variables(variableList)
    {
        compiled.numVariables = static_cast<int>(variables.entries().size());
    }

    Operand script(const MirlScript& source)
    {
        Operand sum = constant(0.0);
        for (const auto& expression : source.getExpressions())
            sum = binary(Op::Add, sum, composed(*expression));
        return sum;
    }

    // Lays out the constant and scratch blocks and points the instructions at their slots.
    void finish(Operand result)
    {
        const int firstScratch = compiled.numVariables + static_cast<int>(constants.size());
        const auto finalSlot = [&](int slot) { return slot < 0 ? firstScratch - slot - 1 : slot; };
        for (auto& instruction : compiled.program)
        {
            instruction.target = finalSlot(instruction.target);
            instruction.left = finalSlot(instruction.left);
            instruction.right = finalSlot(instruction.right);
        }
        if (!result.isConstant)
            result.slot = finalSlot(result.slot);
        compiled.result = result;

        const size_t block = kMaxBlockSize;
        compiled.constantBlocks.assign(constants.size() * block, 0.0);
        for (size_t c = 0; c < constants.size(); ++c)
            std::fill_n(compiled.constantBlocks.begin() + static_cast<std::ptrdiff_t>(c * block), block, constants[c]);
        compiled.scratchBlocks.assign(static_cast<size_t>(scratchCount) * block, 0.0);

        compiled.slots.assign(static_cast<size_t>(firstScratch + scratchCount), nullptr);
        for (size_t c = 0; c < constants.size(); ++c)
            compiled.slots[static_cast<size_t>(compiled.numVariables) + c] = compiled.constantBlocks.data() + c * block;
        for (int s = 0; s < scratchCount; ++s)
            compiled.slots[static_cast<size_t>(firstScratch + s)] = compiled.scratchBlocks.data() + static_cast<size_t>(s) * block;
    }

private:
    static Operand constant(double value) { return { true, value, 0 }; }
    static Operand inSlot(int slot) { return { false, 0.0, slot }; }

    // The same cases as MirlExpression::getValue; whatever would raise there is not compiled.
    Operand composed(const MirlExpression& expression)
    {
        const auto& tokens = expression.getTokens();
        if (tokens.size() == 1)
            return operand(*tokens[0]);
        if (tokens.size() == 2 && tokens[0]->type == TokenType::Plus)
            return operand(*tokens[1]);
        if (tokens.size() == 2 && tokens[0]->type == TokenType::Minus)
            return unary(Op::Negate, FunctionId::Sin, operand(*tokens[1]));
        if (tokens.size() == 3 && isOperator(tokens[1]->type))
        {
            const Operand left = operand(*tokens[0]);
            const Operand right = operand(*tokens[2]);
            return binary(binaryOp(tokens[1]->type), left, right);
        }
        throw NotCompilable {};
    }

    Operand operand(const Token& token)
    {
        switch (token.type)
        {
        case TokenType::Number:
            return constant(token.number);
        case TokenType::Variable:
        {
            const int index = variables.indexOf(token.variable);
            if (index < 0)
                throw NotCompilable {};
            return inSlot(index);
        }
        case TokenType::Composed:
            return composed(static_cast<const MirlExpression&>(token));
        case TokenType::Function:
        {
            const auto& call = static_cast<const MirlFunction1&>(token);
            return unary(Op::Function, static_cast<FunctionId>(call.index), composed(*call.argument));
        }
        default:
            throw NotCompilable {}; // an operator used as a value
        }
    }

    static Op binaryOp(TokenType type)
    {
        switch (type)
        {
        case TokenType::Plus: return Op::Add;
        case TokenType::Minus: return Op::Subtract;
        case TokenType::Multiply: return Op::Multiply;
        case TokenType::Divide: return Op::Divide;
        case TokenType::Power: return Op::Power;
        default: return Op::Modulo;
        }
    }

    Operand unary(Op op, FunctionId function, Operand argument)
    {
        if (argument.isConstant)
            return constant(op == Op::Negate ? -argument.value : kernels::apply(function, argument.value));
        release(argument);
        const int target = allocateScratch();
        compiled.program.push_back({ op, function, target, argument.slot, argument.slot });
        return inSlot(target);
    }

    Operand binary(Op op, Operand left, Operand right)
    {
        if (left.isConstant && right.isConstant)
            return constant(fold(op, left.value, right.value));
        const int leftSlot = slotOf(left);
        const int rightSlot = slotOf(right);
        release(left);
        release(right);
        const int target = allocateScratch();
        compiled.program.push_back({ op, FunctionId::Sin, target, leftSlot, rightSlot });
        return inSlot(target);
    }

    static double fold(Op op, double left, double right)
    {
        switch (op)
        {
        case Op::Add: return left + right;
        case Op::Subtract: return left - right;
        case Op::Multiply: return left * right;
        case Op::Divide: return kernels::divide(left, right);
        case Op::Power: return std::pow(left, right);
        default: return kernels::modulo(left, right);
        }
    }

    // A constant operand of a block operation gets a block of its own, filled once.
    int slotOf(Operand operand)
    {
        if (!operand.isConstant)
            return operand.slot;
        constants.push_back(operand.value);
        return compiled.numVariables + static_cast<int>(constants.size()) - 1;
    }

    // Scratch slots are numbered -1, -2, ... until finish() places them after the constants.
    int allocateScratch()
    {
        if (freeScratch.empty())
            return -(++scratchCount);
        const int slot = freeScratch.back();
        freeScratch.pop_back();
        return slot;
    }

    void release(Operand operand)
    {
        if (!operand.isConstant && operand.slot < 0)
            freeScratch.push_back(operand.slot);
    }

    CompiledScript& compiled;
    const Variables& variables;
    std::vector<double> constants;
    std::vector<int> freeScratch;
    int scratchCount = 0;
};

std::unique_ptr<CompiledScript> CompiledScript::compile(const MirlScript& script)
{
    auto compiled = std::unique_ptr<CompiledScript>(new CompiledScript);
    Compiler compiler(*compiled, script.getVariables());
    try
    {
        compiler.finish(compiler.script(script));
    }
    catch (const NotCompilable&)
    {
        return nullptr;
    }
    return compiled;
}

void CompiledScript::evaluate(const double* const* inputs, int n, double* out)
{
    for (int v = 0; v < numVariables; ++v)
        slots[static_cast<size_t>(v)] = const_cast<double*>(inputs[v]); // variable slots are only read

    for (const auto& instruction : program)
    {
        double* target = slots[static_cast<size_t>(instruction.target)];
        const double* left = slots[static_cast<size_t>(instruction.left)];
        const double* right = slots[static_cast<size_t>(instruction.right)];
        switch (instruction.op)
        {
        case Op::Negate:
            for (int i = 0; i < n; ++i)
                target[i] = -left[i];
            break;
        case Op::Add: combineBlocks(target, left, right, n, [](double l, double r) { return l + r; }); break;
        case Op::Subtract: combineBlocks(target, left, right, n, [](double l, double r) { return l - r; }); break;
        case Op::Multiply: combineBlocks(target, left, right, n, [](double l, double r) { return l * r; }); break;
        case Op::Divide: combineBlocks(target, left, right, n, kernels::divide<double>); break;
        case Op::Power: combineBlocks(target, left, right, n, [](double l, double r) { return std::pow(l, r); }); break;
        case Op::Modulo: combineBlocks(target, left, right, n, kernels::modulo<double>); break;
        case Op::Function: blockFunctions[static_cast<size_t>(instruction.function)](target, left, n); break;
        }
    }

    if (result.isConstant)
        std::fill_n(out, n, result.value);
    else
        std::copy_n(slots[static_cast<size_t>(result.slot)], n, out);
}
} // namespace MirlScript
