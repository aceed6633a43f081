#include "gui/EngineLink.h"

#include "engine/PluginProcessor.h"

namespace engine_link
{
namespace
{
bool isLfo(int k)
{
    return k >= 0 && k < params::numLfos;
}
} // namespace

float compressorMeterGain(OndrelAudioProcessor& processor)
{
    return processor.getCompressorMeterGain();
}

void setLfoCycleMode(OndrelAudioProcessor& processor, int k, int mode)
{
    if (isLfo(k))
        processor.getSplineLfo(k).setCycleMode(mode);
}

int getLfoCycleMode(OndrelAudioProcessor& processor, int k)
{
    return isLfo(k) ? processor.getSplineLfoCycleMode(k) : 0;
}

void setLfoUnipolar(OndrelAudioProcessor& processor, int k, bool unipolar)
{
    if (!isLfo(k))
        return;
    auto& lfo = processor.getSplineLfo(k);
    lfo.getEnvelope().setUnipolar(unipolar);
    lfo.markChanged();
}

bool isLfoUnipolar(OndrelAudioProcessor& processor, int k)
{
    return isLfo(k) && processor.getSplineLfo(k).getEnvelope().isUnipolar();
}

void restoreLastWaveTable(OndrelAudioProcessor& processor, int oscillator)
{
    // Nothing happens when the slot still plays it (a spline slot plays a table of its own);
    // otherwise the table arrives from the loader thread.
    processor.requestWaveTable(oscillator, processor.getStoredWaveTableName(oscillator));
}
} // namespace engine_link
