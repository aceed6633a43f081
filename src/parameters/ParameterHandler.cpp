/*
 * Holds every parameter as an atomic value in 0..1 that any thread may set, and marks each set
 * twice so the render and the message thread each take their own changes. At each block start
 * applyPendingChanges drains the render marks and runs the installed callbacks. Smoothed
 * parameters wait as pending targets until smoothParameters builds their ramps and
 * commitSmoothedParameters stores the targets, so these two calls bracket a block. Aux controllers
 * reach parameters through the aux modulation table, read by getEffectiveValue. They reach matrix
 * source amounts through a locked map whose sums are pushed into every modulation list.
 */
#include "parameters/ParameterHandler.h"

#include "parameters/AudioThread.h"
#include "parameters/ModulationList.h"
#include "parameters/XmlNumbers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Thirteen 32-bit words hold one bit per index: index 70 is word 2, bit 6. Indices outside the
// aux-modulatable range read as clear.
bool bitIsSet(const std::array<std::atomic<uint32_t>, 13>& words, int index)
{
    if (index < 0 || index >= kNumAuxModulatableParameters)
        return false;
    return (words[static_cast<size_t>(index / 32)].load(std::memory_order_acquire) >> (index % 32)) & 1u;
}

// fetch_or sets this one bit without disturbing other indices in the same word that other threads
// may be setting at the same time.
void setBit(std::array<std::atomic<uint32_t>, 13>& words, int index)
{
    if (index >= 0 && index < kNumAuxModulatableParameters)
        words[static_cast<size_t>(index / 32)].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
}

bool isValidAuxIndex(int aux) { return aux >= 0 && aux < params::numAuxControllers; }

// setAux re-sends every parameter its controller drives; a controller driving a controller
// would re-send itself without end, so the controllers themselves take no aux modulation.
bool isAuxModulatable(int param)
{
    const bool isController = param >= params::auxBlockStart && param < params::auxBlockStart + params::numAuxControllers;
    return param >= 0 && param < kNumAuxModulatableParameters && !isController;
}
} // namespace

// Listens for ModulationChanged so that slot aux entries whose matrix source was removed get
// dropped.
ParameterHandler::ParameterHandler(std::shared_ptr<EventAggregator> aggregator) : EventListener(EventThread::message), eventAggregator(std::move(aggregator))
{
    setDebugName("ParameterHandler");
    listenTo(eventAggregator, ModulationChanged);
}

ParameterHandler::~ParameterHandler()
{
    // Clearing takes the callback lock, so a render that is already running callbacks finishes
    // before they go.
    clearAllSetParamCallbacks();
}

void ParameterHandler::markChanged(int index)
{
    // The two mark sets are kept apart, so draining one side's changes never consumes the other
    // side's.
    renderThreadChanges.mark(index);
    messageThreadChanges.mark(index);
}

