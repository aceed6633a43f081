#pragma once

#include "script/FunctionLibrary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MirlScript
{
class MirlScript;
class Token;

// A script turned into straight-line code over blocks of samples: one pass per operation over
// the whole block instead of a walk of the token tree per sample, with the parts that use no
// variable computed once when compiling. The values are those of MirlScript::getValue, bit for
// bit: the same operations in the same precision.
//
// Only trees whose evaluation cannot raise are compiled (evaluation order then does not matter
// and a divisor of 0 can be handled by a select); the rest keep to the tree.
class CompiledScript
{
public:
    static constexpr int kMaxBlockSize = 512;

    // Null when evaluating the script would raise an error for some values of its variables.
    // The script's Variables list must outlive the result (evaluate reads by its order).
    static std::unique_ptr<CompiledScript> compile(const MirlScript& script);

    // inputs[v] holds n values of the script's variable v (in Variables order); writes the n
    // values of the script to out. n <= kMaxBlockSize. Does not allocate. One thread at a time.
    void evaluate(const double* const* inputs, int n, double* out);

    // How many block operations one evaluation runs (constants already folded away).
    int operationCount() const { return static_cast<int>(program.size()); }

private:
    enum class Op : uint8_t
    {
        Negate, Add, Subtract, Multiply, Divide, Power, Modulo, Function
    };

    // Slots: the variables' inputs, then constant blocks, then scratch blocks.
    struct Instruction
    {
        Op op;
        FunctionId function;
        int target;
        int left;
        int right;
    };

    struct Operand
    {
        bool isConstant;
        double value; // a constant's value
        int slot;     // otherwise the slot that holds it
    };

    class Compiler;

    std::vector<Instruction> program;
    Operand result {};
    int numVariables = 0;
    std::vector<double> constantBlocks;
    std::vector<double> scratchBlocks;
    std::vector<double*> slots; // block address of every slot; the variables' are set per call
};
} // namespace MirlScript
