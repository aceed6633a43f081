#include "dsp/DcRemoval.h"

#include "dsp/simd/LaneWork.h"

#include <algorithm>

void dsp::simd::runRemoveDcLanes(InstructionSet set, const DcRemovalJob* jobs, int count, int n)
{
    switch (std::min(set, supportedInstructionSet()))
    {
        case InstructionSet::Avx512: removeDcLanesAvx512(jobs, count, n); break;
        case InstructionSet::Avx2: removeDcLanesAvx2(jobs, count, n); break;
        default: removeDcLanesSse2(jobs, count, n); break;
    }
}

void dsp::removeDcInLanes(const DcRemovalJob* jobs, int count, int n)
{
    if (count <= 0 || n <= 0)
        return;
    simd::runRemoveDcLanes(simd::activeInstructionSet(), jobs, count, std::min(n, 256));
}
