#pragma once

#include "parameters/ModulationTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EventAggregator;
class ParameterHandler;

namespace modulation
{
// Where a list finds the signals of its sources: the owning voice.
class ModulationSourceProvider
{
public:
    virtual ~ModulationSourceProvider() = default;
    // The block buffer of an LFO, envelope, oscillator or per-note source, or null.
    virtual const float* getModulationSourceBuffer(int source) = 0;
};

// One target's sum of sources. Lives inside a ModulationList.
class ModulationSlot
{
public:
    static constexpr int maxBlockSize = 256;

    struct Entry
    {
        int source = NoSource;
        float amount = 0.0f;
        const float* buffer = nullptr;
        std::string sourceName;
        bool auxActive = false;
        float auxAmount = 0.0f;
    };

    ModulationSlot(int target, const ParameterHandler* parameters);

    void setModulation(int source, float amount, const float* sourceBuffer);
    bool removeSource(int source);
    bool hasSource(int source) const;
    bool isEmpty() const { return entries.empty(); }
    void setAuxAmount(int source, float value);

    // Sums the sources into the output buffer, adds the pending ramp of the parameter, and
    // clips when asked. Null when the slot has no sources.
    const float* render(int n, bool clip, int parameterIndex);

    int getTarget() const { return target; }
    const std::string& getName() const { return name; }
    const std::vector<Entry>& getEntries() const { return entries; }
    float getLastValue() const { return lastValue; }

private:
    int target;
    std::string name = "noname";
    const ParameterHandler* parameters;
    std::vector<Entry> entries;
    std::array<float, maxBlockSize> output {};
    float lastValue = 0.0f;
};

// A voice's modulation matrix: per target, the sum of its sources' signals with signed amounts.
//
// The editor and the patch loader change it under its lock; the render reads it under the
// same lock but only ever tries it. When the lock is busy a render gets each target's last
// value held over the block, so an edit costs at most one block of stepped modulation.
class ModulationList
{
public:
    static constexpr int maxBlockSize = ModulationSlot::maxBlockSize;

    ModulationList() = default;
    void setOwner(ModulationSourceProvider* provider, const ParameterHandler* parameters, std::shared_ptr<EventAggregator> aggregator);

    // Adds a source to a target, or changes its amount. Aux controllers and the mod wheel are
    // refused as sources; so are unknown sources and targets.
    void setModulation(int target, int source, float amount);
    // Tells listeners on the message thread unless the caller will announce a batch itself.
    void removeModulation(int target, int source, bool announce = true);
    void removeAll();

    // n samples of modulation for the target (clamped to -1..1 when clip is set), or null
    // when neither a source nor a pending parameter ramp modulates it.
    const float* getModulationFor(int target, int n, bool clip);
    bool isTargetModulated(int target) const;
    // What a target's modulation is made of: its sources with their buffers, amounts and aux
    // amounts, folded into one number (0 when no slot modulates the target). Two lists with
    // the same key for a target compute the same buffer for it in a block, so a voice's unison
    // copies, whose lists mirror the master's and share its envelopes, may take the master's.
    uint64_t getSourceKey(int target) const;
    bool isSourceUsed(int source) const;
    bool hasModulation(int target, int source) const;

    // The aux contribution to one source's amount; ignored when the slot or source is absent.
    // On the render thread it only tries the lock and returns false when the list was busy.
    bool setAuxModulation(int target, int source, float value);

    // Writes the entries as the last change left them, from a copy that the list's writers
    // keep: a save never takes the lock the render tries, so it never holds a render's
    // modulation.
    void saveToXML(juce::XmlElement& parent) const;
    // Replaces every slot. Tells listeners unless the caller loads many lists and announces
    // once for all of them.
    void loadFromXML(const juce::XmlElement& element, bool announce = true);

    // A saved list's entries, in document order.
    struct SavedEntry
    {
        int target = 0;
        int source = 0;
        float amount = 0.0f;
    };
    static std::vector<SavedEntry> readXML(const juce::XmlElement& element);
    // A patch load builds each list's new slots first, without the lock, and then installs
    // them all in a moment; the replaced slots come back in the replacement, to be freed
    // after the render may run again.
    class Replacement
    {
        friend class ModulationList;
        std::map<int, std::unique_ptr<ModulationSlot>> slots;
    };
    Replacement prepare(const std::vector<SavedEntry>& entries) const;
    void install(Replacement& replacement);

    // Snapshot of the slots for the editor: target, then (source, amount) pairs.
    struct SlotView
    {
        int target;
        std::string name;
        std::vector<std::pair<int, float>> sources;
    };
    std::vector<SlotView> getSlots() const;

    // Held by a slot render for its whole block and by every change to the list.
    juce::CriticalSection& getLock() const { return listLock; }

private:
    const float* heldLastValue(int target, int n);
    using SlotMap = std::map<int, std::unique_ptr<ModulationSlot>>;
    // Under the lock: adds the source or changes its amount; the slot when one was created
    // or extended, null otherwise.
    ModulationSlot* insert(int target, int source, float amount);
    ModulationSlot* addToSlots(SlotMap& map, int target, int source, float amount) const;
    void announceChange();
    // Under the lock, after every change: the lookups the render makes each block.
    void rebuildIndex();
    // Under the lock, after every change of an entry or an amount (never on the render).
    void keepSavedEntries();

    mutable juce::CriticalSection listLock;
    SlotMap slots;
    mutable std::mutex savedLock;
    std::vector<SavedEntry> savedEntries; // what saveToXML writes, guarded by savedLock
    std::array<ModulationSlot*, 160> slotByTarget {};
    std::array<std::atomic<bool>, numSources> sourceUsed {};
    std::array<std::atomic<uint64_t>, 160> sourceKeys {};
    ModulationSourceProvider* owner = nullptr;
    const ParameterHandler* parameters = nullptr;
    std::shared_ptr<EventAggregator> eventAggregator;

    // Last output value per target, for blocks that find the lock busy.
    std::array<std::atomic<float>, 160> lastValues {};
    std::array<std::atomic<bool>, 160> wasModulated {};
    static constexpr int numHeldBuffers = 8;
    std::array<std::array<float, maxBlockSize>, numHeldBuffers> heldBuffers {};
    int nextHeldBuffer = 0;
};
} // namespace modulation
