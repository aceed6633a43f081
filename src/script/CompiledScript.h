#pragma once

#include "script/FunctionLibrary.h"
#include "script/TableLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MirlScript
{
class MirlScript;

// A script compiled for evaluation over a table: every cycle position (x, w) at every table
// position (y, z). It runs as straight-line code over blocks of samples, one pass per
// operation, instead of walking the token tree per sample, and it computes each part of the
// script only as often as its inputs change:
//   - parts without variables once, when compiling;
//   - parts of x and w alone once per table, for all cycle positions (window shapes, say);
//   - parts of y and z alone once per table position;
//   - the rest per sample.
// The values are those of MirlScript::getValue, bit for bit: the same operations in the same
// precision.
//
// Only trees whose evaluation cannot raise are compiled (evaluation order then does not matter,
// and a zero divisor becomes a select); the rest keep to the tree.
//
// Use: setCyclePositions once, then for each table position setTablePosition and evaluate over
// the cycle positions. None of these allocates. One thread at a time.
class CompiledScript
{
public:
    static constexpr int kMaxBlockSize = 512;
    static constexpr int kMaxCyclePositions = kEvaluationsPerFrame;

    // Null when evaluating the script would raise an error for some values of its variables.
    static std::unique_ptr<CompiledScript> compile(const MirlScript& script);

    // w[j] and x[j] for the count (<= kMaxCyclePositions) cycle positions.
    void setCyclePositions(const double* w, const double* x, int count);

    void setTablePosition(double z, double y);

    // The script's values at cycle positions start .. start + n - 1, n <= kMaxBlockSize.
    void evaluate(int start, int n, double* out);

private:
    enum class Op : uint8_t
    {
        Negate, Add, Subtract, Multiply, Divide, Power, Modulo, Function
    };

    struct Instruction
    {
        Op op;
        FunctionId function;
        int target;
        int left;
        int right;
    };

    // What a value depends on; the bits combine.
    enum Stage : uint8_t
    {
        Constant = 0,
        Cycle = 1,        // x, w
        Table = 2,        // y, z
        Sample = 3,       // both
    };

    struct Operand
    {
        Stage stage;
        double value; // a Constant's value
        int slot;     // where anything else is held
    };

    // A block of values; a cycle-long one is read at the current cycle position.
    struct Slot
    {
        double* values;
        bool followsCyclePosition;
    };

    class Compiler;

    void run(const std::vector<Instruction>& program, int start, int n);

    std::vector<Instruction> cycleProgram;
    std::vector<Instruction> tableProgram;
    std::vector<Instruction> sampleProgram;
    std::vector<int> tableSlots; // broadcast after each tableProgram run
    Operand result {};
    int cycleLength = 0;
    int xSlot = -1, wSlot = -1, ySlot = -1, zSlot = -1;
    std::vector<Slot> slots;
    std::vector<double> cycleStorage;
    std::vector<double> blockStorage;
};
} // namespace MirlScript
