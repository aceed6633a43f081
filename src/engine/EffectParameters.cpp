/*
 * Turns parameter values into effect settings and sorts parameters by the effect they refresh.
 * readEffectSettings reads each setting once per call, as its effective value narrowed to float,
 * into a fresh EffectSettings. refreshedEffectOf places one parameter index in Chorus, Echo,
 * Reverb or Compressor, or in none.
 */
#include "engine/EffectParameters.h"

#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTable.h"

EffectSettings readEffectSettings(const ParameterHandler& parameters)
{
    auto value = [&](int index) { return static_cast<float>(parameters.getEffectiveValue(index)); };
    EffectSettings s;
    s.saturationAmount = value(params::saturation_amount);
    s.saturationType = value(params::saturation_type);
    s.chorusMix = value(params::chorus_mix);
    s.chorusDepth = value(params::chorus_depth);
    s.echoFeedback = value(params::echo_feedback);
    s.echoTime = value(params::echo_time);
    s.echoStereo = value(params::echo_stereo);
    s.echoColor = value(params::echo_color);
    s.echoMix = value(params::echo_mix);
    s.echoFlutter = value(params::echo_flutter);
    s.echoSaturation = value(params::echo_saturation);
    s.reverbSize = value(params::reverb_size);
    s.reverbColor = value(params::reverb_color);
    s.reverbGate = value(params::reverb_gate);
    s.reverbDucking = value(params::reverb_ducking);
    s.reverbMix = value(params::reverb_mix);
    s.compressor.attack = value(params::compressor_attack);
    s.compressor.release = value(params::compressor_release);
    s.compressor.hold = value(params::compressor_hold);
    s.compressor.threshold = value(params::compressor_threshold);
    s.compressor.mix = value(params::compressor_mix);
    return s;
}

std::optional<EffectChain::Refreshable> refreshedEffectOf(int index)
{
    using R = EffectChain::Refreshable;
    // Chorus is matched by two separate checks rather than a range, so any other chorus parameter
    // returns empty.
    if (index == params::chorus_mix || index == params::chorus_depth)
        return R::Chorus;
    // The ranges assume each effect's indices run contiguously in params, so an index placed
    // between two bounds joins that effect.
    if (index >= params::echo_feedback && index <= params::echo_saturation)
        return R::Echo;
    if (index >= params::reverb_size && index <= params::reverb_ducking)
        return R::Reverb;
    if (index >= params::compressor_attack && index <= params::compressor_mix)
        return R::Compressor;
    return std::nullopt;
}
