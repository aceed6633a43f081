#pragma once

#include <array>
#include <cstddef>

// The five spline LFO signals of one voice. Each LFO reads its rendered table at the voice's
// own phase (looping or once per note, optionally placed by the host's song position) or at
// the phase every voice shares (free running), and writes one block of values that the
// modulation matrix uses as that LFO's source. Everything it needs arrives per block, so it
// never reads engine state of its own.
class SplineEnvelopeWrapper
{
public:
    static constexpr int numLfos = 5;
    static constexpr int maxBlockSize = 256;

    enum CycleMode : int
    {
        hostSynced = 0,
        noteTriggeredLoop = 1,
        noteTriggeredOneShot = 2,
        freeRunning = 3,
    };

    // The host's transport at the first sample of the piece being rendered.
    struct Transport
    {
        double ppqPosition = 0.0;
        bool playing = false;
    };

    // What LFO k needs for one piece.
    struct Block
    {
        // One cycle of values and a guard value repeating the first; null or length < 1: not
        // rendered yet, the signal is 0.
        const float* table = nullptr;
        int tableLength = 0;
        const float* increments = nullptr; // per-sample phase increments (rate moved by the matrix)
        const float* freeRunningPhases = nullptr; // this piece's shared phases (free running)
        double beatsPerCycle = 1.0; // the period a host-synced LFO is placed by
    };

    // Cycle modes are copied at note start and on patch or matrix changes; out-of-range values
    // read as host synced.
    void setMode(int k, int mode);
    int getMode(int k) const { return mode[static_cast<std::size_t>(k)]; }

    // Note start for active LFO k: restarts at phase 0, or is placed by the host position at
    // its first block when host synced and the host plays.
    void startNote(int k, const Transport& transport, double beatsPerCycle);
    // The host position jumped backwards: host-synced LFOs are placed again at their next block.
    void resyncToHost();
    // Places a host-synced LFO by the song position when asked to; false when LFO k is not host
    // synced or the host is not playing.
    bool syncToHostIfNeeded(int k, const Transport& transport, double beatsPerCycle);

    // Writes n (at most 256) values of LFO k.
    void fill(int k, int n, const Block& block, const Transport& transport);

    const float* getOutput(int k) const { return output[static_cast<std::size_t>(k)].data(); }
    double getPhase(int k) const { return phase[static_cast<std::size_t>(k)]; }
    bool isFinished(int k) const { return finished[static_cast<std::size_t>(k)]; }

private:
    std::array<std::array<float, maxBlockSize>, numLfos> output {};
    // Double precision: at the slowest rates a float phase would drift by whole percent.
    std::array<double, numLfos> phase {};
    std::array<double, numLfos> period {};
    std::array<int, numLfos> mode {};
    std::array<float, numLfos> heldValue {};
    std::array<bool, numLfos> needSync {};
    std::array<bool, numLfos> finished {};
};
