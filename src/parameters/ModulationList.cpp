/*
 * Sums the signals of a voice's modulation matrix. ModulationSlot adds one target's source buffers
 * with clamped amounts, and ModulationList keeps the slots in a map ordered by target and guarded
 * by listLock. Every change under the lock ends with rebuildIndex, which refreshes the per-target
 * slot pointers, the per-target keys and the per-source flags that the render reads. Most changes
 * also call keepSavedEntries, which refreshes the copy that saveToXML writes under its own mutex.
 * getModulationFor skips targets with no slot by their key, without the lock, only ever tries the
 * lock, and falls back to a held last value when it is busy. Patch loads build slots in a
 * Replacement outside the lock and swap them in with install.
 */
#include "parameters/ModulationList.h"

#include "dsp/BlockMix.h"

#include "parameters/AudioThread.h"
#include "parameters/EventAggregator.h"
#include "parameters/ModulationNames.h"
#include "parameters/ParameterHandler.h"
#include "parameters/XmlNumbers.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <array>

namespace modulation
{
namespace
{
// Targets index the fixed per-target arrays, so anything outside 0..numTargets-1 is turned away
// before any indexing.
bool isKnownTarget(int target)
{
    return target >= 0 && target < numTargets;
}

// Folds one value into a running key; the shifts of key make the result depend on the order in
// which values are folded.
uint64_t mix(uint64_t key, uint64_t value)
{
    // splitmix64's finaliser over the running key and the next value.
    uint64_t z = key ^ (value + 0x9e3779b97f4a7c15ull + (key << 6) + (key >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Uses the float's bit pattern, so values that compare equal but differ in bits, such as 0.0 and
// -0.0, give different keys.
uint64_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t keyOf(const ModulationSlot& slot)
{
    uint64_t key = mix(0, static_cast<uint64_t>(slot.getTarget()));
    for (const auto& entry : slot.getEntries())
    {
        key = mix(key, static_cast<uint64_t>(entry.source));
        key = mix(key, static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(entry.buffer)));
        key = mix(key, bitsOf(entry.amount));
        // An active aux adds bit 32, so an active aux of 0.0 folds a value other than the 0 folded
        // for no aux.
        key = mix(key, entry.auxActive ? bitsOf(entry.auxAmount) + (1ull << 32) : 0);
    }
    // Key 0 means no slot to getModulationFor and getSourceKey, so a slot whose fold happens to be
    // 0 is given 1.
    return key == 0 ? 1 : key;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ModulationSlot: only ever touched under its list's lock.

ModulationSlot::ModulationSlot(int slotTarget, const ParameterHandler* parameterHandler)
    : target(slotTarget), parameters(parameterHandler)
{
}

// A new entry is added only when a buffer is given; with a null buffer, as addToSlots passes for a
// known source, only an existing entry's amount changes. The name comes from the target while it
// is still the default.
void ModulationSlot::setModulation(int source, float amount, const float* sourceBuffer)
{
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.source == source; });
    if (entry == entries.end() && sourceBuffer != nullptr)
    {
        entries.push_back({ source, amount, sourceBuffer, ModulationSourceToName(source), false, 0.0f });
        entry = entries.end() - 1;
    }
    if (name == "noname")
        name = ModulationTargetToName(target);
    if (entry != entries.end())
        entry->amount = amount;
}

// Every entry of that source goes; returns whether any was removed.
bool ModulationSlot::removeSource(int source)
{
    const auto before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.source == source; }), entries.end());
    return entries.size() != before;
}

bool ModulationSlot::hasSource(int source) const
{
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.source == source; });
}

// Sets aux active even for a value of 0, which keyOf tells apart from no aux; sources not in the
// slot are ignored.
void ModulationSlot::setAuxAmount(int source, float value)
{
    for (auto& entry : entries)
        if (entry.source == source)
        {
            entry.auxAmount = value;
            entry.auxActive = true;
        }
}

