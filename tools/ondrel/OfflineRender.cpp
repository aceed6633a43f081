/*
 * Renders a MIDI sequence through the processor offline, in fixed-size blocks, much as a host
 * would. renderPerformance first sets the parameters, installs an OfflinePlayHead and prepares the
 * processor. For each block it then gathers the events that fall in it, moves the play head to the
 * block's start, processes the block and copies the output into a result buffer that grows as
 * needed. With tailUntilQuiet, QuietTailEnd watches every block after the last event and stops the
 * loop once the output has stayed quiet long enough, and the buffer is trimmed to that point.
 * sequenceOf turns beat-timed note lists into second-timed sequences for the two built-in phrases.
 */
#include "OfflineRender.h"

#include "engine/PluginProcessor.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
// Reports a fixed tempo, continuous playback and a position that the render sets before each
// block. The time signature is left at its default.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    OfflinePlayHead(double bpmToReport, double rate) : bpm(bpmToReport), sampleRate(rate) {}

    // Called before each processBlock. getPosition derives every time it reports from this sample
    // count.
    void setSamplePosition(juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // Seconds and quarter notes both follow from the sample count: at 48000 Hz and 120 bpm,
        // sample 96000 is 2.0 s and ppq 4.0.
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

// Finds where a render may stop: once its output, after the last event, has stayed below the
// quiet level for the quiet time.
class QuietTailEnd
{
public:
    // needed rounds up to whole samples: 0.1 s at 48000 Hz gives 4800. level is the linear gain
    // for quietLevelDb.
    QuietTailEnd(juce::int64 eventsEnd, double rate)
        : from(eventsEnd), needed(static_cast<juce::int64>(std::ceil(RenderSettings::quietSeconds * rate))),
          level(juce::Decibels::decibelsToGain(static_cast<float>(RenderSettings::quietLevelDb)))
    {
    }

    // Scans a processed block sample by sample and skips samples before the last event. It counts
    // consecutive samples in which both channel 0 and channel 1 are below the level. Any louder
    // sample resets the run, and the run carries across block boundaries.
    void follow(const juce::AudioBuffer<float>& block, juce::int64 blockStart)
    {
        // The loop stops once the end is found, so endPosition keeps the first point at which the
        // run reached needed rather than a later one.
        for (int i = 0; i < block.getNumSamples() && !reached(); ++i)
        {
            const juce::int64 position = blockStart + i;
            if (position < from)
                continue;
            const bool quiet = std::abs(block.getSample(0, i)) < level && std::abs(block.getSample(1, i)) < level;
            quietRun = quiet ? quietRun + 1 : 0;
            // The end is one past the last quiet sample. With needed 4800 and a run starting at
            // sample 100000, the run reaches 4800 at sample 104799, so the end is 104800.
            if (quietRun >= needed)
                endPosition = position + 1;
        }
    }

    bool reached() const { return endPosition >= 0; }
    juce::int64 end() const { return endPosition; }

private:
    const juce::int64 from;
    const juce::int64 needed;
    const float level;
    juce::int64 quietRun = 0;
    // -1 means the end has not been found yet; reached() tests for it.
    juce::int64 endPosition = -1;
};
} // namespace

// With no events the render is the tail alone. getEndTime is the last event's timestamp in
// seconds.
double renderLengthSeconds(const juce::MidiMessageSequence& events, const RenderSettings& settings)
{
    const double lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    return lastEvent + settings.longestTailSeconds();
}

