#pragma once

#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OndrelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OndrelAudioProcessorEditor(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> aggregator);

    void paint(juce::Graphics& g) override;

private:
    std::shared_ptr<EventAggregator> eventAggregator;
};
