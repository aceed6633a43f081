#pragma once

#include "parameters/AuxModulationTable.h"
#include "parameters/ChangeFlags.h"
#include "parameters/EventAggregator.h"
#include "parameters/ParameterSmoother.h"
#include "parameters/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <map>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace modulation
{
class ModulationList;

// One source of one matrix slot, the key of the slot aux modulations.
struct ModulationSlotTarget
{
    int target = 0;
    int source = 0;
    bool operator<(const ModulationSlotTarget& other) const
    {
        return target != other.target ? target < other.target : source < other.source;
    }
    bool operator==(const ModulationSlotTarget& other) const { return target == other.target && source == other.source; }
};
} // namespace modulation

// The parameter store: values, aux assignments, change callbacks and block-rate smoothing.
//
// Hosts set parameters from any thread, the render thread included (VST3 and LV2 apply
// automation just before each block), so a set never waits: the value is stored atomically
// and the index is marked changed twice, once for the render side and once for the message
// side. The render takes its marks at the start of each block (applyPendingChanges: change
// callbacks, aux controllers pushed into the matrix); the processor's message pump takes the
// others and tells the editor. Everything the render touches is sized at construction or in
// prepareSmoothing, so the render never allocates and never waits for a lock.
class ParameterHandler : public EventListener
{
public:
    using Callback = std::function<void()>;

    // Aux controllers driving the amount of one matrix source: a flag and an amount per aux.
    struct ModulationSlotAuxModulation
    {
        std::array<bool, params::numAuxControllers> isModulating {};
        std::array<float, params::numAuxControllers> modulation {};
    };

    explicit ParameterHandler(std::shared_ptr<EventAggregator> aggregator);
    ~ParameterHandler() override;

    // Any thread, wait-free. Values are clamped to 0..1; out-of-range indices and non-finite
    // values are ignored.
    void setParam(int index, double value);
    void setAux(int aux, double value);
    // Every value back to 0, as at construction; marks every index changed.
    void clearValues();

    // Render thread, at the start of a block (and after MIDI moved an aux controller): runs
    // the change callbacks of every index set since the last call and pushes changed aux
    // controllers into the matrix amounts; each parameter an aux controller drives counts as
    // changed too. When an installer holds the callbacks, the marks wait for the next call.
    void applyPendingChanges();
    // Message thread: calls visit(index) for every index set since the last call.
    template <typename Visit>
    void takeMessageThreadChanges(Visit&& visit) { messageThreadChanges.drain(std::forward<Visit>(visit)); }

    double getValue(int index) const;
    // Stored value plus its aux modulations, clamped to 0..1 when it has any.
    double getEffectiveValue(int index) const;
    // What the host sees: the pending target of a smoothed change, else the stored value.
    float getHostValue(int index) const;
    // The value last set, in full precision unless a smoothed change waits for its ramp (then
    // its target): what a patch saves.
    double getLatestValue(int index) const;
    int getOscillatorType(int slot) const;

    // --- change callbacks, run by applyPendingChanges on the render thread
    void setSetParamCallback(Callback callback, int index);
    void clearAllSetParamCallbacks();
    // Held while callbacks are installed or cleared; the render only tries it.
    juce::CriticalSection& getCallbackLock() { return callbackLock; }
    // Held by the editor's edits of aux controllers on matrix amounts; the render only tries it.
    juce::CriticalSection& getSlotAuxLock() { return slotAuxLock; }

    // --- smoothing
    void enableSmoothing() { smoothingEnabled = true; }
    void disableSmoothing() { smoothingEnabled = false; }
    // While the render is held off (state save and load hold the processing lock): every
    // change that waits to be ramped takes its target value at once.
    void commitPendingChanges();
    bool isSmoothingEnabled() const { return smoothingEnabled; }
    bool isSmoothingActive() const { return smoothingActive; }
    // Message thread: room for ramps of up to maxSamples (the oversampled block length).
    void prepareSmoothing(int maxSamples) { smoother.prepare(maxSamples); }
    void smoothParameters(int numSamples);
    void commitSmoothedParameters();
    bool hasPendingChange(int index) const;
    // The ramp of a pending change, or null; read from getSmoothingPosition().
    const float* getPendingRamp(int index) const;
    int getRampCapacity(int index) const;
    int getSmoothingLength() const { return smoothingLength; }
    int getSmoothingPosition() const { return smoothingPosition; }
    void setSmoothingPosition(int position) { smoothingPosition = position; }

