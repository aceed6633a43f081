#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OndrelAudioProcessor;

// One entry of the parameter table as the host sees it. Holds no value of its own: every
// call goes to the processor, so host automation, the editor and patch loads share one store.
class HostParameter : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter(OndrelAudioProcessor& processor, int index);

    int getIndex() const { return index; }

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText(float value, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    // Reserved slots do nothing: hosts leave them out of their automation lists.
    bool isAutomatable() const override;

    static juce::String idFor(int index);

private:
    OndrelAudioProcessor& processor;
    const int index;
};
