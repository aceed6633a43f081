#pragma once

#include "dsp/effects/EffectChain.h"

#include <optional>

class ParameterHandler;

// Every effect setting through the effective-value rule (stored value plus aux controllers,
// clamped to 0..1).
EffectSettings readEffectSettings(const ParameterHandler& parameters);

// The effect whose coefficients a parameter feeds, for the parameters that wait for a refresh;
// empty for every other parameter (saturation and the reverb's mix are read every block).
std::optional<EffectChain::Refreshable> refreshedEffectOf(int parameterIndex);
