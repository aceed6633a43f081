#pragma once

// The last step before the host: a host that receives NaN or infinity may pass it to the
// speakers at full scale or stop its whole mix, so nothing that is no finite number leaves.
namespace dsp
{
// Replaces every sample that is not finite by 0; returns how many there were.
int silenceNonFinite(float* samples, int n);
} // namespace dsp
