/*
 * Presents one parameter-table slot to the host by forwarding every read and write to the owning
 * processor under a fixed index. The ID and name come from the index at construction, while value,
 * name and text are looked up on each call. This means the host always sees the processor's
 * current store.
 */
#include "engine/HostParameter.h"

#include "engine/ParameterInfo.h"
#include "engine/PluginProcessor.h"
#include "parameters/ParameterTable.h"

HostParameter::HostParameter(OndrelAudioProcessor& owner, int parameterIndex)
    : juce::AudioProcessorParameterWithID(idFor(parameterIndex), parameterName(parameterIndex)),
      processor(owner),
      index(parameterIndex)
{
}

bool HostParameter::isAutomatable() const
{
    return isAutomatableParameter(index);
}

juce::String HostParameter::idFor(int index)
{
    // Zero-padded to at least three digits: index 7 gives "p007", and an index above 999 keeps all
    // of its digits.
    return "p" + juce::String(index).paddedLeft('0', 3);
}

float HostParameter::getValue() const
{
    return processor.getParameter(index);
}

void HostParameter::setValue(float newValue)
{
    processor.setParameter(index, newValue);
}

float HostParameter::getDefaultValue() const
{
    return static_cast<float>(defaultParameterValue(index));
}

juce::String HostParameter::getName(int maximumStringLength) const
{
    return processor.getParameterName(index, maximumStringLength);
}

juce::String HostParameter::getText(float value, int maximumStringLength) const
{
    return juce::String(parameterText(index, value)).substring(0, maximumStringLength);
}

float HostParameter::getValueForText(const juce::String& text) const
{
    const double number = text.getDoubleValue();
    // The cutoff is shown in Hz as v * v * 22050.
    if (index == params::filter_cutoff)
        return static_cast<float>(std::sqrt(juce::jlimit(0.0, 22050.0, number) / 22050.0));
    // Every other parameter takes the text as the normalised value itself, clamped to 0..1. For
    // example, 5512.5 Hz for the cutoff gives sqrt(0.25) = 0.5.
    return static_cast<float>(juce::jlimit(0.0, 1.0, number));
}