void ParameterHandler::setParam(int index, double value)
{
    if (!isValidParameterIndex(index) || !std::isfinite(value))
        return;
    // Every consumer maps 0..1 to its own range and none is built for more: a host may send
    // anything (LV2 hosts pass values outside the range on).
    value = std::clamp(value, 0.0, 1.0);

    // The aux controllers sit inside the parameter block. They are stored without smoothing, and
    // their mark later reaches auxControllerChanged in applyPendingChanges.
    if (index >= params::auxBlockStart && index < params::auxBlockStart + params::numAuxControllers)
    {
        setAux(index - params::auxBlockStart, value);
        return;
    }

    if (smoothingEnabled && isSmoothedParameter(index))
    {
        // Ramped over the next block that starts, even when it arrives during a render: the
        // block being rendered keeps the ramp it started with, and its commit leaves this
        // newer target pending. The target is written before the bit so that whoever takes the
        // bit sees the target.
        pendingTargets[static_cast<size_t>(index)].store(static_cast<float>(value), std::memory_order_relaxed);
        setBit(pendingBits, index);
    }
    else
    {
        // An unsmoothed parameter takes its value at once; its callback runs at the next
        // applyPendingChanges.
        values[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    }
    markChanged(index);
}

void ParameterHandler::setAux(int aux, double value)
{
    if (!isValidAuxIndex(aux) || !std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    values[static_cast<size_t>(params::aux(aux))].store(value, std::memory_order_relaxed);
    markChanged(params::aux(aux));
}

void ParameterHandler::clearValues()
{
    for (int index = 0; index < kNumParameters; ++index)
    {
        values[static_cast<size_t>(index)].store(0.0, std::memory_order_relaxed);
        markChanged(index);
    }
}

void ParameterHandler::applyPendingChanges()
{
    // A push that an earlier call could not finish, because the slot aux lock or a list was busy,
    // is retried first.
    if (slotAuxUpdatePending)
        updateModulationSlotAuxModulations();

    // An aux controller marks the parameters it drives, which are handled in a second pass;
    // controllers never drive controllers, so two passes take everything.
    for (int pass = 0; pass < 2 && renderThreadChanges.any(); ++pass)
    {
        const juce::ScopedTryLock lock(callbackLock);
        // The callback lock is only tried. If an installer holds it, the marks stay set and are
        // taken at the next block.
        if (!lock.isLocked())
            return;
        renderThreadChanges.drain([this](int index) {
            if (index >= params::auxBlockStart && index < params::auxBlockStart + params::numAuxControllers)
                auxControllerChanged(index - params::auxBlockStart);
            if (const auto& callback = callbacks[static_cast<size_t>(index)])
                callback();
        });
    }
}

void ParameterHandler::auxControllerChanged(int aux)
{
    // Matrix amounts sum the values of all controllers, so every slot entry is recomputed, not
    // only this controller's.
    updateModulationSlotAuxModulations();

    // Every parameter this controller drives has a new effective value: its callback runs
    // and the editor hears of it.
    for (const AuxModulation& modulation : auxModulations.read())
        if (modulation.auxIndex == aux)
            markChanged(modulation.moddedParam);
}

double ParameterHandler::getValue(int index) const
{
    return isValidParameterIndex(index) ? values[static_cast<size_t>(index)].load(std::memory_order_relaxed) : 0.0;
}

bool ParameterHandler::isModulatedByAux(int index) const
{
    return auxModulations.modulates(index);
}

double ParameterHandler::getEffectiveValue(int index) const
{
    if (!isValidParameterIndex(index))
        return 0.0;

    double value = getValue(index);
    // An unmodulated value is returned as stored; setParam has already kept it inside 0..1.
    if (!isModulatedByAux(index))
        return value;

    // Each assignment adds its amount times the controller's value. Stored 0.4 with amount 0.5 and
    // controller 0.6 gives 0.7; amount 1 with controller 1 gives 1.4, clamped to 1.
    for (const AuxModulation& modulation : auxModulations.read())
        if (modulation.moddedParam == index)
            value += modulation.amount * getValue(params::aux(modulation.auxIndex));
    return std::clamp(value, 0.0, 1.0);
}

float ParameterHandler::getHostValue(int index) const
{
    if (!isValidParameterIndex(index))
        return 0.0f;
    // A smoothed set that is not yet committed reports its target, so the host reads back what it
    // sent rather than the value the ramp starts from.
    if (hasPendingChange(index))
        return pendingTargets[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    return static_cast<float>(getValue(index));
}

double ParameterHandler::getLatestValue(int index) const
{
    if (!isValidParameterIndex(index))
        return 0.0;
    if (hasPendingChange(index))
        return pendingTargets[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    return getValue(index);
}

int ParameterHandler::getOscillatorType(int slot) const
{
    // Uses the effective value, so an aux controller on the type parameter can change the
    // oscillator type.
    return choiceIndex(getEffectiveValue(params::osc_type(slot)));
}

void ParameterHandler::setSetParamCallback(Callback callback, int index)
{
    if (!isValidParameterIndex(index))
        return;
    const juce::ScopedLock lock(callbackLock);
    callbacks[static_cast<size_t>(index)] = std::move(callback);
}

void ParameterHandler::clearAllSetParamCallbacks()
{
    const juce::ScopedLock lock(callbackLock);
    for (auto& callback : callbacks)
        callback = nullptr;
}

bool ParameterHandler::hasPendingChange(int index) const
{
    return bitIsSet(pendingBits, index);
}

void ParameterHandler::smoothParameters(int numSamples)
{
    if (!smoothingEnabled)
        return;

    smoothingActive = true;
    smoothingLength = numSamples;
    // Opens the block's smoothing: every ramp must cover numSamples, and the render advances the
    // read position with setSmoothingPosition.
    smoothingPosition = 0;

    // The pending bits are copied once here, so a set that lands while ramps are being built is
    // left for the next block.
    for (size_t word = 0; word < rampedBits.size(); ++word)
        rampedBits[word] = pendingBits[word].load(std::memory_order_acquire);

    for (int index : kSmoothedParameters)
        if (rampedBits[static_cast<size_t>(index / 32)] >> (index % 32) & 1u)
        {
            const float target = pendingTargets[static_cast<size_t>(index)].load(std::memory_order_relaxed);
            rampTargets[static_cast<size_t>(index)] = target;
            // Each ramp runs from the stored value to the target over numSamples. The target is
            // kept so the commit stores exactly what the ramp ended on.
            smoother.smoothParam(index, numSamples, static_cast<float>(getValue(index)), target);
        }
}

const float* ParameterHandler::getPendingRamp(int index) const
{
    // A ramp is handed out only while a block is smoothing, only for an index in this block's
    // snapshot, and only when the smoother's buffer holds the whole block; otherwise the result is
    // null.
    if (!smoothingActive || index < 0 || index >= kNumAuxModulatableParameters
        || (rampedBits[static_cast<size_t>(index / 32)] >> (index % 32) & 1u) == 0 || smoother.getCapacity(index) < smoothingLength)
        return nullptr;
    return smoother.getRamp(index);
}

int ParameterHandler::getRampCapacity(int index) const
{
    return smoother.getCapacity(index);
}

void ParameterHandler::commitSmoothedParameters()
{
    if (!smoothingEnabled)
        return;

    for (size_t word = 0; word < rampedBits.size(); ++word)
    {
        const uint32_t ramped = rampedBits[word];
        // The snapshot is cleared as it is read, so the next block starts empty.
        rampedBits[word] = 0;
        // bits &= bits - 1 drops the lowest set bit on each turn, and __builtin_ctz gives its
        // position: bit 3 of word 1 is index 35.
        for (uint32_t bits = ramped; bits != 0; bits &= bits - 1)
        {
            const int index = static_cast<int>(word) * 32 + __builtin_ctz(bits);
            values[static_cast<size_t>(index)].store(rampTargets[static_cast<size_t>(index)], std::memory_order_relaxed);
        }
        // Then the marks go, and each target is compared with the ramp's: a set that landed
        // before its mark was cleared shows in its target, one after it marked itself again.
        pendingBits[word].fetch_and(~ramped, std::memory_order_acq_rel);
        for (uint32_t bits = ramped; bits != 0; bits &= bits - 1)
        {
            const int index = static_cast<int>(word) * 32 + __builtin_ctz(bits);
            if (pendingTargets[static_cast<size_t>(index)].load(std::memory_order_acquire) != rampTargets[static_cast<size_t>(index)])
                setBit(pendingBits, index);
        }
    }
    smoothingLength = 0;
    smoothingPosition = 0;
    // From here getPendingRamp returns null until the next smoothParameters.
    smoothingActive = false;
}

void ParameterHandler::commitPendingChanges()
{
    for (size_t word = 0; word < pendingBits.size(); ++word)
    {
        // exchange(0) takes and clears each word in one step, so a bit set meanwhile is either
        // taken here or stays set for later.
        for (uint32_t bits = pendingBits[word].exchange(0, std::memory_order_acq_rel); bits != 0; bits &= bits - 1)
        {
            const int index = static_cast<int>(word) * 32 + __builtin_ctz(bits);
            values[static_cast<size_t>(index)].store(pendingTargets[static_cast<size_t>(index)].load(std::memory_order_relaxed),
                                                     std::memory_order_relaxed);
        }
    }
}

std::vector<AuxModulation> ParameterHandler::getAuxModulationForModdedParam(int param) const
{
    std::vector<AuxModulation> result;
    for (const AuxModulation& modulation : auxModulations.read())
        if (modulation.moddedParam == param)
            result.push_back(modulation);
    return result;
}

std::vector<int> ParameterHandler::getModdedParams() const
{
    std::vector<int> result;
    for (int index = 0; index < kNumAuxModulatableParameters; ++index)
        if (isModulatedByAux(index))
            result.push_back(index);
    return result;
}

bool ParameterHandler::addAuxModulation(int aux, int param)
{
    if (!isValidAuxIndex(aux) || !isAuxModulatable(param))
        return false;
    // When the table refuses the pair, true still comes back if this exact pair is already
    // assigned, so a repeated add reads as success; any other refusal gives false.
    if (!auxModulations.add(aux, param, 1.0f))
    {
        const auto existing = getAuxModulationForModdedParam(param);
        return std::any_of(existing.begin(), existing.end(), [aux](const AuxModulation& m) { return m.auxIndex == aux; });
    }
    // The effective value now includes the controller: whoever follows the parameter rereads it.
    markChanged(param);
    return true;
}

bool ParameterHandler::setAuxModulationAmount(int aux, int param, float amount)
{
    // Non-finite amounts are refused before the table is touched; the parameter is marked only
    // when an existing pair changed.
    if (!std::isfinite(amount) || !auxModulations.setAmount(aux, param, amount))
        return false;
    markChanged(param);
    return true;
}

void ParameterHandler::removeModAuxMod(int aux, int param)
{
    // Only a removal that found the pair marks the parameter changed.
    if (auxModulations.remove(aux, param))
        markChanged(param);
}

void ParameterHandler::clearAuxModulations()
{
    std::vector<int> cleared;
    // The driven parameters are gathered before the clear, because afterwards the table no longer
    // names them.
    for (const AuxModulation& modulation : auxModulations.read())
        cleared.push_back(modulation.moddedParam);
    auxModulations.clear();
    for (int param : cleared)
        markChanged(param);
}


std::unique_ptr<juce::XmlElement> ParameterHandler::saveToXml(const juce::String& tagName) const
{
    auto element = std::make_unique<juce::XmlElement>(tagName);
    for (const AuxModulation& modulation : auxModulations.read())
    {
        auto* child = element->createNewChildElement("auxMod");
        child->setAttribute("auxSource", modulation.auxIndex);
        child->setAttribute("moddedParam", modulation.moddedParam);
        child->setAttribute("amount", formatDecimal20(modulation.amount));
    }

    // The slot map is read under its lock, because the editor's edits take the same lock.
    const juce::ScopedLock lock(slotAuxLock);
    for (const auto& [key, entry] : slotAuxModulations)
    {
        auto* child = element->createNewChildElement("modulationSlotAuxModulation");
        child->setAttribute("targetTarget", key.target);
        child->setAttribute("targetSource", key.source);
        for (int i = 0; i < params::numAuxControllers; ++i)
        {
            // Every controller gets a flag and an amount attribute, assigned or not, so each saved
            // entry carries all numAuxControllers slots.
            child->setAttribute("isModulating_" + juce::String(i), entry.isModulating[static_cast<size_t>(i)] ? 1 : 0);
            child->setAttribute("modulation_" + juce::String(i), formatDecimal20(entry.modulation[static_cast<size_t>(i)]));
        }
    }
    return element;
}

void ParameterHandler::loadFromXml(const juce::XmlElement& element)
{
    {
        // Slot entries absent from this element must go, so the map is emptied first; the
        // parameter assignments are replaced in a single assign at the end.
        const juce::ScopedLock lock(slotAuxLock);
        slotAuxModulations.clear();
    }
    std::vector<AuxModulation> loaded;
    for (const auto* child : element.getChildIterator())
    {
        if (child->hasTagName("modulationSlotAuxModulation"))
        {
            const modulation::ModulationSlotTarget key { readIntAttribute(*child, "targetTarget"), readIntAttribute(*child, "targetSource") };
            ModulationSlotAuxModulation entry;
            for (int i = 0; i < params::numAuxControllers; ++i)
            {
                entry.isModulating[static_cast<size_t>(i)] = readIntAttribute(*child, ("isModulating_" + juce::String(i)).toRawUTF8()) != 0;
                entry.modulation[static_cast<size_t>(i)] = static_cast<float>(readDoubleAttribute(*child, ("modulation_" + juce::String(i)).toRawUTF8()));
            }
            // Each entry is inserted under the lock; a later child with the same target and source
            // replaces an earlier one.
            const juce::ScopedLock lock(slotAuxLock);
            slotAuxModulations[key] = entry;
            continue;
        }
        if (!child->hasTagName("auxMod"))
            continue;
        const int aux = readIntAttribute(*child, "auxSource");
        const int param = readIntAttribute(*child, "moddedParam");
        // An entry naming a controller or parameter the store cannot hold would read or
        // write outside the table; such entries are dropped.
        if (!isValidAuxIndex(aux) || !isAuxModulatable(param) || static_cast<int>(loaded.size()) >= maxAuxModulations)
            continue;
        loaded.push_back({ aux, param, static_cast<float>(readDoubleAttribute(*child, "amount")) });
    }
    // The table takes the whole list in one call, rather than one add per entry.
    auxModulations.assign(loaded);
}

void ParameterHandler::receiveEvent(EventType type, int)
{
    if (type == ModulationChanged)
        removeModListAuxModulationsIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Aux controllers on matrix amounts

void ParameterHandler::setModulationLists(std::vector<modulation::ModulationList*> lists)
{
    const juce::ScopedLock lock(slotAuxLock);
    // The first list is the reference that removeModListAuxModulationsIfNeeded checks entries
    // against.
    modulationLists = std::move(lists);
}

void ParameterHandler::addAuxModToModulationList(int target, int source, int aux)
{
    if (!isValidAuxIndex(aux))
        return;
    {
        const juce::ScopedLock lock(slotAuxLock);
        // operator[] creates the entry on first use. A controller that is already assigned keeps
        // its amount; a newly assigned one starts at 0.5.
        auto& entry = slotAuxModulations[{ target, source }];
        if (!entry.isModulating[static_cast<size_t>(aux)])
        {
            entry.isModulating[static_cast<size_t>(aux)] = true;
            entry.modulation[static_cast<size_t>(aux)] = 0.5f;
        }
    }
    updateModulationSlotAuxModulations();
}

void ParameterHandler::removeAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux)
{
    if (!isValidAuxIndex(aux))
        return;
    float remaining = 0.0f;
    {
        const juce::ScopedLock lock(slotAuxLock);
        auto entry = slotAuxModulations.find(key);
        if (entry == slotAuxModulations.end())
            return;
        entry->second.isModulating[static_cast<size_t>(aux)] = false;
        // The sum is taken after this controller's flag is cleared, so it leaves out its share;
        // with no flag left the sum is 0.
        remaining = slotAuxContribution(entry->second);
        const auto& flags = entry->second.isModulating;
        if (std::none_of(flags.begin(), flags.end(), [](bool f) { return f; }))
            slotAuxModulations.erase(entry);
    }
    // Without this the removed controller's last contribution would stay on the source with
    // nothing left that could ever reset it.
    pushSlotAuxAmount(key, remaining);
}

void ParameterHandler::setAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux, float amount)
{
    if (!isValidAuxIndex(aux))
        return;
    {
        const juce::ScopedLock lock(slotAuxLock);
        auto entry = slotAuxModulations.find(key);
        // Only an assigned controller's amount changes. An unknown key or an unassigned controller
        // leaves the map as it is, though the push below still runs.
        if (entry != slotAuxModulations.end() && entry->second.isModulating[static_cast<size_t>(aux)])
            entry->second.modulation[static_cast<size_t>(aux)] = amount;
    }
    updateModulationSlotAuxModulations();
}

float ParameterHandler::getAuxModToModulationList(const modulation::ModulationSlotTarget& key, int aux) const
{
    const juce::ScopedLock lock(slotAuxLock);
    const auto entry = slotAuxModulations.find(key);
    // An unknown key or an invalid aux reads as 0.
    return entry != slotAuxModulations.end() && isValidAuxIndex(aux) ? entry->second.modulation[static_cast<size_t>(aux)] : 0.0f;
}

std::vector<modulation::ModulationSlotTarget> ParameterHandler::getModulationSlotAuxModulations() const
{
    const juce::ScopedLock lock(slotAuxLock);
    std::vector<modulation::ModulationSlotTarget> keys;
    for (const auto& entry : slotAuxModulations)
        keys.push_back(entry.first);
    return keys;
}

ParameterHandler::ModulationSlotAuxModulation ParameterHandler::getAuxModulationsForModulationSlotTarget(const modulation::ModulationSlotTarget& key) const
{
    const juce::ScopedLock lock(slotAuxLock);
    const auto entry = slotAuxModulations.find(key);
    // An unknown key gives an entry with every flag clear and every amount 0.
    return entry != slotAuxModulations.end() ? entry->second : ModulationSlotAuxModulation {};
}

void ParameterHandler::clearModulationSlotAuxModulations()
{
    const juce::ScopedLock lock(slotAuxLock);
    slotAuxModulations.clear();
}

float ParameterHandler::slotAuxContribution(const ModulationSlotAuxModulation& entry) const
{
    // Summed in double, then clamped to -1..1: amount 0.5 with controller 0.8 plus amount -0.3
    // with controller 1 gives 0.1.
    double sum = 0.0;
    for (int i = 0; i < params::numAuxControllers; ++i)
        if (entry.isModulating[static_cast<size_t>(i)])
            sum += entry.modulation[static_cast<size_t>(i)] * getValue(params::aux(i));
    return static_cast<float>(std::clamp(sum, -1.0, 1.0));
}

void ParameterHandler::pushSlotAuxAmount(const modulation::ModulationSlotTarget& key, float value)
{
    const juce::ScopedLock lock(slotAuxLock);
    // Every voice's and slave's list gets the same value.
    for (auto* list : modulationLists)
        list->setAuxModulation(key.target, key.source, value);
}

void ParameterHandler::updateModulationSlotAuxModulations()
{
    // The render thread (the mod wheel arrives with MIDI) must not wait: when the map or a
    // list is busy, the push is retried at the next block.
    const bool rendering = ScopedAudioThread::isCurrentThreadRendering();
    // A rendering thread only tries the lock. If the lock is held, the work is flagged and
    // applyPendingChanges retries it at the next block.
    const juce::ScopedTryLock tryLock(slotAuxLock);
    if (rendering && !tryLock.isLocked())
    {
        slotAuxUpdatePending = true;
        return;
    }
    // juce::CriticalSection is re-entrant: a thread that won the try takes the lock again here,
    // and any other thread waits.
    const juce::ScopedLock lock(slotAuxLock);

    bool complete = true;
    for (const auto& [key, entry] : slotAuxModulations)
    {
        const float value = slotAuxContribution(entry);
        for (auto* list : modulationLists)
            complete &= list->setAuxModulation(key.target, key.source, value);
    }
    slotAuxUpdatePending = !complete;
}

void ParameterHandler::removeModListAuxModulationsIfNeeded()
{
    bool erased = false;
    {
        const juce::ScopedLock lock(slotAuxLock);
        if (modulationLists.empty())
            return;
        // Entries are checked against the first list, under that list's own lock so it cannot
        // change during the scan.
        auto& reference = *modulationLists.front();
        const juce::ScopedLock listLock(reference.getLock());
        for (auto entry = slotAuxModulations.begin(); entry != slotAuxModulations.end();)
        {
            if (!reference.hasModulation(entry->first.target, entry->first.source))
            {
                entry = slotAuxModulations.erase(entry);
                erased = true;
            }
            else
            {
                ++entry;
            }
        }
    }
    if (erased)
        eventAggregator->sendEvent(ModulationChanged, 0);
}
