/*
 * Registers the editor factory before the first processor exists, so every instance opens an
 * editor wired to its own event aggregator.
 */
#include "engine/PluginProcessor.h"
#include "gui/PluginEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    OndrelAudioProcessor::setEditorFactory([](OndrelAudioProcessor& processor) -> juce::AudioProcessorEditor* {
        return new OndrelAudioProcessorEditor(processor, processor.getEventAggregator());
    });
    return new OndrelAudioProcessor();
}
