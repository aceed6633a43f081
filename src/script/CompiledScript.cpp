/*
 * Compiles a parsed MirlScript into flat block programs and runs them. The Compiler folds constant
 * subexpressions and gives every other value a slot whose stage says how often it changes. Cycle
 * slots follow the cycle positions (x, w); table slots follow the table position (y, z and any
 * other variable). An operation whose operands' stages combine to neither runs in the sample
 * program. Callers set cycle positions, then a table position, and then evaluate blocks, each step
 * reading slots the earlier ones filled.
 */
#include "script/CompiledScript.h"

#include "script/MirlScript.h"

#include <algorithm>
#include <cmath>

namespace MirlScript
{
namespace
{
// Thrown anywhere during compilation to give up; compile turns it into a null result.
struct NotCompilable
{
};

// The function is a template argument, so each table entry below is a loop over one fixed
// function.
template <FunctionId function>
void applyToBlock(double* target, const double* argument, int n)
{
    for (int i = 0; i < n; ++i)
        target[i] = kernels::apply(function, argument[i]);
}

using BlockFunction = void (*)(double*, const double*, int);
// run indexes this table by FunctionId's value, so its order must follow that enum.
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

// Fills a CompiledScript in one pass. The constructor reserves the variable slots, script emits
// instructions and plans every further slot, and finish allocates storage from those plans.
class CompiledScript::Compiler
{
public:
    Compiler(CompiledScript& compiledScript, const Variables& variableList) : compiled(compiledScript), variables(variableList)
    {
        for (const auto& [name, value] : variables.entries())
        {
            // x and w vary along the cycle and get cycle-long slots; y, z and any other variable
            // are fixed for each table position.
            const bool ofCycle = name == "x" || name == "w";
            const int slot = newSlot(ofCycle ? Cycle : Table, false, 0.0);
            if (name == "x") compiled.xSlot = slot;
            if (name == "w") compiled.wSlot = slot;
            if (name == "y") compiled.ySlot = slot;
            if (name == "z") compiled.zSlot = slot;
        }
        // Without all four, setCyclePositions and setTablePosition would have nowhere to write, so
        // the script is not compiled.
        if (compiled.xSlot < 0 || compiled.wSlot < 0 || compiled.ySlot < 0 || compiled.zSlot < 0)
            throw NotCompilable {};
    }

    Operand script(const MirlScript& source)
    {
        // Starting from constant 0 lets an all-constant script fold to one number: expressions 2
        // and 3 give Constant 5 and no instructions.
        Operand sum = constant(0.0);
        for (const auto& expression : source.getExpressions())
            sum = binary(Op::Add, sum, composed(*expression));
        return sum;
    }

    // Gives every slot its storage: cycle-long for what follows the cycle position, one block
    // for the rest.
    void finish(Operand result)
    {
        compiled.result = result;
        size_t cycleBlocks = 0;
        size_t blocks = 0;
        for (const auto& plan : plans)
            ++(plan.stage == Cycle ? cycleBlocks : blocks);
        // Storage is zeroed, and pointers are taken only after both assigns, since the vectors
        // must not reallocate once slots point into them.
        compiled.cycleStorage.assign(cycleBlocks * kMaxCyclePositions, 0.0);
        compiled.blockStorage.assign(blocks * kMaxBlockSize, 0.0);

        double* nextCycle = compiled.cycleStorage.data();
        double* nextBlock = compiled.blockStorage.data();
        // Slots are pushed in plan order, so a plan's index is also the slot index that
        // instructions use.
        for (size_t i = 0; i < plans.size(); ++i)
        {
            const auto& plan = plans[i];
            if (plan.stage == Cycle)
            {
                compiled.slots.push_back({ nextCycle, true });
                nextCycle += kMaxCyclePositions;
                continue;
            }
            compiled.slots.push_back({ nextBlock, false });
            if (plan.stage == Constant)
                std::fill_n(nextBlock, kMaxBlockSize, plan.value);
            // Only computed table values need copying across the block after each table run;
            // setTablePosition fills the y and z slots whole.
            if (plan.stage == Table && plan.isScratch)
                compiled.tableSlots.push_back(static_cast<int>(i));
            nextBlock += kMaxBlockSize;
        }
    }

private:
    struct SlotPlan
    {
        Stage stage;
        bool isScratch;
        double value; // a constant block's value
    };

