#pragma once

// The few things the editor asks of the engine beyond the parameter store, the event bus and
// the processor's own setters, gathered in one place.
class OndrelAudioProcessor;

namespace engine_link
{
// The compressor's current gain on the left channel (1 = no reduction). Any thread.
float compressorMeterGain(OndrelAudioProcessor& processor);

// Cycle mode 0..3 of spline LFO k.
void setLfoCycleMode(OndrelAudioProcessor& processor, int k, int mode);
int getLfoCycleMode(OndrelAudioProcessor& processor, int k);
// Range of spline LFO k: "0..1" (unipolar) or "-1..1"; its table is rendered again.
void setLfoUnipolar(OndrelAudioProcessor& processor, int k, bool unipolar);
bool isLfoUnipolar(OndrelAudioProcessor& processor, int k);

// Selects again the last file or expression table oscillator N played before it became a
// spline oscillator, if the processor remembers one.
void restoreLastWaveTable(OndrelAudioProcessor& processor, int oscillator);
} // namespace engine_link
