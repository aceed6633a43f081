// The processor's patch: saving it as a document and loading one.

#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "persistence/PresetLibrary.h"
#include "splines/InitShapes.h"
#include "splines/SplineShapeDocument.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>

namespace
{
// A load's values are written while the render is held off; every smoothed change that waits
// for its ramp is taken at once first, so that the load's values are not ramped from the old
// patch.
class HeldRender
{
public:
    HeldRender(juce::CriticalSection& processingLock, ParameterHandler& parameterHandler)
        : lock(processingLock), parameters(parameterHandler), smoothing(parameterHandler.isSmoothingEnabled())
    {
        parameters.commitPendingChanges();
        parameters.disableSmoothing();
    }
    ~HeldRender()
    {
        if (smoothing)
            parameters.enableSmoothing();
    }
    HeldRender(const HeldRender&) = delete;
    HeldRender& operator=(const HeldRender&) = delete;

private:
    const juce::ScopedLock lock;
    ParameterHandler& parameters;
    const bool smoothing;
};
} // namespace

void OndrelAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData = patch::toStateBlock(savePatch());
}

void OndrelAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto size = static_cast<std::size_t>(std::max(0, sizeInBytes));
    // JUCE's VST3 wrapper reads every value back after a restore and tells the host itself; a
    // report from the message thread after the restore would reach the host as the user's edits.
    if (wrapperType == wrapperType_VST3)
        applyDocument(data, size);
    else
        loadPatch(data, size);
}

juce::String OndrelAudioProcessor::savePatch()
{
    // The text is made outside the lock: only the copy holds writers of the patch off.
    return patch::writePatch(currentPatch());
}

std::string OndrelAudioProcessor::loadPatch(const void* data, std::size_t size)
{
    const auto before = hostValues();
    auto error = applyDocument(data, size);
    if (error.empty())
        announceChangedHostValues(before);
    return error;
}

std::array<float, kNumParameters> OndrelAudioProcessor::hostValues() const
{
    std::array<float, kNumParameters> values {};
    for (int index = 0; index < kNumParameters; ++index)
        values[static_cast<size_t>(index)] = parameterHandler.getHostValue(index);
    return values;
}

// JUCE's VST3 wrapper reads every value back after a state restore, but an LV2 host's copy of
// a value changes only when the plug-in reports it.
void OndrelAudioProcessor::announceChangedHostValues(const std::array<float, kNumParameters>& before)
{
    for (int index = 0; index < kNumParameters; ++index)
        if (parameterHandler.getHostValue(index) != before[static_cast<size_t>(index)])
            hostAnnouncements.mark(index);
    if (juce::MessageManager::existsAndIsCurrentThread())
        tellHostOfAnnouncedValues();
}

void OndrelAudioProcessor::tellHostOfAnnouncedValues()
{
    const auto& parameters = getParameters();
    hostAnnouncements.drain([&](int index) {
        if (auto* parameter = parameters[index])
            parameter->sendValueChangedMessageToListeners(parameterHandler.getHostValue(index));
    });
}

std::string OndrelAudioProcessor::applyDocument(const void* data, std::size_t size)
{
    // Read and checked in full before anything changes; a refused document leaves the patch.
    const auto read = patch::readPatch(data, size);
    if (read.patch == nullptr)
        return read.error;

    // Every voice's new matrix is built before the render is held off, and the replaced one
    // is freed after it runs again.
    std::vector<modulation::ModulationList::SavedEntry> entries;
    if (read.patch->modulationList != nullptr)
        entries = modulation::ModulationList::readXML(*read.patch->modulationList);
    std::vector<modulation::ModulationList::Replacement> matrices;
    matrices.reserve(modulationLists.size());
    for (const auto* list : modulationLists)
        matrices.push_back(list->prepare(entries));

    {
        const juce::ScopedLock writing(patchLock);
        applyPatch(*read.patch, matrices);
        // The names belong to the patch at once, so that a save from now on stores them; the
        // tables themselves may take longer to arrive.
        for (int n = 0; n < patch::numOscillators; ++n)
            if (const auto& name = read.patch->waveTableNames[static_cast<size_t>(n)];
                name && name->isNotEmpty() && kindOfWaveTableName(*name) != WaveTableNameKind::Spline)
                waveTables.setWaveTableName(n, *name);
    }
    applyWaveTableNames(*read.patch);
    return {};
}