    // --- aux modulations: any thread but the render's changes them; readers take
    // getAuxModulations().read() (see AuxModulationTable)
    const AuxModulationTable& getAuxModulations() const { return auxModulations; }
    std::vector<AuxModulation> getAuxModulationForModdedParam(int param) const;
    std::vector<int> getModdedParams() const;
    // Appends {aux, param, 1.0} unless the pair exists. Refuses what the store cannot hold.
    bool addAuxModulation(int aux, int param);
    // The amount of an existing pair; false when there is none.
    bool setAuxModulationAmount(int aux, int param, float amount);
    void removeModAuxMod(int aux, int param);
    void clearAuxModulations();

    // --- aux controllers on the amounts of matrix sources
    // Every voice's and slave's list; the first is the reference the editor shows.
    void setModulationLists(std::vector<modulation::ModulationList*> lists);
    void addAuxModToModulationList(int target, int source, int aux);
    void removeAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux);
    void setAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux, float amount);
    float getAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux) const;
    std::vector<modulation::ModulationSlotTarget> getModulationSlotAuxModulations() const;
    ModulationSlotAuxModulation getAuxModulationsForModulationSlotTarget(const modulation::ModulationSlotTarget& key) const;
    void clearModulationSlotAuxModulations();
    // Pushes each entry's summed aux contribution into every list.
    void updateModulationSlotAuxModulations();
    // Drops entries whose matrix source no longer exists in the reference list.
    void removeModListAuxModulationsIfNeeded();

    std::unique_ptr<juce::XmlElement> saveToXml(const juce::String& tagName) const;
    void loadFromXml(const juce::XmlElement& element);

    void receiveEvent(EventType type, int value) override;

    // Enough for every (aux, parameter) pair the bit set can hold.
    static constexpr int maxAuxModulations = AuxModulationTable::capacity;

private:
    bool isModulatedByAux(int index) const;
    float slotAuxContribution(const ModulationSlotAuxModulation& entry) const;
    void pushSlotAuxAmount(const modulation::ModulationSlotTarget& key, float value);
    void markChanged(int index);
    void auxControllerChanged(int aux);

    std::shared_ptr<EventAggregator> eventAggregator;
    std::array<std::atomic<double>, kNumParameters> values {};
    ChangeFlags<kNumParameters> renderThreadChanges;
    ChangeFlags<kNumParameters> messageThreadChanges;

    std::atomic<bool> smoothingActive { false };
    std::atomic<bool> smoothingEnabled { false };

    AuxModulationTable auxModulations;

    juce::CriticalSection slotAuxLock;
    std::map<modulation::ModulationSlotTarget, ModulationSlotAuxModulation> slotAuxModulations;
    std::vector<modulation::ModulationList*> modulationLists;
    std::atomic<bool> slotAuxUpdatePending { false };

    juce::CriticalSection callbackLock;
    std::array<Callback, kNumParameters> callbacks;

    std::array<std::atomic<float>, kNumParameters> pendingTargets {};
    std::array<std::atomic<uint32_t>, 13> pendingBits {};
    // The pending changes the current block ramps: taken when the block starts, so a change
    // that lands while the ramps are being built waits for the next block instead of
    // reading a ramp that was never built for it.
    std::array<uint32_t, 13> rampedBits {};
    // The target each of those ramps ends on, which the block commits.
    std::array<float, kNumParameters> rampTargets {};
    int smoothingLength = 0;
    int smoothingPosition = 0;
    ParameterSmoother smoother;
};
