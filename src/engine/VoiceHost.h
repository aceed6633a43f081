#pragma once

#include "engine/FrequencyTable.h"

struct EngineContext;
class WaveTableSlot;

// What a voice asks of the engine that owns it. The audio processor implements it; tests can
// stand in for it.
class VoiceHost
{
public:
    virtual ~VoiceHost() = default;

    // The rate, tempo and song position of the instance the voice belongs to.
    virtual const EngineContext& getEngineContext() const = 0;

    // The frequency of a key in the instance's tuning, and whether the key sounds at all.
    // Twelve-tone equal temperament unless a tuning is loaded.
    virtual double noteFrequency(int note) const { return freqtab()[static_cast<size_t>(note & 127)]; }
    virtual bool isNoteMapped(int) const { return true; }

    // Velocity sensitivity 0..1, cached so a note start never touches the settings store.
    virtual float getVelocitySensitivity() const = 0;
    virtual void setLastStartedVoice(int voiceNumber) = 0;

    // Effective lfo_rate of spline LFO k and whether it runs at a free rate in Hz.
    virtual double getLfoRateValue(int k) const = 0;
    virtual bool isLfoFreeRate(int k) const = 0;
    // True when some matrix slot uses spline LFO k, so voices must produce its signal.
    virtual bool isSplineLfoActive(int k) = 0;
    // Spline LFO k's rendered table (null until the first render) and its length, its cycle
    // mode, and this piece's shared free-running phases.
    virtual const float* getSplineLfoTable(int k, int& length) const = 0;
    virtual int getSplineLfoCycleMode(int k) const = 0;
    virtual const float* getFreeRunningLfoPhases(int k) const = 0;
    // The song position, in quarter notes, at the first sample of the piece being rendered.
    virtual double getPieceStartPpq() const = 0;

    // Where oscillator slot k finds its table in the wavetable type, and in the spline type
    // (the table rendered from its shape). Null: the slot is silent in that type.
    virtual const WaveTableSlot* getWaveTableSlot(int) const { return nullptr; }
    virtual const WaveTableSlot* getSplineTableSlot(int) const { return nullptr; }
};