// After the rest of the patch and outside the processing lock: a table may take a file read
// or an expression's computation, which neither the render nor the thread that loads the patch
// (usually the host's message thread) may wait for. The oscillators take the names at once, so
// that a save right after the load keeps them, and the tables when the loader thread has them.
// Every oscillator takes its name, whatever its type, so that switching a slot to the
// wavetable type later plays the patch's table; a name that points nowhere leaves the slot its
// table and shows why.
void OndrelAudioProcessor::applyWaveTableNames(const patch::Patch& loaded)
{
    for (int n = 0; n < patch::numOscillators; ++n)
        if (const auto& name = loaded.waveTableNames[static_cast<size_t>(n)]; name && name->isNotEmpty())
            requestWaveTable(n, *name);
}

// Everything here is either written under the patch lock or read without a lock the render
// may hold (values are atomic words, the matrix and the aux table are published copies), so
// the render never waits for a save and never skips a block for one.
patch::Patch OndrelAudioProcessor::currentPatch()
{
    const juce::ScopedLock reading(patchLock);
    patch::Patch current;
    for (int k = 0; k < patch::numCycleModes; ++k)
        current.cycleModes[static_cast<size_t>(k)] = splineLfos[static_cast<size_t>(k)].getCycleMode();
    current.comments = comments;
    for (int n = 0; n < patch::numOscillatorSplines; ++n)
        current.oscillatorSplines[static_cast<size_t>(n)] = readSpline(n, false);
    for (int n = 0; n < patch::numEnvelopeSplines; ++n)
        current.envelopeSplines[static_cast<size_t>(n)] = readSpline(n, true);
    patch::ParameterValues values;
    // A smoothed change waiting for its ramp is saved at its target, the value last set.
    for (int index = 0; index < kNumParameters; ++index)
        values[static_cast<size_t>(index)] = parameterHandler.getLatestValue(index);
    current.parameters = values;

    auto& voice = getFirstVoice();
    for (int n = 0; n < patch::numOscillators; ++n)
        current.waveTableNames[static_cast<size_t>(n)] = waveTables.getWaveTableName(n);
    current.filterType = voice.getFilterType();

    juce::XmlElement holder("holder");
    voice.getModulationList().saveToXML(holder);
    current.modulationList.reset(holder.getFirstChildElement() != nullptr ? new juce::XmlElement(*holder.getFirstChildElement()) : nullptr);
    current.auxModulations = parameterHandler.saveToXml("parameterHandler");

    // The mode asked for: the synthesiser adopts it at its next block, and a patch saved before
    // that must not lose it.
    current.noteMode = synth.getRequestedNoteMode();
    current.tuning = getTuning();
    for (int n = 0; n < patch::numOscillators; ++n)
        current.classicShapes[static_cast<size_t>(n)] = voice.getClassicShape(n);
    return current;
}

void OndrelAudioProcessor::applyParameters(const patch::ParameterValues& values)
{
    // The mod wheel is the player's, not the patch's: it keeps where the wheel stands.
    for (int index = 0; index < kNumParameters; ++index)
        if (index != patch::unsavedParameter)
            parameterHandler.setParam(index, values[static_cast<size_t>(index)]);
}

void OndrelAudioProcessor::applyPatch(const patch::Patch& loaded, std::vector<modulation::ModulationList::Replacement>& matrices)
{
    const HeldRender held(processingLock, parameterHandler);

    comments = loaded.comments;
    for (int k = 0; k < patch::numCycleModes; ++k)
        splineLfos[static_cast<size_t>(k)].setCycleMode(loaded.cycleModes[static_cast<size_t>(k)]);
    for (int n = 0; n < patch::numOscillatorSplines; ++n)
        if (const auto& values = loaded.oscillatorSplines[static_cast<size_t>(n)])
            writeSpline(n, false, *values);
    for (int n = 0; n < patch::numEnvelopeSplines; ++n)
        if (const auto& values = loaded.envelopeSplines[static_cast<size_t>(n)])
            writeSpline(n, true, *values);
    if (loaded.parameters)
        applyParameters(*loaded.parameters);

    for (int n = 0; n < patch::numOscillatorSplines; ++n)
        rebuildSpline(n, false);
    for (int n = 0; n < patch::numEnvelopeSplines; ++n)
        rebuildSpline(n, true);

    for (size_t i = 0; i < modulationLists.size(); ++i)
        modulationLists[i]->install(matrices[i]);

    synth.setNoteMode(loaded.noteMode);
    for (int n = 0; n < patch::numOscillators; ++n)
        setClassicShape(n, loaded.classicShapes[static_cast<size_t>(n)]);

    parameterHandler.clearModulationSlotAuxModulations();
    parameterHandler.clearAuxModulations();
    parameterHandler.updateModulationSlotAuxModulations();
    if (loaded.auxModulations != nullptr)
        parameterHandler.loadFromXml(*loaded.auxModulations);
    parameterHandler.updateModulationSlotAuxModulations();

    setFilterType(loaded.filterType);
    // A patch without a tuning plays twelve-tone equal temperament, as it was made to.
    installTuning(loaded.tuning);

    // Every value once more through the store, so that every listener hears of the new patch.
    for (int index = 0; index < kNumParameters; ++index)
        parameterHandler.setParam(index, parameterHandler.getValue(index));

    // The effects re-read every setting at the next block, whichever changed.
    effects.requestRefreshAll();

    eventAggregator->sendEvent(ModulationChanged, 0);
    eventAggregator->sendEvent(PatchLoaded, 0);
    eventAggregator->sendEvent(LookChanged, 1);
}

