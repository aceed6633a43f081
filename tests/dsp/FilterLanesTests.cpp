/*
 * Checks that dsp::filterInLanes, which filters many MultiModeFilter channels in one call, leaves
 * each channel as that filter's own block method for the channel's entry point would. Bank holds
 * two identical sets of channels. runBlock fills both sets with the same random samples and
 * controls from one seed, filters set 0 one by one and set 1 through lanes, and returns the
 * largest relative difference. The parameterized test repeats this per model, instruction set,
 * channel count and block length. Further tests mix models and change types between blocks,
 * compare the baseline with the widest set, and count allocations during a lanes call.
 */
#include "dsp/FilterLanes.h"
#include "dsp/simd/InstructionSet.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using dsp::simd::InstructionSet;
// Capacity of each channel's buffers; shorter blocks use only the first n entries.
constexpr int blockSize = 256;

// SSE2 is always listed; wider sets are appended only when the processor supports them.
std::vector<InstructionSet> supportedSets()
{
    std::vector<InstructionSet> sets { InstructionSet::Sse2 };
    if (dsp::simd::supportedInstructionSet() >= InstructionSet::Avx2)
        sets.push_back(InstructionSet::Avx2);
    if (dsp::simd::supportedInstructionSet() >= InstructionSet::Avx512)
        sets.push_back(InstructionSet::Avx512);
    return sets;
}

// A voice channel as the voice would hand it over: a filter with its history, a block of
// input and controls for one of the four entry points, drawn at random.
struct Channel
{
    // Keeps its state between blocks, so later blocks also test how lanes carry history.
    MultiModeFilter filter;
    std::array<float, blockSize> samples {};
    // Holds both single values and per-sample arrays; the entry point decides which ones the
    // filter reads.
    FilterControls controls;
};

void drawBlock(Channel& channel, std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        channel.samples[static_cast<size_t>(i)] = 4.0f * unit(random) - 2.0f;

    FilterControls& c = channel.controls;
    // Picks one of the values 0 to 3 as the entry point, matching the four cases filterOneByOne
    // handles.
    c.entryPoint = static_cast<FilterEntryPoint>(random() % 4);
    c.cutoff = 0.28f * unit(random);
    c.resonance = unit(random);
    // Drive is zero about one block in three, and per-sample drive is zero on every fifth sample,
    // so the zero-drive path also occurs inside a block.
    c.drive = random() % 3 == 0 ? 0.0f : 2.0f * unit(random);
    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<size_t>(i);
        // Per-sample cutoffs stay between 0.001 and 0.271, never zero.
        c.cutoffs[at] = 0.001f + 0.27f * unit(random);
        c.resonances[at] = unit(random);
        c.drives[at] = i % 5 == 0 ? 0.0f : 2.0f * unit(random);
    }
}

// What MultiModeFilter's own block operations make of a channel.
void filterOneByOne(Channel& channel, int n)
{
    const FilterControls& c = channel.controls;
    float* buf = channel.samples.data();
    // Maps each entry point to its block method; only FullModWithDrive reads the per-sample
    // drives.
    switch (c.entryPoint)
    {
        case FilterEntryPoint::Static: channel.filter.filterStaticBlockInternal(buf, n, c.cutoff, c.resonance, c.drive); break;
        case FilterEntryPoint::CutoffModulated: channel.filter.filterBlockInternal(buf, n, c.cutoffs.data(), c.resonance, c.drive); break;
        case FilterEntryPoint::FullMod:
            channel.filter.filterBlockInternalFullMod(buf, n, c.cutoffs.data(), c.resonances.data(), c.drive);
            break;
        case FilterEntryPoint::FullModWithDrive:
            channel.filter.filterBlockInternalFullModWithDrive(buf, n, c.cutoffs.data(), c.resonances.data(), c.drives.data());
            break;
    }
}

// Two identical sets of channels: one filtered channel by channel, the other in lanes.
struct Bank
{
    // Types repeat across channels: with 9 types and 23 channels, channel 9 gets types[0]. Both
    // sets receive the same types in the same order.
    Bank(int count, const std::vector<int>& types)
    {
        for (int set = 0; set < 2; ++set)
            for (int j = 0; j < count; ++j)
            {
                // unique_ptr keeps each Channel at a fixed address, so the filter and sample
                // pointers handed to jobs stay valid while the vectors grow.
                channels[set].push_back(std::make_unique<Channel>());
                channels[set].back()->filter.setType(types[static_cast<size_t>(j) % types.size()]);
            }
    }

    // Draws one block for every channel, filters both sets and returns the largest difference.
    float runBlock(unsigned seed, int n)
    {
        for (int set = 0; set < 2; ++set)
        {
            // A fresh generator per set, drawn in the same channel order, gives channel j
            // identical input and controls in both sets.
            std::mt19937 random(seed);
            for (auto& channel : channels[set])
                drawBlock(*channel, random, n);
        }
        for (auto& channel : channels[0])
            filterOneByOne(*channel, n);

        // Each job points at the filter, its samples (filtered in place) and its controls.
        std::vector<FilterLaneJob> jobs;
        for (auto& channel : channels[1])
            jobs.push_back({ &channel->filter, channel->samples.data(), &channel->controls });
        dsp::filterInLanes(jobs.data(), static_cast<int>(jobs.size()), n);

        float largest = 0.0f;
        for (size_t j = 0; j < channels[0].size(); ++j)
            for (int i = 0; i < n; ++i)
            {
                const float a = channels[0][j]->samples[static_cast<size_t>(i)], b = channels[1][j]->samples[static_cast<size_t>(i)];
                EXPECT_TRUE(std::isfinite(b));
                // The denominator is at least 1, so small outputs are compared absolutely: a = 0.1
                // and b = 0.1001 give 1e-4.
                largest = std::max(largest, std::abs(a - b) / std::max(1.0f, std::abs(a)));
            }
        return largest;
    }

