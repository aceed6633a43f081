/*
 * Runs many voice filters side by side. filterInLanes first applies pending type changes. Then,
 * type by type, it gathers the channels of that type, copies each filter's state into a scratch
 * slot, hands up to 32 channels to the lane kernel and copies the state back. laneInput turns a
 * job's controls into the kernel's input, setting per-sample arrays only as far as the entry point
 * uses them. runFilterLanes caps the requested instruction set at what the machine supports.
 */
#include "dsp/FilterLanes.h"

#include "dsp/simd/LaneWork.h"

#include <algorithm>
#include <array>

namespace
{
// Channels handed to the kernels at once: two batches of the widest lanes.
constexpr int channelsPerCall = 32;

dsp::simd::FilterLaneInput laneInput(const FilterLaneJob& job, float* state)
{
    const FilterControls& c = *job.controls;
    dsp::simd::FilterLaneInput in;
    in.samples = job.samples;
    in.cutoff = c.cutoff;
    in.resonance = c.resonance;
    in.drive = c.drive;
    in.state = state;
    // Static sets no per-sample array, and each later entry point adds one more: cutoffs, then
    // resonances, then drives.
    switch (c.entryPoint)
    {
        case FilterEntryPoint::Static: break;
        case FilterEntryPoint::CutoffModulated: in.cutoffs = c.cutoffs.data(); break;
        case FilterEntryPoint::FullMod:
            in.cutoffs = c.cutoffs.data();
            in.resonances = c.resonances.data();
            break;
        case FilterEntryPoint::FullModWithDrive:
            in.cutoffs = c.cutoffs.data();
            in.resonances = c.resonances.data();
            in.drives = c.drives.data();
            break;
    }
    return in;
}
} // namespace

void dsp::simd::runFilterLanes(InstructionSet set, const FilterLaneWork& work)
{
    // The request is capped at the supported set, so flush can name AVX2 or AVX-512 without
    // checking the machine.
    switch (std::min(set, supportedInstructionSet()))
    {
        case InstructionSet::Avx512: filterLanesAvx512(work); break;
        case InstructionSet::Avx2: filterLanesAvx2(work); break;
        default: filterLanesSse2(work); break;
    }
}

namespace dsp
{
void filterInLanes(const FilterLaneJob* jobs, int count, int n)
{
    // Type changes take effect first, as each block operation would apply them.
    for (int j = 0; j < count; ++j)
        jobs[j].filter->startBlock();
    // Type changes above are applied even when the piece turns out empty, so they are not lost.
    n = std::min(n, MultiModeFilter::maxBlockSize);
    if (n <= 0)
        return;

    const simd::InstructionSet set = simd::activeInstructionSet();
    std::array<simd::FilterLaneInput, channelsPerCall> inputs;
    std::array<std::array<float, MultiModeFilter::maxStateSize>, channelsPerCall> states;
    std::array<MultiModeFilter*, channelsPerCall> owners;

    // Type 0 (off) is never gathered, so those channels are left untouched, as the block
    // operations leave them.
    for (int type = 1; type < filter::numTypes; ++type)
    {
        int pending = 0;
        const auto flush = [&] {
            // A few channels fill no more than one AVX2 batch: AVX-512's wider division runs
            // them no faster, and one lane's chain a little slower.
            const auto chosen = set == simd::InstructionSet::Avx512 && pending <= simd::floatLanes(simd::InstructionSet::Avx2)
                                    ? simd::InstructionSet::Avx2
                                    : set;
            // The kernel takes one type per call, which is why channels are grouped by type. Each
            // owner gets back the state from the slot it was read into.
            simd::runFilterLanes(chosen, { type, n, inputs.data(), pending });
            for (int k = 0; k < pending; ++k)
                owners[static_cast<size_t>(k)]->writeState(states[static_cast<size_t>(k)].data());
            pending = 0;
        };
        for (int j = 0; j < count; ++j)
        {
            const FilterLaneJob& job = jobs[j];
            // Channels with no samples are skipped, as the block operations skip a null buffer.
            if (job.filter->getActiveType() != type || job.samples == nullptr)
                continue;
            const auto k = static_cast<size_t>(pending++);
            owners[k] = job.filter;
            job.filter->readState(states[k].data());
            inputs[k] = laneInput(job, states[k].data());
            // A full set is flushed at once, so the scratch arrays never overflow; for example, 40
            // channels of one type make one call of 32 and one of 8.
            if (pending == channelsPerCall)
                flush();
        }
        if (pending > 0)
            flush();
    }
}
} // namespace dsp