namespace
{
int shapeIndex(int index, int count)
{
    return index >= 0 && index < count ? index : 0;
}
} // namespace

patch::SplineArray OndrelAudioProcessor::readSpline(int index, bool isEnvelope)
{
    if (isEnvelope)
    {
        auto& lfo = splineLfos[static_cast<size_t>(shapeIndex(index, patch::numEnvelopeSplines))];
        patch::SplineArray values;
        const juce::ScopedLock held(lfo.getLock());
        std::copy_n(lfo.getShapeArray(), values.size(), values.begin());
        return values;
    }
    auto& shape = oscillatorSplines[static_cast<size_t>(shapeIndex(index, patch::numOscillatorSplines))];
    const juce::ScopedLock shapeLock(shape.lock);
    return shape.values;
}

void OndrelAudioProcessor::writeSpline(int index, bool isEnvelope, const patch::SplineArray& values)
{
    if (isEnvelope)
    {
        auto& lfo = splineLfos[static_cast<size_t>(shapeIndex(index, patch::numEnvelopeSplines))];
        const juce::ScopedLock held(lfo.getLock());
        std::copy(values.begin(), values.end(), lfo.getShapeArray());
        return;
    }
    auto& shape = oscillatorSplines[static_cast<size_t>(shapeIndex(index, patch::numOscillatorSplines))];
    const juce::ScopedLock shapeLock(shape.lock);
    shape.values = values;
}

void OndrelAudioProcessor::rebuildSpline(int index, bool isEnvelope)
{
    if (isEnvelope)
    {
        // The render converts it at its next block, when the LFO is in use.
        splineLfos[static_cast<size_t>(shapeIndex(index, patch::numEnvelopeSplines))].markChanged();
        return;
    }
    const int slot = shapeIndex(index, patch::numOscillatorSplines);
    const juce::ScopedLock shapeLock(oscillatorSplines[static_cast<size_t>(slot)].lock);
    convertOscillatorShape(slot);
}

std::string OndrelAudioProcessor::splineToXml(int index, bool isEnvelope)
{
    const juce::ScopedLock lock(patchLock);
    return splineShapeDocument(readSpline(index, isEnvelope).data()).toStdString();
}

bool OndrelAudioProcessor::xmlToSpline(int index, const std::string& xmlText, bool isEnvelope)
{
    patch::SplineArray values {};
    if (!readSplineShapeDocument(juce::String::fromUTF8(xmlText.data(), static_cast<int>(xmlText.size())), values.data()))
        return false;
    const juce::ScopedLock lock(patchLock);
    writeSpline(index, isEnvelope, values);
    return true;
}

bool OndrelAudioProcessor::loadSplineShape(int index, bool isEnvelope, const juce::String& path)
{
    if (!xmlToSpline(index, loadSplineShapeFromPathToXml(path).toStdString(), isEnvelope))
        return false;
    rebuildSpline(index, isEnvelope);
    return true;
}

bool OndrelAudioProcessor::saveSplineShape(int index, bool isEnvelope, const juce::File& file)
{
    const auto document = splineToXml(index, isEnvelope);
    return file.getParentDirectory().createDirectory() && file.replaceWithData(document.data(), document.size());
}

juce::String OndrelAudioProcessor::getComments() const
{
    const juce::ScopedLock lock(patchLock);
    return comments;
}

void OndrelAudioProcessor::setComments(const juce::String& text)
{
    const juce::ScopedLock lock(patchLock);
    comments = text;
}

juce::String OndrelAudioProcessor::getStoredWaveTableName(int oscillator) const
{
    return oscillator >= 0 && oscillator < patch::numOscillators ? waveTables.getWaveTableName(oscillator) : juce::String();
}

std::string OndrelAudioProcessor::getLocalPresetsPath()
{
    return presets::localPresetsFolder(juce::File(juce::String(settings.getParentFolder()))).getFullPathName().toStdString();
}
