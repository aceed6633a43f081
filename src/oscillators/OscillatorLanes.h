#pragma once

// The builds of the oscillators' lane kernels, one per instruction set (OscillatorLanes*.cpp);
// call them through the functions of PhaseAccumulator.h and PhaseModulation.h, which pick the
// active set.
namespace osc::shaping
{
struct PowerShapingJob;
}

namespace osc::lanes
{
int sawRampUntilWrapSse2(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapAvx2(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapAvx512(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapSse2(double& phase, const float* increments, float* out, int begin, int end);
int sawRampUntilWrapAvx2(double& phase, const float* increments, float* out, int begin, int end);
int sawRampUntilWrapAvx512(double& phase, const float* increments, float* out, int begin, int end);
void shapePhasesSse2(const shaping::PowerShapingJob& job);
void shapePhasesAvx2(const shaping::PowerShapingJob& job);
void shapePhasesAvx512(const shaping::PowerShapingJob& job);
} // namespace osc::lanes
