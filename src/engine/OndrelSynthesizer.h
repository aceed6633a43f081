#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class ParameterHandler;
class EventAggregator;

// Allocates voices and renders them at the oversampled rate.
class OndrelSynthesizer : public juce::Synthesiser
{
public:
    OndrelSynthesizer(ParameterHandler& parameterHandler, std::shared_ptr<EventAggregator> aggregator);

private:
    ParameterHandler& parameters;
    std::shared_ptr<EventAggregator> eventAggregator;
};
