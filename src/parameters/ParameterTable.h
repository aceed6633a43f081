#pragma once

#include <array>
#include <string>
#include <utility>

// The flat table of every automatable setting. Values are doubles in 0..1; each consumer
// maps a value to its own range. A choice stores its index i as i * 0.01.
constexpr int kNumParameters = 423;

// Aux modulations are tracked in a bit set of 13 words of 32 bits, so only these indices can
// be driven by an aux controller.
constexpr int kNumAuxModulatableParameters = 13 * 32;

namespace params
{
// filter block
constexpr int filter_decimate = 0;
constexpr int filter_cutoff = 1;
constexpr int filter_resonance = 2;
constexpr int filter_overdrive = 3;
constexpr int filter_type = 5;
constexpr int filter_key_track = 6;

// envelope block: envelope k (k = 0 is the amplitude envelope)
constexpr int numEnvelopes = 5;
constexpr int envelopeBlockStart = 10;
constexpr int envelopeUnitSize = 10;
constexpr int env_attack(int k) { return envelopeBlockStart + envelopeUnitSize * k + 0; }
constexpr int env_hold(int k) { return envelopeBlockStart + envelopeUnitSize * k + 1; }
constexpr int env_decay(int k) { return envelopeBlockStart + envelopeUnitSize * k + 2; }
constexpr int env_sustain(int k) { return envelopeBlockStart + envelopeUnitSize * k + 3; }
constexpr int env_release(int k) { return envelopeBlockStart + envelopeUnitSize * k + 4; }
constexpr int env_curvyness(int k) { return envelopeBlockStart + envelopeUnitSize * k + 5; }

// oscillator block: slots 0..2 are played, 3 and 4 are reserved
constexpr int numOscillatorSlots = 3;
constexpr int oscillatorBlockStart = 60;
constexpr int oscillatorUnitSize = 50;
constexpr int oscillatorField(int slot, int offset) { return oscillatorBlockStart + oscillatorUnitSize * slot + offset; }
constexpr int osc_tune(int s) { return oscillatorField(s, 0); }
constexpr int osc_fine_tune(int s) { return oscillatorField(s, 2); }
constexpr int osc_pulse_width(int s) { return oscillatorField(s, 3); }
constexpr int osc_volume(int s) { return oscillatorField(s, 4); }
constexpr int osc_sync_to_0(int s) { return oscillatorField(s, 5); }
constexpr int osc_sync_to_1(int s) { return oscillatorField(s, 6); }
constexpr int osc_sync_to_2(int s) { return oscillatorField(s, 7); }
constexpr int osc_sync(int s) { return oscillatorField(s, 10); }
constexpr int osc_type(int s) { return oscillatorField(s, 11); }
constexpr int osc_mod(int s) { return oscillatorField(s, 12); }
constexpr int osc_wt_pos(int s) { return oscillatorField(s, 13); }
constexpr int osc_mod_type(int s) { return oscillatorField(s, 14); }

// spline LFO block
constexpr int numLfos = 5;
constexpr int lfoBlockStart = 310;
constexpr int lfoUnitSize = 10;
constexpr int lfo_rate(int k) { return lfoBlockStart + lfoUnitSize * k; }

// aux controllers; the fifth is the mod wheel
constexpr int numAuxControllers = 5;
constexpr int auxBlockStart = 360;
constexpr int aux(int k) { return auxBlockStart + k; }
constexpr int aux1 = 360;
constexpr int aux2 = 361;
constexpr int aux3 = 362;
constexpr int aux4 = 363;
constexpr int mod_wheel = 364;
constexpr int modWheelAuxIndex = 4;

// voice-global settings
constexpr int volume = 365;
constexpr int glide = 366;
constexpr int pitch_bend_range = 367;
constexpr int unison_voices = 368;
constexpr int unison_spread = 369;

// effects
constexpr int reverb_size = 375;
constexpr int reverb_color = 376;
constexpr int reverb_gate = 377;
constexpr int reverb_ducking = 378;
constexpr int reverb_mix = 379;
constexpr int echo_feedback = 385;
constexpr int echo_time = 386;
constexpr int echo_stereo = 387;
constexpr int echo_color = 388;
constexpr int echo_mix = 389;
constexpr int echo_flutter = 390;
constexpr int echo_saturation = 391;
constexpr int saturation_amount = 395;
constexpr int saturation_type = 396;
constexpr int chorus_mix = 397;
constexpr int chorus_depth = 398;
constexpr int compressor_attack = 399;
constexpr int compressor_release = 400;
constexpr int compressor_hold = 401;
constexpr int compressor_threshold = 402;
constexpr int compressor_mix = 403;
} // namespace params

constexpr bool isValidParameterIndex(int index) { return index >= 0 && index < kNumParameters; }

// A choice parameter's index: round(value * 100).
int choiceIndex(double value);

// The parameters whose changes between renders ramp over the next render instead of jumping.
constexpr std::array<int, 30> kSmoothedParameters {
    1, 2, 3, 13, 23, 33, 43, 53, 62, 63, 64, 70, 72, 73, 112, 113, 114, 120, 122, 123,
    162, 163, 164, 170, 172, 173, 360, 361, 362, 363,
};

bool isSmoothedParameter(int index);

// The name a host shows for a parameter, e.g. "cutoff", "env 0 attack", "osc 0 type"; reserved
// slots without a name of their own are "param_N" (and "bogus N" from 404).
std::string parameterName(int index);

// The text a host shows for a value of a parameter: Hz for the cutoff, three decimals elsewhere.
std::string parameterText(int index, double value);

// The values the built-in default patch sets; every other parameter starts at 0.
struct ParameterDefault
{
    int index;
    double value;
};
extern const std::array<ParameterDefault, 51> kDefaultPatchValues;

double defaultParameterValue(int index);