    // The returned index is the slot's position in plans, and later in compiled.slots.
    int newSlot(Stage stage, bool isScratch, double value)
    {
        plans.push_back({ stage, isScratch, value });
        return static_cast<int>(plans.size()) - 1;
    }

    static Operand constant(double value) { return { Constant, value, -1 }; }

    // The same cases as MirlExpression::getValue; whatever would raise there is not compiled.
    Operand composed(const MirlExpression& expression)
    {
        const auto& tokens = expression.getTokens();
        // Three shapes are accepted: a single operand, a signed operand, and operand, operator,
        // operand. For example, tokens [x, *, 2] become Multiply of the x slot and a constant
        // block of 2.
        if (tokens.size() == 1)
            return operand(*tokens[0]);
        if (tokens.size() == 2 && tokens[0]->type == TokenType::Plus)
            return operand(*tokens[1]);
        // Negate reads only its argument; run does not consult the function id for it.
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
            // Looked up in the same list the constructor walked, whose order gave the variables
            // the first slots.
            const int index = variables.indexOf(token.variable);
            if (index < 0)
                throw NotCompilable {};
            return { plans[static_cast<size_t>(index)].stage, 0.0, index }; // variables hold the first slots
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
        // Every type not listed above maps to Modulo.
        default: return Op::Modulo;
        }
    }

    Operand unary(Op op, FunctionId function, Operand argument)
    {
        // A constant argument folds at once: minus 3 gives Constant -3 and no instruction.
        if (argument.stage == Constant)
            return constant(op == Op::Negate ? -argument.value : kernels::apply(function, argument.value));
        const Stage stage = argument.stage;
        // The argument is released before the target is taken, so a scratch argument's slot can
        // become the target. That in-place step is sound because each output reads only the input
        // at its own index.
        release(argument, stage);
        const int target = allocateScratch(stage);
        programOf(stage).push_back({ op, function, target, argument.slot, argument.slot });
        return { stage, 0.0, target };
    }

