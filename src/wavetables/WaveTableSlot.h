#pragma once

#include "wavetables/WaveTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// What one oscillator slot plays: the table (null: nothing yet, the slot is silent) and whether
// its neighbouring frames are blended. version changes with every installation, so a reader can
// tell cheaply whether its copy is still current.
struct SlotTable
{
    std::shared_ptr<const WaveTable> table;
    bool interpolateFrames = false;
    uint64_t version = 0;
};

// The hand-over of tables between the threads that choose them and the audio thread that plays
// them. One per oscillator slot of a plug-in instance; every voice's oscillator of that slot
// reads it.
//
// Audio side, once per block, per oscillator:
//
//     SlotTable held;                          // kept by the oscillator across blocks
//     if (slot.acquire(held)) { ...new table: reset the position smoother... }
//     if (held.table != nullptr) { ...read held.table->level(frame, level)... }
//
// acquire never waits: when nothing changed it is one atomic load; after an installation it
// try-locks a spin lock that installers hold only for a pointer swap, and if that fails the
// oscillator keeps its table for one more block. The audio thread never releases the last
// reference to a table: a table a slot replaces is kept until no reader holds it, and freed
// later on an installer's thread (install or releaseRetired). The kept tables of every slot of
// the process are one list, so a table that several slots (of one instance or several, which
// share tables through the cache) replaced is listed once and goes when nothing else holds it.
//
// Installer side (message thread, loader or render threads; never the audio thread): install.
class WaveTableSlot
{
public:
    WaveTableSlot() = default;
    WaveTableSlot(const WaveTableSlot&) = delete;
    WaveTableSlot& operator=(const WaveTableSlot&) = delete;

    // Publishes table (null for silence) for the next blocks.
    void install(std::shared_ptr<const WaveTable> table, bool interpolateFrames);

    // Audio thread. Brings held up to the slot's current table when it can do so without
    // waiting; true when held changed.
    bool acquire(SlotTable& held) const noexcept;

    // The current table, for installers and tests.
    SlotTable current() const;

    // Frees tables that were replaced and that nothing but the list of replaced tables holds
    // any more, whichever slot replaced them.
    void releaseRetired();

    // Tables kept for readers that may still hold them, in the whole process (tests).
    static size_t numRetired();

private:
    bool tryLock() const noexcept { return ! spin.test_and_set(std::memory_order_acquire); }
    void lockSpin() const noexcept;
    void unlockSpin() const noexcept { spin.clear(std::memory_order_release); }
    mutable std::mutex installLock;   // serialises installers
    mutable std::atomic_flag spin = ATOMIC_FLAG_INIT;
    std::atomic<uint64_t> version { 0 };
    SlotTable published;              // guarded by spin
};
