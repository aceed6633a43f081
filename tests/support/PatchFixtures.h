#pragma once

#include "engine/PluginProcessor.h"
#include "parameters/ModulationTypes.h"
#include "splines/InitShapes.h"

// A patch that uses what a patch can hold beyond plain values: matrix entries, aux
// assignments on a parameter and on a matrix amount, unison, every effect, spline LFOs in
// other shapes and cycle modes, an oscillator shape, note mode, classic shapes, a filter type
// and comments with text beyond ASCII.
inline void makeRichPatch(OndrelAudioProcessor& processor)
{
    auto& parameters = processor.getParameterHandler();
    parameters.setParam(params::filter_cutoff, 0.31);
    parameters.setParam(params::filter_resonance, 0.6);
    parameters.setParam(params::env_decay(1), 0.4);
    parameters.setParam(params::env_sustain(1), 0.1);
    parameters.setParam(params::osc_volume(1), 0.7);
    parameters.setParam(params::osc_tune(1), 0.53);
    parameters.setParam(params::aux1, 0.8);
    parameters.setParam(params::unison_voices, 0.02);
    parameters.setParam(params::reverb_mix, 0.4);
    parameters.setParam(params::echo_mix, 0.3);
    parameters.setParam(params::chorus_mix, 0.5);
    parameters.setParam(params::saturation_amount, 0.3);
    parameters.setParam(params::compressor_mix, 0.6);
    processor.addModulation(modulation::FilterCutoff, modulation::envelopeSource(1), 0.45f);
    processor.addModulation(modulation::oscillatorTarget(1, modulation::TuneField), modulation::envelopeSource(2), -0.2f);
    processor.addAuxModulation(0, params::filter_resonance);
    parameters.addAuxModToModulationList(modulation::FilterCutoff, modulation::envelopeSource(1), 0);
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Monophonic);
    processor.setClassicShape(0, 3);
    processor.setClassicShape(1, 1);
    processor.setFilterType(4);
    processor.setComments(juce::String::fromUTF8("Bass f\xc3\xbcr alle"));
    // Two spline LFOs in other shapes and cycle modes, one of them on the filter.
    processor.getSplineLfo(1).loadShapeDocument(getInitShape("triangle"));
    processor.getSplineLfo(1).setCycleMode(1);
    processor.getSplineLfo(3).loadShapeDocument(getInitShape("sidechain_short"));
    processor.getSplineLfo(3).setCycleMode(2);
    parameters.setParam(params::lfo_rate(1), 0.6);
    processor.addModulation(modulation::FilterCutoff, modulation::lfoSource(1), 0.35f);
    processor.addModulation(modulation::oscillatorTarget(0, modulation::VolumeField), modulation::lfoSource(3), -0.5f);
    processor.loadOscillatorSplineDocument(2, getInitShape("pulse"));
}
