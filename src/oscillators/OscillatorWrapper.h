#pragma once

#include "oscillators/ClassicOscillator.h"
#include "oscillators/MinBlep.h"
#include "oscillators/SyncData.h"
#include "parameters/ModulationList.h"
#include "wavetables/WaveTableOscillator.h"

#include <array>

class ParameterHandler;

// One block of matrix modulation for a slot; null where nothing modulates.
struct SlotModulation
{
    const float* sync = nullptr; // added to the osc_sync control: the follower runs 8^x faster
    const float* pitch = nullptr; // the increment is multiplied by 8^x (1 = three octaves)
    const float* pulseWidth = nullptr; // half of it is added to the pulse width
    const float* volume = nullptr; // added to the volume, unclamped
    bool usedAsSource = false; // a matrix slot reads this oscillator's output
    const float* waveTablePosition = nullptr; // added to "wt pos" (wavetable and spline types)
    const float* phaseModAmount = nullptr; // added to the phase-modulation amount (same types)
};

// One oscillator slot of a voice. Once per block the voice calls calculateBlock; the slot
// decides whether it must run at all, renders the oscillator type chosen for it, adds the
// band-limited corrections, keeps an unscaled copy for the matrix and applies the volume.
//
// Wiring in a voice (see SyncTopology.h): three lists A, B, C;
//   slot 0: setSyncLists(nullptr, &A)   slot 1: setSyncLists(&A, &B)   slot 2: setSyncLists(&C, nullptr)
// Before slot 2 renders, mergeSyncListsForSlot2 appends A and/or B to C; after all three
// slots, the voice clears A, B and C.
class OscillatorWrapper
{
public:
    static constexpr int kBlockSize = 256;

    enum OscillatorType : int
    {
        Classic = 0,
        Spline = 1,
        WaveTable = 2,
    };

    // Start phases of unison slaves 0..3 are (3 + slot / 2) times these.
    static constexpr std::array<double, 4> kUnisonPhaseOffsets { 0.11, 0.05, 0.17, 0.07 };

    // slot 0..2 picks this slot's parameters (osc_*(slot)) and matrix targets (10 x slot + field).
    // Both references must outlive the wrapper. May throw like MinBlep::init (off the audio thread).
    OscillatorWrapper(int slot, const ParameterHandler& parameters, modulation::ModulationList& modulationList);

    OscillatorWrapper(const OscillatorWrapper&) = delete;
    OscillatorWrapper& operator=(const OscillatorWrapper&) = delete;

    // input: the points this slot follows in mode SyncIn (read only); output: where it reports
    // its cycle starts in mode SyncOut. Either may be null; a mode that needs a missing list
    // renders silence.
    void setSyncLists(const SyncData* input, SyncData* output);

    // The tables the wavetable oscillator plays: waveTables in the wavetable type, splineTable
    // (the table rendered from the slot's shape) in the spline type. Either may be null; the
    // slot is then silent in that type. Both must outlive the wrapper.
    void setWaveTableSources(const WaveTableSlot* waveTables, const WaveTableSlot* splineTable);
    // The rate the voice renders at (four times the host rate).
    void setVoiceRate(double voiceRate) { waveTable.setVoiceRate(voiceRate); }

    // The block's volume (note level x osc_volume); 1 until set.
    void setVolume(float newVolume) { volume = newVolume; }

    // Audio thread. n <= 256. baseIncrement: cycles per oscillator sample with the note's pitch,
    // tune and fine tune applied. incrementOffsets: null, or n values added to the classic
    // oscillator's per-sample increments (a glide in progress). Afterwards isRendered() tells
    // whether getOutput() holds this block; a skipped slot advances nothing.
    // Holds the modulation list's lock for the call, or, when the editor holds it, renders
    // the block with every target's last modulation held over it.
    //
    // leader: null, or the same slot of the voice's master when this one belongs to a unison
    // copy. A target whose sources are the leader's (ModulationList::getSourceKey) gives the
    // same buffer in every copy: it is taken from what the leader fetched this block, which
    // must have rendered just before.
    void calculateBlock(int n, float baseIncrement, OscillatorSyncEnum mode, const float* incrementOffsets,
        const OscillatorWrapper* leader = nullptr);