// An empty slot returns null and a last value of 0, so getModulationFor treats the target as
// unmodulated.
const float* ModulationSlot::render(int n, bool clip, int parameterIndex)
{
    if (entries.empty())
    {
        lastValue = 0.0f;
        return nullptr;
    }
    // The clamp keeps n within the 256-sample output buffer.
    n = std::clamp(n, 0, maxBlockSize);
    // One pass over the block for every source, the ramp and the clip together.
    constexpr int maxSources = 32;
    std::array<const float*, maxSources> sources {};
    std::array<float, maxSources> amounts {};
    int count = 0;
    for (const auto& entry : entries)
    {
        // Entries after the 32nd are left out of the sum.
        if (count == maxSources)
            break;
        sources[static_cast<size_t>(count)] = entry.buffer;
        // The effective amount is the base plus any active aux, clamped: 0.8 with an aux of 0.5
        // gives 1.0.
        amounts[static_cast<size_t>(count++)] = std::clamp(entry.amount + (entry.auxActive ? entry.auxAmount : 0.0f), -1.0f, 1.0f);
    }
    const float* ramp = nullptr;
    // The parameter's pending ramp, offset to the current smoothing position, goes into the same
    // pass.
    if (parameters != nullptr)
        if (const float* pending = parameters->getPendingRamp(parameterIndex))
            ramp = pending + parameters->getSmoothingPosition();
    dsp::weightedSum(output.data(), n, sources.data(), amounts.data(), count, ramp, clip);
    // This last sample is what a block that finds the lock busy holds; n of 0 gives 0.
    lastValue = n > 0 ? output[static_cast<size_t>(n - 1)] : 0.0f;
    return output.data();
}

// ---------------------------------------------------------------------------------------------
// ModulationList

void ModulationList::setOwner(ModulationSourceProvider* provider, const ParameterHandler* parameterHandler,
                              std::shared_ptr<EventAggregator> aggregator)
{
    const juce::ScopedLock lock(listLock);
    owner = provider;
    parameters = parameterHandler;
    eventAggregator = std::move(aggregator);
}

void ModulationList::setModulation(int target, int source, float amount)
{
    const juce::ScopedLock lock(listLock);
    // insert returns null when only an amount changed or the entry was refused, so the display
    // text shows only for a created or extended slot.
    const ModulationSlot* slot = insert(target, source, amount);
    if (slot != nullptr && eventAggregator != nullptr)
        eventAggregator->setParameterDisplayText(ModulationSourceToName(source) + " -> " + slot->getName());
}

ModulationSlot* ModulationList::insert(int target, int source, float amount)
{
    ModulationSlot* slot = addToSlots(slots, target, source, amount);
    // A new amount for a source already there changes the slot's key in the index too.
    rebuildIndex();
    // Runs on every change made through insert, including a plain amount change, so saveToXML
    // writes the new amount.
    keepSavedEntries();
    return slot;
}

ModulationSlot* ModulationList::addToSlots(SlotMap& map, int target, int source, float amount) const
{
    // A source already in the slot only has its amount changed, and null is returned.
    if (auto existing = map.find(target); existing != map.end() && existing->second->hasSource(source))
    {
        existing->second->setModulation(source, amount, nullptr);
        return nullptr;
    }

    // Sources that isMatrixSource refuses, and any source while no owner is set, are dropped.
    if (!isMatrixSource(source) || owner == nullptr)
        return nullptr;
    const float* buffer = owner->getModulationSourceBuffer(source);
    const std::string targetName = ModulationTargetToName(target);
    // A missing buffer, an out-of-range target, or a name that is empty or "unknown" drops the
    // entry before map[target] is touched, so a refused entry never leaves an empty slot behind.
    if (buffer == nullptr || !isKnownTarget(target) || targetName.empty() || targetName == "unknown"
        || ModulationSourceToName(source) == "unknown")
        return nullptr;

    auto& slot = map[target];
    if (slot == nullptr)
        slot = std::make_unique<ModulationSlot>(target, parameters);
    slot->setModulation(source, amount, buffer);
    return slot.get();
}

void ModulationList::removeModulation(int target, int source, bool announce)
{
    {
        const juce::ScopedLock lock(listLock);
        auto slot = slots.find(target);
        if (slot == slots.end())
            return;
        slot->second->removeSource(source);
        // A slot goes with its last source, so every non-null slotByTarget entry has sources to
        // render.
        if (slot->second->isEmpty())
            slots.erase(slot);
        rebuildIndex();
        keepSavedEntries();
    }
    // Sent after the lock is released, so listeners that hear it at once do not run while the
    // render is shut out.
    if (announce)
        announceChange();
}