    std::array<std::vector<std::unique_ptr<Channel>>, 2> channels;
};

struct LaneCase
{
    int type;
    // Models without a tangent or double-precision coefficient of their own compute exactly
    // what the scalar code computes when lanes run SSE2, which fuses no multiply-adds.
    bool exactOnBaseline;
};

const LaneCase laneCases[] = {
    { filter::TransistorLadderLowPass, true }, { filter::TwoPoleLowPass, true },
    { filter::DiodeLadderLowPass, false },      { filter::StateVariableLowPass, false },
    { filter::StateVariableHighPass, false },   { filter::StateVariableBandPass, false },
    { filter::BasicLowPass, true },
};
} // namespace

class FilterLanesByModel : public ::testing::TestWithParam<LaneCase>
{
};

// Channel counts that leave lanes empty, fill one batch, spill into a second and need more than
// one call; blocks of several lengths, so state carries across pieces and blocks.
TEST_P(FilterLanesByModel, EveryChannelComesOutAsItsOwnBlockOperationLeavesIt)
{
    for (const InstructionSet set : supportedSets())
    {
        const dsp::simd::ScopedInstructionSetLimit limit(set);
        for (int count : { 1, 3, 8, 9, 17, 40 })
        {
            Bank bank(count, { GetParam().type });
            for (unsigned block = 0; block < 4; ++block)
            {
                // Block 2 is 37 samples, shorter than the rest, and the seed differs for each
                // block and channel count.
                const int n = block == 2 ? 37 : blockSize;
                const float difference = bank.runBlock(100 * block + static_cast<unsigned>(count), n);
                // Bit-exact agreement is required only on SSE2 for models marked exact; otherwise
                // a relative bound of 2e-4 applies.
                if (set == InstructionSet::Sse2 && GetParam().exactOnBaseline)
                    ASSERT_EQ(difference, 0.0f) << dsp::simd::nameOf(set) << ", " << count << " channels, block " << block;
                else
                    ASSERT_LT(difference, 2.0e-4f) << dsp::simd::nameOf(set) << ", " << count << " channels, block " << block;
            }
        }
    }
}

// Names each instance by its model type number, since the parameter is a struct.
INSTANTIATE_TEST_SUITE_P(Models, FilterLanesByModel, ::testing::ValuesIn(laneCases),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

// Voices whose filters run different models, off among them, in one call; then the type
// changes between blocks, and each changed filter starts its new model from silence.
TEST(FilterLanes, MixedModelsAndTypeChangesBetweenBlocks)
{
    Bank bank(23, { 1, 0, 3, 5, 1, 7, 2, 4, 6 });
    EXPECT_LT(bank.runBlock(1, blockSize), 2.0e-4f);
    // Every other channel changes type in both sets alike, so the sets stay identical: channel 0
    // goes from type 1 to type 0.
    for (int set = 0; set < 2; ++set)
        for (size_t j = 0; j < bank.channels[set].size(); j += 2)
            bank.channels[set][j]->filter.setType(static_cast<int>(j % filter::numTypes));
    EXPECT_LT(bank.runBlock(2, blockSize), 2.0e-4f);
    EXPECT_LT(bank.runBlock(3, 100), 2.0e-4f);
}

TEST(FilterLanes, BaselineAndWidestInstructionSetsAgree)
{
    const auto widest = dsp::simd::supportedInstructionSet();
    if (widest == InstructionSet::Sse2)
        GTEST_SKIP() << "this processor has only the baseline";

    // The two runs differ only in the instruction-set cap: each builds 20 fresh channels of types
    // 1 to 7 and seeds each block by its number.
    std::array<std::vector<std::unique_ptr<Channel>>, 2> runs;
    for (int run = 0; run < 2; ++run)
    {
        const dsp::simd::ScopedInstructionSetLimit limit(run == 0 ? InstructionSet::Sse2 : widest);
        std::vector<FilterLaneJob> jobs;
        for (int j = 0; j < 20; ++j)
        {
            runs[run].push_back(std::make_unique<Channel>());
            runs[run].back()->filter.setType(1 + j % 7);
        }
        for (unsigned block = 0; block < 3; ++block)
        {
            std::mt19937 random(block);
            jobs.clear();
            for (auto& channel : runs[run])
            {
                drawBlock(*channel, random, blockSize);
                jobs.push_back({ &channel->filter, channel->samples.data(), &channel->controls });
            }
            dsp::filterInLanes(jobs.data(), static_cast<int>(jobs.size()), blockSize);
        }
    }
    // The buffers hold only the last block's output; earlier blocks show up through filter state.
    for (size_t j = 0; j < runs[0].size(); ++j)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR(runs[0][j]->samples[static_cast<size_t>(i)], runs[1][j]->samples[static_cast<size_t>(i)],
                        2.0e-4f * std::max(1.0f, std::abs(runs[0][j]->samples[static_cast<size_t>(i)])))
                << "type " << 1 + j % 7 << " sample " << i;
}

TEST(FilterLanes, AllocatesNothing)
{
    Bank bank(33, { 1, 3, 4 });
    std::vector<FilterLaneJob> jobs;
    for (auto& channel : bank.channels[1])
        jobs.push_back({ &channel->filter, channel->samples.data(), &channel->controls });
    // Counts only from here on, so building jobs above is excluded.
    const ScopedAllocationCounter allocations;
    dsp::filterInLanes(jobs.data(), static_cast<int>(jobs.size()), blockSize);
    EXPECT_EQ(allocations.count(), 0);
}
