#include "gui/PluginEditor.h"

OndrelAudioProcessorEditor::OndrelAudioProcessorEditor(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> aggregator)
    : juce::AudioProcessorEditor(processor), eventAggregator(std::move(aggregator))
{
    setSize(800, 500);
}

void OndrelAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1d2126));
    g.setColour(juce::Colours::white);
    g.setFont(28.0f);
    g.drawText("Ondrel", getLocalBounds(), juce::Justification::centred);
}