void ModulationList::announceChange()
{
    if (eventAggregator != nullptr)
        eventAggregator->sendEvent(ModulationChanged, 0);
}

void ModulationList::removeAll()
{
    const juce::ScopedLock lock(listLock);
    slots.clear();
    rebuildIndex();
    keepSavedEntries();
}

void ModulationList::rebuildIndex()
{
    // Clears every index first, so a target whose slot is gone reads null and key 0.
    slotByTarget.fill(nullptr);
    for (auto& used : sourceUsed)
        used = false;
    for (auto& key : sourceKeys)
        key.store(0, std::memory_order_relaxed);
    for (const auto& [target, slot] : slots)
    {
        slotByTarget[static_cast<size_t>(target)] = slot.get();
        sourceKeys[static_cast<size_t>(target)].store(keyOf(*slot), std::memory_order_relaxed);
        for (const auto& entry : slot->getEntries())
            if (entry.source >= 0 && entry.source < static_cast<int>(sourceUsed.size()))
                sourceUsed[static_cast<size_t>(entry.source)] = true;
    }
}

const float* ModulationList::getModulationFor(int target, int n, bool clip)
{
    if (!isKnownTarget(target))
        return nullptr;
    const int parameterIndex = ModulationTargetToParamNr(target);

    const float* result = nullptr;
    // Most targets of most voices have no slot: their key says so without the lock, which a
    // voice would otherwise try some thirty times a block. A slot added meanwhile is seen at
    // the next block, as when the lock is busy; a target that was modulated goes through the
    // lock once more to notice that it no longer is.
    const auto index = static_cast<size_t>(target);
    const bool mayHaveSlot = sourceKeys[index].load(std::memory_order_acquire) != 0 || wasModulated[index].load(std::memory_order_relaxed);
    if (mayHaveSlot)
    {
        // Only tries the lock: the render never waits for an editor or a loader that holds it.
        if (const juce::ScopedTryLock lock(listLock); lock.isLocked())
        {
            ModulationSlot* slot = slotByTarget[index];
            if (slot != nullptr)
                result = slot->render(n, clip, parameterIndex);
            if (result != nullptr)
                lastValues[index] = slot->getLastValue();
            // Records whether this block produced output, for the held fallback and for
            // isTargetModulated.
            wasModulated[index] = result != nullptr;
        }
        else
        {
            // Lock busy: a target modulated in its last locked block holds its last value; any
            // other gets null.
            result = heldLastValue(target, n);
        }
    }

    // With no output from a slot, a pending parameter ramp alone is returned; when a slot
    // rendered, the ramp is already in its sum.
    if (result == nullptr && parameters != nullptr)
        if (const float* ramp = parameters->getPendingRamp(parameterIndex))
            return ramp + parameters->getSmoothingPosition();
    return result;
}

// Rotates through 8 buffers, so the ninth held result in a block overwrites the buffer that the
// first one returned.
const float* ModulationList::heldLastValue(int target, int n)
{
    if (!wasModulated[static_cast<size_t>(target)])
        return nullptr;
    auto& buffer = heldBuffers[static_cast<size_t>(nextHeldBuffer)];
    nextHeldBuffer = (nextHeldBuffer + 1) % numHeldBuffers;
    std::fill_n(buffer.begin(), std::clamp(n, 0, maxBlockSize), lastValues[static_cast<size_t>(target)].load());
    return buffer.data();
}

bool ModulationList::isTargetModulated(int target) const
{
    if (!isKnownTarget(target))
        return false;
    // When the lock is busy, the last block's state answers instead of waiting.
    const juce::ScopedTryLock lock(listLock);
    if (!lock.isLocked())
        return wasModulated[static_cast<size_t>(target)];
    const ModulationSlot* slot = slotByTarget[static_cast<size_t>(target)];
    return slot != nullptr && !slot->isEmpty();
}

bool ModulationList::isSourceUsed(int source) const
{
    // Kept current under the lock by every change, so the render reads it without one.
    return source >= 0 && source < static_cast<int>(sourceUsed.size()) && sourceUsed[static_cast<size_t>(source)];
}

uint64_t ModulationList::getSourceKey(int target) const
{
    // Out-of-range targets read 0, the same as a target with no slot.
    return isKnownTarget(target) ? sourceKeys[static_cast<size_t>(target)].load(std::memory_order_relaxed) : 0;
}