    // calculateBlock with the matrix buffers already gathered (no lock taken).
    void renderBlock(int n, float baseIncrement, OscillatorSyncEnum mode, const float* incrementOffsets,
        const SlotModulation& modulation);

    // Note start. unisonSlave: -1 for a master voice, 0..3 for its unison slaves.
    // voiceIncrement: the voice's current increment (seeds the classic sine).
    void resetForNoteStart(int unisonSlave, float voiceIncrement);
    // 1 for a master (every shape starts at a cycle start), else (3 + slot / 2) x offset[slave].
    static double noteStartPhase(int slot, int unisonSlave);

    // Any thread: the classic shape, 0..3, stored atomically and taken up by the next block.
    void setClassicShape(int shape) { classic.setShape(shape); }
    // Message thread: forwards to the correction pool.
    void onSampleRateOrOverSamplingChange() { minBlep.onSampleRateOrOverSamplingChange(); }

    const float* getOutput() const { return output.data(); }
    bool isRendered() const { return rendered; }
    // The block before the volume was applied: this slot as a matrix source.
    const float* getSourceCopy() const { return sourceCopy.data(); }
    int getSlot() const { return oscillatorIndex; }

    ClassicOscillator& getClassicOscillator() { return classic; }
    // Plays the wavetable and spline types.
    WaveTableOscillator& getWaveTableOscillator() { return waveTable; }
    const MinBlep& getMinBlep() const { return minBlep; }

    // Increments are held to this, half the oscillator rate: beyond it no shape is defined.
    static constexpr float kMaxIncrement = 0.5f;

private:
    bool isIdle(OscillatorSyncEnum mode, const SlotModulation& modulation) const;
    // The matrix buffer of one of the slot's targets (field: modulation::TuneField ...), from
    // the leader when it is the same there; remembered for copies that follow this slot.
    const float* fetch(int field, int n, bool clip, bool locked, const OscillatorWrapper* leader);
    SlotModulation gatherModulation(int n, int type, bool locked, const OscillatorWrapper* leader);

    bool renderClassic(int n, float baseIncrement, OscillatorSyncEnum mode, const float* offsets, const SlotModulation& modulation);
    bool renderWaveTable(int n, float baseIncrement, int type, bool isSyncSource, const SlotModulation& modulation);
    void runSelfSyncMaster(int n, float baseIncrement, const float* pitchFactors);
    const float* computePitchFactors(int n, const float* pitch);
    const float* fillIncrements(int n, float scale, const float* exponent, const float* factors, const float* offsets);
    void outputSilence(int n, bool usedAsSource);

    // The matrix buffers fetched this block, by field, and whether they are this block's
    // (the list's lock was held; the leader's copies take them only then).
    static constexpr int kNumFields = modulation::WaveTablePositionField + 1;
    std::array<const float*, kNumFields> fetched {};
    std::array<bool, kNumFields> fetchedFresh {};
    bool pitchFromFineTune = false;
    // The leader of the block being rendered, and the pitch buffer pitchFactors were made of.
    const OscillatorWrapper* blockLeader = nullptr;
    const float* pitchFactorsFrom = nullptr;

    std::array<float, kBlockSize> output {};
    std::array<float, kBlockSize> sourceCopy {};
    std::array<float, kBlockSize> fineTuneScratch {};
    std::array<float, kBlockSize> increments {};
    std::array<float, kBlockSize> pitchFactors {};
    std::array<float, kBlockSize> masterIncrements {};
    float volume = 1.0f;
    bool rendered = false;

    MinBlep minBlep;
    ClassicOscillator classic { minBlep };
    WaveTableOscillator waveTable;
    const WaveTableSlot* waveTableSource = nullptr;
    const WaveTableSlot* splineSource = nullptr;

    // The slot's own sync master, run by the osc_sync control.
    SyncData selfSync;
    float selfSyncPhase = 0.0f;

    const SyncData* syncInput = nullptr;
    SyncData* syncOutput = nullptr;

    const ParameterHandler& parameters;
    modulation::ModulationList& modulationList;
    const int oscillatorIndex;
    const int syncTarget, tuneTarget, fineTuneTarget, volumeTarget, pulseWidthTarget;
    const int sourceId;
};
