#pragma once

// The builds of the oscillators' lane kernels, one per instruction set (OscillatorLanes*.cpp);
// call them through the functions of PhaseAccumulator.h, which pick the active set.
namespace osc::lanes
{
int sawRampUntilWrapSse2(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapAvx2(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapAvx512(double& phase, double increment, float* out, int begin, int end);
int sawRampUntilWrapSse2(double& phase, const float* increments, float* out, int begin, int end);
int sawRampUntilWrapAvx2(double& phase, const float* increments, float* out, int begin, int end);
int sawRampUntilWrapAvx512(double& phase, const float* increments, float* out, int begin, int end);
} // namespace osc::lanes