bool ModulationList::hasModulation(int target, int source) const
{
    const juce::ScopedLock lock(listLock);
    const auto slot = slots.find(target);
    return slot != slots.end() && slot->second->hasSource(source);
}

bool ModulationList::setAuxModulation(int target, int source, float value)
{
    // On the render thread a busy lock returns false at once; elsewhere the ScopedLock below
    // waits. CriticalSection is re-entrant, so that lock succeeds while the try-lock is held.
    const juce::ScopedTryLock tryLock(listLock);
    if (!tryLock.isLocked() && ScopedAudioThread::isCurrentThreadRendering())
        return false;
    const juce::ScopedLock lock(listLock);
    if (auto slot = slots.find(target); slot != slots.end())
    {
        slot->second->setAuxAmount(source, value);
        // Aux amounts feed keyOf, so the keys are rebuilt; savedEntries holds base amounts only
        // and is left as it is.
        rebuildIndex();
    }
    return true;
}

std::vector<ModulationList::SlotView> ModulationList::getSlots() const
{
    const juce::ScopedLock lock(listLock);
    std::vector<SlotView> views;
    for (const auto& [target, slot] : slots)
    {
        SlotView view { target, slot->getName(), {} };
        for (const auto& entry : slot->getEntries())
            view.sources.emplace_back(entry.source, entry.amount);
        views.push_back(std::move(view));
    }
    return views;
}

void ModulationList::keepSavedEntries()
{
    // The copy is built before savedLock is taken, so saveToXML waits only for the move.
    std::vector<SavedEntry> entries;
    for (const auto& [target, slot] : slots)
        for (const auto& entry : slot->getEntries())
            entries.push_back({ target, entry.source, entry.amount });
    const std::lock_guard<std::mutex> lock(savedLock);
    savedEntries = std::move(entries);
}

void ModulationList::saveToXML(juce::XmlElement& parent) const
{
    std::vector<SavedEntry> entries;
    {
        const std::lock_guard<std::mutex> lock(savedLock);
        // Copies under savedLock and writes the XML without holding any lock.
        entries = savedEntries;
    }
    auto* list = parent.createNewChildElement("ModulationList");
    juce::XmlElement* slotElement = nullptr;
    for (const auto& entry : entries)
    {
        // Entries come slot by slot, in target order.
        if (slotElement == nullptr || slotElement->getIntAttribute("target") != entry.target)
        {
            slotElement = list->createNewChildElement("slot");
            slotElement->setAttribute("target", entry.target);
        }
        auto* source = slotElement->createNewChildElement("source");
        source->setAttribute("amount", formatDecimal20(entry.amount));
        source->setAttribute("sourceID", entry.source);
    }
}

std::vector<ModulationList::SavedEntry> ModulationList::readXML(const juce::XmlElement& element)
{
    std::vector<SavedEntry> entries;
    // Every child is read as a slot and every grandchild as a source, whatever its tag; entries
    // keep document order.
    for (const auto* slotElement : element.getChildIterator())
    {
        const int target = readIntAttribute(*slotElement, "target");
        for (const auto* source : slotElement->getChildIterator())
            entries.push_back({ target, readIntAttribute(*source, "sourceID"), static_cast<float>(readDoubleAttribute(*source, "amount")) });
    }
    return entries;
}

// Fills a fresh map without the lock; refused entries are dropped, and a repeated target and
// source keeps its first buffer but takes the later amount.
ModulationList::Replacement ModulationList::prepare(const std::vector<SavedEntry>& entries) const
{
    Replacement replacement;
    for (const auto& entry : entries)
        addToSlots(replacement.slots, entry.target, entry.source, entry.amount);
    return replacement;
}

void ModulationList::install(Replacement& replacement)
{
    const juce::ScopedLock lock(listLock);
    // The old slots end up in the replacement, so they are destroyed when the caller drops it,
    // outside the lock.
    std::swap(slots, replacement.slots);
    rebuildIndex();
    keepSavedEntries();
}

void ModulationList::loadFromXML(const juce::XmlElement& element, bool announce)
{
    // The XML is read and the slots are built before install takes the lock, so the lock is held
    // only for the swap and the index rebuild.
    auto replacement = prepare(readXML(element));
    install(replacement);
    if (announce)
        announceChange();
}
} // namespace modulation