    Operand binary(Op op, Operand left, Operand right)
    {
        if (left.stage == Constant && right.stage == Constant)
            return constant(fold(op, left.value, right.value));
        // The operation's stage is the bitwise or of its operands' stages; programOf sends any
        // stage other than Cycle or Table to the sample program.
        const auto stage = static_cast<Stage>(left.stage | right.stage);
        // Slots are taken before release so a constant operand gets its own filled block. As in
        // unary, releasing before allocating lets the target reuse an operand's slot.
        const int leftSlot = slotOf(left);
        const int rightSlot = slotOf(right);
        release(left, stage);
        release(right, stage);
        const int target = allocateScratch(stage);
        programOf(stage).push_back({ op, FunctionId::Sin, target, leftSlot, rightSlot });
        return { stage, 0.0, target };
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

    std::vector<Instruction>& programOf(Stage stage)
    {
        return stage == Cycle ? compiled.cycleProgram : stage == Table ? compiled.tableProgram : compiled.sampleProgram;
    }

    // A constant operand of a block operation gets a block of its own, filled once.
    int slotOf(Operand operand)
    {
        // In x * 2, the 2 gets a new block of 2.0 values.
        return operand.stage == Constant ? newSlot(Constant, false, operand.value) : operand.slot;
    }

    int allocateScratch(Stage stage)
    {
        // The free lists are indexed by stage, so a slot is only reused within its own stage,
        // where every slot has the same length.
        auto& free = freeScratch[stage];
        if (free.empty())
            return newSlot(stage, true, 0.0);
        const int slot = free.back();
        free.pop_back();
        return slot;
    }

    // A scratch value used by an operation of its own stage is dead after it. One used by a
    // later stage must outlive every run of its own stage's program, so it is never reused.
    void release(Operand operand, Stage consumer)
    {
        // If x+1 feeds an operation of another stage, its slot stays reserved. A later cycle
        // operation reusing it would otherwise overwrite values that the other program still
        // reads.
        if (operand.stage == consumer && plans[static_cast<size_t>(operand.slot)].isScratch)
            freeScratch[operand.stage].push_back(operand.slot);
    }

    CompiledScript& compiled;
    const Variables& variables;
    std::vector<SlotPlan> plans;
    std::vector<int> freeScratch[4];
};

std::unique_ptr<CompiledScript> CompiledScript::compile(const MirlScript& script)
{
    auto compiled = std::unique_ptr<CompiledScript>(new CompiledScript);
    try
    {
        Compiler compiler(*compiled, script.getVariables());
        // script must finish before finish runs, since storage is sized from every plan the script
        // made.
        compiler.finish(compiler.script(script));
    }
    catch (const NotCompilable&)
    {
        // Anything the Compiler cannot express ends here as a null pointer, and the partly filled
        // object is freed.
        return nullptr;
    }
    return compiled;
}

void CompiledScript::setCyclePositions(const double* w, const double* x, int count)
{
    // Positions beyond kMaxCyclePositions are dropped, since cycle slots hold no more.
    cycleLength = std::min(count, kMaxCyclePositions);
    std::copy_n(w, cycleLength, slots[static_cast<size_t>(wSlot)].values);
    std::copy_n(x, cycleLength, slots[static_cast<size_t>(xSlot)].values);
    // The cycle program runs in chunks no longer than a block. Any constant slot it reads is only
    // kMaxBlockSize long and is read from offset 0, while cycle slots are read from offset start.
    for (int start = 0; start < cycleLength; start += kMaxBlockSize)
        run(cycleProgram, start, std::min(kMaxBlockSize, cycleLength - start));
}

void CompiledScript::setTablePosition(double z, double y)
{
    // y and z are filled across the whole block because sample operations read them at every
    // index.
    std::fill_n(slots[static_cast<size_t>(zSlot)].values, kMaxBlockSize, z);
    std::fill_n(slots[static_cast<size_t>(ySlot)].values, kMaxBlockSize, y);
    // Table values do not depend on position, so one element is computed, then copied across each
    // computed table slot for the sample program, which reads n of them.
    run(tableProgram, 0, 1);
    for (int slot : tableSlots)
    {
        double* values = slots[static_cast<size_t>(slot)].values;
        std::fill_n(values + 1, kMaxBlockSize - 1, values[0]);
    }
}

// n must not exceed kMaxBlockSize, and start + n must stay within the cycle length last set. The
// cycle and table programs must already have run for the current positions.
void CompiledScript::evaluate(int start, int n, double* out)
{
    run(sampleProgram, start, n);
    if (result.stage == Constant)
    {
        std::fill_n(out, n, result.value);
        return;
    }
    const Slot& slot = slots[static_cast<size_t>(result.slot)];
    // A cycle result is read from position start; a block slot is read from 0.
    std::copy_n(slot.values + (slot.followsCyclePosition ? start : 0), n, out);
}

void CompiledScript::run(const std::vector<Instruction>& program, int start, int n)
{
    // Cycle slots are addressed by cycle position; every other slot holds one block and is read
    // from its beginning.
    const auto at = [&](int index) {
        const Slot& slot = slots[static_cast<size_t>(index)];
        return slot.values + (slot.followsCyclePosition ? start : 0);
    };
    for (const auto& instruction : program)
    {
        double* target = at(instruction.target);
        const double* left = at(instruction.left);
        const double* right = at(instruction.right);
        // target may be the same slot as left or right, which each case tolerates because every
        // index is read before it is written.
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
        // Functions take one argument, read from left; right names the same slot.
        case Op::Function: blockFunctions[static_cast<size_t>(instruction.function)](target, left, n); break;
        }
    }
}
} // namespace MirlScript
