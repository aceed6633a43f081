#include "gui/EngineLink.h"

#include "engine/PluginProcessor.h"

namespace engine_link
{
float compressorMeterGain(OndrelAudioProcessor&)
{
    // The processor runs no compressor yet: no gain reduction to show.
    return 1.0f;
}

void requestEffectRefresh(OndrelAudioProcessor&, Effect)
{
    // The effect stages re-read their parameters once the processor runs them.
}

void setLfoCycleMode(OndrelAudioProcessor& processor, int k, int mode)
{
    if (k >= 0 && k < params::numLfos)
        processor.getSharedLfoState().mode[static_cast<size_t>(k)] = juce::jlimit(0, 3, mode);
}

int getLfoCycleMode(OndrelAudioProcessor& processor, int k)
{
    return k >= 0 && k < params::numLfos ? processor.getSharedLfoState().mode[static_cast<size_t>(k)] : 0;
}

void setLfoUnipolar(OndrelAudioProcessor& processor, int k, bool unipolar)
{
    // Kept with the processor until the spline LFOs take a range of their own.
    processor.getEditorProperties().setValue("lfoUnipolar" + juce::String(k), unipolar);
}

bool isLfoUnipolar(OndrelAudioProcessor& processor, int k)
{
    return processor.getEditorProperties().getBoolValue("lfoUnipolar" + juce::String(k), false);
}

void restoreLastWaveTable(OndrelAudioProcessor&, int)
{
    // The processor does not hold oscillator wavetables yet.
}
} // namespace engine_link
