#include "OfflineRender.h"

#include "engine/PluginProcessor.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead(double bpmToReport, double rate) : bpm(bpmToReport), sampleRate(rate) {}

    void setSamplePosition(juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double>(position) / sampleRate;
        info.setBpm(bpm);
        info.setTimeInSamples(position);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(seconds * bpm / 60.0);
        info.setTimeSignature(TimeSignature {});
        info.setIsPlaying(true);
        return info;
    }

private:
    double bpm;
    double sampleRate;
    juce::int64 position = 0;
};
} // namespace

RenderResult renderPerformance(OndrelAudioProcessor& processor, const juce::MidiMessageSequence& events,
                               const RenderSettings& settings, const RenderProgress& progress)
{
    const double rate = settings.sampleRate;
    const int blockSize = juce::jmax(1, settings.blockSize);

    for (const auto& [index, value] : settings.parameters)
        processor.setParameter(index, value);

    OfflinePlayHead playHead(settings.bpm, rate);
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    // A host would give the background work time before playing; an offline render waits for
    // it, so that what it renders does not depend on how fast that work was.
    processor.waitForWaveTables();

    const double lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto totalSamples = static_cast<int>(std::ceil((lastEvent + juce::jmax(0.0, settings.tailSeconds)) * rate));

    RenderResult result;
    result.audio.setSize(2, totalSamples);
    result.audio.clear();

    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    const auto started = juce::Time::getHighResolutionTicks();

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int length = juce::jmin(blockSize, totalSamples - start);
        midi.clear();
        while (nextEvent < events.getNumEvents())
        {
            const auto& message = events.getEventPointer(nextEvent)->message;
            const auto at = static_cast<int>(std::llround(message.getTimeStamp() * rate));
            if (at >= start + length)
                break;
            midi.addEvent(message, juce::jmax(0, at - start));
            ++nextEvent;
        }

        playHead.setSamplePosition(start);
        block.setSize(2, length, false, false, true);
        processor.processBlock(block, midi);
        for (int channel = 0; channel < 2; ++channel)
            result.audio.copyFrom(channel, start, block, channel, 0, length);

        if (progress)
            progress(static_cast<double>(start + length) / totalSamples);
    }

    result.renderCpuSeconds = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - started);
    processor.releaseResources();
    processor.setPlayHead(nullptr);
    result.peak = totalSamples > 0 ? result.audio.getMagnitude(0, totalSamples) : 0.0f;
    return result;
}

namespace
{
struct PhraseNote
{
    double startBeat;
    double beats;
    int note;
    juce::uint8 velocity;
};

juce::MidiMessageSequence sequenceOf(const std::vector<PhraseNote>& notes, double bpm)
{
    const double secondsPerBeat = 60.0 / bpm;
    juce::MidiMessageSequence sequence;
    for (const auto& note : notes)
    {
        sequence.addEvent(juce::MidiMessage::noteOn(1, note.note, note.velocity).withTimeStamp(note.startBeat * secondsPerBeat));
        sequence.addEvent(juce::MidiMessage::noteOff(1, note.note).withTimeStamp((note.startBeat + note.beats) * secondsPerBeat));
    }
    sequence.updateMatchedPairs();
    sequence.sort();
    return sequence;
}
} // namespace

juce::MidiMessageSequence auditionPhrase(double bpm)
{
    // A four-note chord around middle C held for two beats, then an eight-note melody above it,
    // played once softly (velocity 60) and once hard (110).
    std::vector<PhraseNote> notes;
    const int melody[] = { 60, 62, 64, 67, 69, 67, 64, 62 };
    for (const juce::uint8 velocity : { juce::uint8(60), juce::uint8(110) })
    {
        const double start = velocity == 60 ? 0.0 : 8.0;
        for (int note : { 48, 55, 60, 64 })
            notes.push_back({ start, 1.9, note, velocity });
        for (int i = 0; i < 8; ++i)
            notes.push_back({ start + 2.0 + 0.5 * i, 0.45, melody[i], velocity });
    }
    return sequenceOf(notes, bpm);
}

juce::MidiMessageSequence demoPhrase(double bpm)
{
    // Four bars: A minor, F, C, G as held chords with the root in the bass, and a short melody
    // on top. At most four notes sound together, which leaves headroom with the default patch.
    static const PhraseNote notes[] = {
        // chords
        { 0, 3.8, 45, 90 }, { 0, 3.8, 60, 76 }, { 0, 3.8, 64, 76 },
        { 4, 3.8, 41, 90 }, { 4, 3.8, 57, 76 }, { 4, 3.8, 60, 76 },
        { 8, 3.8, 48, 90 }, { 8, 3.8, 60, 76 }, { 8, 3.8, 64, 76 },
        { 12, 3.8, 43, 90 }, { 12, 3.8, 59, 76 }, { 12, 3.8, 62, 76 },
        // melody
        { 0, 0.9, 76, 110 }, { 1, 0.4, 74, 100 }, { 1.5, 1.4, 72, 104 }, { 3, 0.9, 71, 96 },
        { 4, 1.9, 72, 110 }, { 6, 0.9, 69, 100 }, { 7, 0.9, 72, 100 },
        { 8, 1.4, 76, 112 }, { 9.5, 0.4, 79, 104 }, { 10, 1.9, 76, 100 },
        { 12, 0.9, 74, 108 }, { 13, 0.9, 71, 100 }, { 14, 1.9, 67, 96 },
    };

    return sequenceOf({ std::begin(notes), std::end(notes) }, bpm);
}
