// The processor's patch: saving it as a document and loading one.

#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"

#include <algorithm>

namespace
{
// The processor's patch state is written while the render is held off; this also takes every
// smoothed change that waits for its ramp at once, so a save sees the values last set and a
// load's values are not ramped from the old patch.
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
    loadPatch(data, static_cast<std::size_t>(std::max(0, sizeInBytes)));
}

juce::String OndrelAudioProcessor::savePatch()
{
    // The text is made outside the lock: only the copy holds the render off.
    return patch::writePatch(currentPatch());
}

std::string OndrelAudioProcessor::loadPatch(const void* data, std::size_t size)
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

    applyPatch(*read.patch, matrices);
    return {};
}

patch::Patch OndrelAudioProcessor::currentPatch()
{
    const HeldRender held(processingLock, parameterHandler);
    patch::Patch current;
    current.cycleModes = cycleModes;
    current.comments = comments;
    for (size_t n = 0; n < patch::numOscillatorSplines; ++n)
        current.oscillatorSplines[n] = oscillatorSplines[n];
    for (size_t n = 0; n < patch::numEnvelopeSplines; ++n)
        current.envelopeSplines[n] = envelopeSplines[n];
    patch::ParameterValues values;
    for (int index = 0; index < kNumParameters; ++index)
        values[static_cast<size_t>(index)] = parameterHandler.getValue(index);
    current.parameters = values;

    auto& voice = getFirstVoice();
    for (int n = 0; n < patch::numOscillators; ++n)
        current.waveTableNames[static_cast<size_t>(n)] = juce::String();
    current.filterType = voice.getFilterType();

    juce::XmlElement holder("holder");
    voice.getModulationList().saveToXML(holder);
    current.modulationList.reset(holder.getFirstChildElement() != nullptr ? new juce::XmlElement(*holder.getFirstChildElement()) : nullptr);
    current.auxModulations = parameterHandler.saveToXml("parameterHandler");

    // The mode asked for: the synthesiser adopts it at its next block, and a patch saved before
    // that must not lose it.
    current.noteMode = synth.getRequestedNoteMode();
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
    cycleModes = loaded.cycleModes;
    for (size_t n = 0; n < patch::numOscillatorSplines; ++n)
        if (loaded.oscillatorSplines[n])
            oscillatorSplines[n] = *loaded.oscillatorSplines[n];
    for (size_t n = 0; n < patch::numEnvelopeSplines; ++n)
        if (loaded.envelopeSplines[n])
            envelopeSplines[n] = *loaded.envelopeSplines[n];
    if (loaded.parameters)
        applyParameters(*loaded.parameters);

    for (size_t n = 0; n < patch::numOscillators; ++n)
        if (loaded.waveTableNames[n])
            storedWaveTableNames[n] = *loaded.waveTableNames[n];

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

    // Every value once more through the store, so that every listener hears of the new patch.
    for (int index = 0; index < kNumParameters; ++index)
        parameterHandler.setParam(index, parameterHandler.getValue(index));

    // The effects re-read every setting at the next block, whichever changed.
    effects.requestRefreshAll();

    eventAggregator->sendEvent(ModulationChanged, 0);
    eventAggregator->sendEvent(PatchLoaded, 0);
    eventAggregator->sendEvent(LookChanged, 1);
}

patch::SplineArray* OndrelAudioProcessor::splineArray(int index, bool isEnvelope)
{
    if (isEnvelope)
        return &envelopeSplines[static_cast<size_t>(index >= 0 && index < patch::numEnvelopeSplines ? index : 0)];
    return &oscillatorSplines[static_cast<size_t>(index >= 0 && index < patch::numOscillatorSplines ? index : 0)];
}

std::string OndrelAudioProcessor::splineToXml(int index, bool isEnvelope)
{
    const juce::ScopedLock lock(processingLock);
    return patch::writeSplineDocument(splineArray(index, isEnvelope)->data()).toStdString();
}

bool OndrelAudioProcessor::xmlToSpline(int index, const std::string& xmlText, bool isEnvelope)
{
    const auto values = patch::readSplineDocument(juce::String::fromUTF8(xmlText.data(), static_cast<int>(xmlText.size())));
    if (!values)
        return false;
    const juce::ScopedLock lock(processingLock);
    *splineArray(index, isEnvelope) = *values;
    return true;
}

juce::String OndrelAudioProcessor::getStoredWaveTableName(int oscillator) const
{
    return oscillator >= 0 && oscillator < patch::numOscillators ? storedWaveTableNames[static_cast<size_t>(oscillator)] : juce::String();
}