RenderResult renderPerformance(OndrelAudioProcessor& processor, const juce::MidiMessageSequence& events,
                               const RenderSettings& settings, const RenderProgress& progress)
{
    const double rate = settings.sampleRate;
    // A block size of zero or less becomes 1, so the loop always advances.
    const int blockSize = juce::jmax(1, settings.blockSize);

    for (const auto& [index, value] : settings.parameters)
        processor.setParameter(index, value);

    OfflinePlayHead playHead(settings.bpm, rate);
    // The processor keeps a pointer to this local play head until it is cleared near the end of
    // the function.
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    // A host would give the background work time before playing; an offline render waits for
    // it, so that what it renders does not depend on how fast that work was.
    processor.waitForWaveTables();

    const double lastEvent = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    // eventsEnd is the last event's time rounded up to a whole sample. totalSamples is the longest
    // the render may run: a last event at 8.0 s with a 2 s tail at 48000 Hz gives 384000 + 96000 =
    // 480000 samples.
    const auto eventsEnd = static_cast<juce::int64>(std::ceil(lastEvent * rate));
    const auto totalSamples = static_cast<int>(std::ceil(renderLengthSeconds(events, settings) * rate));
    // follow is called only when tailUntilQuiet is set, so without it quietEnd is never reached
    // and the render runs to totalSamples.
    QuietTailEnd quietEnd(eventsEnd, rate);

    RenderResult result;
    // An automatic tail is seldom long: the buffer grows as the render goes.
    result.audio.setSize(2, settings.tailUntilQuiet ? static_cast<int>(juce::jmin<juce::int64>(totalSamples, eventsEnd + static_cast<juce::int64>(2 * rate)))
                                                    : totalSamples);
    result.audio.clear();

    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    int rendered = 0;
    const auto started = juce::Time::getHighResolutionTicks();

    // Stops at the total length or, with the automatic tail, as soon as the quiet end has been
    // found.
    for (int start = 0; start < totalSamples && !quietEnd.reached(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 end with a block of 488.
        const int length = juce::jmin(blockSize, totalSamples - start);
        midi.clear();
        // The sequence is sorted, so nextEvent only moves forward. Every event whose rounded
        // sample position is before this block's end is added, at its offset within the block.
        while (nextEvent < events.getNumEvents())
        {
            const auto& message = events.getEventPointer(nextEvent)->message;
            const auto at = static_cast<int>(std::llround(message.getTimeStamp() * rate));
            if (at >= start + length)
                break;
            // jmax places an event whose position lies before the block start, such as one with a
            // negative timestamp, at the block's first sample rather than at a negative offset.
            midi.addEvent(message, juce::jmax(0, at - start));
            ++nextEvent;
        }

        playHead.setSamplePosition(start);
        // Passing avoidReallocating keeps the existing allocation and only changes the sample
        // count, so a short final block does not allocate.
        block.setSize(2, length, false, false, true);
        processor.processBlock(block, midi);
        // When the result is too short it doubles in size, capped at the total, and keeps what was
        // already rendered: 480000 samples grow to 960000, then to 1920000.
        if (start + length > result.audio.getNumSamples())
            result.audio.setSize(2, juce::jmin(totalSamples, juce::jmax(start + length, 2 * result.audio.getNumSamples())), true, true);
        for (int channel = 0; channel < 2; ++channel)
            result.audio.copyFrom(channel, start, block, channel, 0, length);
        rendered = start + length;
        if (settings.tailUntilQuiet)
            quietEnd.follow(block, start);

        if (progress)
            progress(settings.tailUntilQuiet ? juce::jmin(0.99, static_cast<double>(rendered) / static_cast<double>(eventsEnd + rate))
                                             : static_cast<double>(rendered) / totalSamples);
    }
    // The quiet end counts samples from the start of the render, so it is directly the final
    // length. Without it, the length is everything rendered.
    const int length = quietEnd.reached() ? static_cast<int>(quietEnd.end()) : rendered;
    // Trims to the final length and keeps the content.
    result.audio.setSize(2, length, true, false, true);

    // High-resolution elapsed time of the block loop only, without the preparation before it.
    result.renderCpuSeconds = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - started);
    processor.releaseResources();
    processor.setPlayHead(nullptr);
    // Peak over both channels of the kept audio; an empty render gives 0.
    result.peak = length > 0 ? result.audio.getMagnitude(0, length) : 0.0f;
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

// Converts beats to seconds at the tempo: at 120 bpm a beat is 0.5 s, so a note at beat 2 lasting
// 1.9 beats runs from 1.0 s to 1.95 s. Each note becomes a note-on and note-off pair on channel 1.
// After pairing, sort puts the events in time order, which renderPerformance's forward-only event
// scan relies on.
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
        // The soft pass starts at beat 0 and the hard pass at beat 8. Within each pass the chord
        // lasts 1.9 beats and ends before the melody starts at beat 2, and each melody note lasts
        // 0.45 beats of its half-beat slot.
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

    // Copies the static table into the vector that sequenceOf takes.
    return sequenceOf({ std::begin(notes), std::end(notes) }, bpm);
}
