/*
 * Tests how the processor saves and restores a patch as a text document, and what a load or save
 * does to the sound, to listeners and to the host. Small helpers turn getStateInformation into a
 * string, feed a string to setStateInformation, and render a fixed phrase offline, so two
 * processors can be compared sample for sample. The tests cover round trips, the fallbacks for
 * missing elements, wavetables that arrive after the load returns, refused documents, spline shape
 * documents and files, and loads or saves that run while the audio thread plays. Changes meant for
 * the editor or the host reach them only when deliverMessageThreadChanges runs, so several tests
 * call it explicitly.
 */
#include "engine/OndrelVoice.h"
#include "engine/PluginProcessor.h"
#include "persistence/ShapeFiles.h"
#include "support/AllocationCounter.h"
#include "support/LockHeldElsewhere.h"
#include "support/PatchFixtures.h"
#include "support/RecordingListener.h"
#include "wavetables/WaveTableNames.h"

#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The saved state is text, so returning it as a string lets the tests compare whole documents byte
// for byte.
std::string stateOf(OndrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toString().toStdString();
}

void load(OndrelAudioProcessor& processor, const std::string& document)
{
    processor.setStateInformation(document.data(), static_cast<int>(document.size()));
}

juce::String defaultPatchFixture()
{
    // loadFileAsString gives an empty string when the file is missing, and the first test asserts
    // against that.
    return juce::File(ONDREL_SOURCE_DIR "/resources/DefaultPatch.ondrelpreset").loadFileAsString();
}

// Three notes seven semitones apart (45, 52 and 59) start 0.3 s apart and each is held 0.2 s.
// Controller 1, the mod wheel, moves to 90 at 0.5 s, so the render also depends on a controller.
juce::MidiMessageSequence phrase()
{
    juce::MidiMessageSequence events;
    for (int i = 0; i < 3; ++i)
    {
        events.addEvent(juce::MidiMessage::noteOn(1, 45 + 7 * i, 0.8f), 0.05 + 0.3 * i);
        events.addEvent(juce::MidiMessage::noteOff(1, 45 + 7 * i), 0.25 + 0.3 * i);
    }
    events.addEvent(juce::MidiMessage::controllerEvent(1, 1, 90), 0.5);
    return events;
}

juce::AudioBuffer<float> render(OndrelAudioProcessor& processor)
{
    RenderSettings settings;
    settings.tailSeconds = 0.4;
    settings.blockSize = 256;
    return renderPerformance(processor, phrase(), settings).audio;
}

// The comparison is exact, with no tolerance: a restored patch must reproduce every sample, so any
// state the load dropped shows up as a difference.
bool sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}

float peakOf(const juce::AudioBuffer<float>& audio)
{
    // getMagnitude is the largest absolute sample across all channels; the tests use it to show
    // that a render is not silent.
    return audio.getMagnitude(0, audio.getNumSamples());
}
} // namespace

TEST(PatchState, AFreshInstanceSavesTheDefaultPatchByteForByte)
{
    OndrelAudioProcessor processor;
    const auto fixture = defaultPatchFixture();
    // ASSERT ends the test when the fixture is missing, instead of comparing against an empty
    // string.
    ASSERT_TRUE(fixture.isNotEmpty());
    EXPECT_EQ(stateOf(processor), fixture.toStdString());

    // The values are today's defaults, so the sound of a fresh instance is what it was.
    for (const auto& entry : kDefaultPatchValues)
        EXPECT_EQ(processor.getParameterHandler().getValue(entry.index), entry.value) << entry.index;
}

TEST(PatchState, SaveLoadSaveGivesTheSameTextAndTheSameSound)
{
    OndrelAudioProcessor original;
    makeRichPatch(original);
    const std::string saved = stateOf(original);

    OndrelAudioProcessor restored;
    load(restored, saved);
    EXPECT_EQ(stateOf(restored), saved);

    // The checks below show what the rich patch carries: comments, filter type 4, monophonic mode,
    // a classic shape, an envelope-to-cutoff modulation and an aux modulation on resonance.
    EXPECT_EQ(restored.getComments(), original.getComments());
    EXPECT_EQ(restored.getFilterType(), 4);
    EXPECT_EQ(restored.getSynthesizer().getRequestedNoteMode(), OndrelSynthesizer::Monophonic);
    // Voices and their slaves must also receive the loaded shapes and modulations, not only the
    // first voice.
    EXPECT_EQ(restored.getVoice(7).getSlave(2).getClassicShape(0), 3) << "slaves take the shapes too";
    EXPECT_TRUE(restored.getVoice(31).getSlave(3).getModulationList().hasModulation(modulation::FilterCutoff, modulation::envelopeSource(1)));
    EXPECT_EQ(restored.getParameterHandler().getAuxModulationForModdedParam(params::filter_resonance).size(), 1u);

    const auto expected = render(original);
    const auto actual = render(restored);
    // A peak above 0.01 rules out two silent renders matching trivially.
    EXPECT_GT(peakOf(expected), 0.01f);
    EXPECT_TRUE(sameAudio(expected, actual)) << "a restored patch must sound like the one saved";
}

TEST(PatchState, ElementsMissingFromADocumentFollowTheLoadRules)
{
    OndrelAudioProcessor processor;
    makeRichPatch(processor);
    auto& parameters = processor.getParameterHandler();
    // These values are set before the load and the document does not mention them: the mod wheel
    // at 0.6, and three oscillator splines with data_1 at 0.5. They show which state a load keeps
    // and which it replaces.
    parameters.setParam(params::mod_wheel, 0.6);
    const std::string shape = "<Spline><spline><data_1 value=\"0.5\"/></spline></Spline>";
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(processor.xmlToSpline(n, shape, false));

    // No wavetable names, no oscillator spline 1, a sparse params element, no matrix, no aux.
    load(processor, "<NotOndrel splineEnvelopeCycleModes2=\"3\"><oscillatorSpline_0/><oscillatorSpline_2><data_2 value=\"0.25\"/>"
                    "</oscillatorSpline_2><params><data_1 value=\"0.5\"/></params></NotOndrel>");

    EXPECT_EQ(parameters.getValue(params::filter_cutoff), 0.5);
    EXPECT_EQ(parameters.getValue(params::filter_resonance), 0.0) << "absent values become 0, not their defaults";
    EXPECT_EQ(parameters.getValue(params::volume), 0.0);
    EXPECT_EQ(parameters.getValue(params::mod_wheel), 0.6) << "the mod wheel stays where the player left it";
    // With their attributes absent, the filter type falls back to 1, classic shape 0 to 2, and the
    // note mode to 0.
    EXPECT_EQ(processor.getFilterType(), 1);
    EXPECT_EQ(processor.getClassicShape(0), 2);
    EXPECT_EQ(processor.getSynthesizer().getRequestedNoteMode(), 0);
    EXPECT_TRUE(processor.getComments().isEmpty());
    // With no matrix and no aux element, the load clears the modulations of every voice and slave
    // instead of keeping the old ones.
    EXPECT_TRUE(processor.getVoice(3).getSlave(1).getModulationList().getSlots().empty());
    EXPECT_TRUE(processor.getFirstVoice().getModulationList().getSlots().empty());
    EXPECT_TRUE(parameters.getModdedParams().empty());
    EXPECT_TRUE(parameters.getModulationSlotAuxModulations().empty());

    const auto spline = [&](int n) { return juce::String(processor.splineToXml(n, false)); };
    EXPECT_FALSE(spline(0).contains("data_")) << "a present element replaces the shape";
    EXPECT_TRUE(spline(1).contains("<data_1 value=\"0.5\"/>")) << "a missing element keeps it";
    // A present spline element holds only the points it lists: oscillator 2 gets data_2 and loses
    // its earlier data_1.
    EXPECT_TRUE(spline(2).contains("<data_2 value=\"0.25\"/>") && !spline(2).contains("data_1 "));
    // An attribute the load does not know survives into the next save.
    EXPECT_TRUE(juce::String(stateOf(processor)).contains("splineEnvelopeCycleModes2=\"3\""));
}

TEST(PatchState, WavetableNamesOfOscillatorsNotOnWavetablesAreStored)
{
    OndrelAudioProcessor processor;
    // Wavetable names are kept Base64-encoded in wave_table_N attributes, so the test encodes the
    // path the same way.
    const auto name = juce::Base64::toBase64("/somewhere/else/pad.wav");
    load(processor, "<Ondrel wave_table_1=\"" + name.toStdString() + "\"><params/></Ondrel>");
    EXPECT_EQ(processor.getStoredWaveTableName(1), "/somewhere/else/pad.wav");

    // Older presets have no names: the stored ones stay.
    load(processor, "<Ondrel><params/></Ondrel>");
    EXPECT_EQ(processor.getStoredWaveTableName(1), "/somewhere/else/pad.wav");
}

// Oscillator 1 on the wavetable type with a table of its own, half way through its frames.
void useExpressionTable(OndrelAudioProcessor& processor, const juce::String& expression)
{
    // 0.02 is the value that the choice test maps to "wavetable" for this oscillator.
    processor.getParameterHandler().setParam(params::osc_type(0), 0.02);
    processor.getParameterHandler().setParam(params::osc_wt_pos(0), 0.5);
    // A failed ASSERT inside a helper returns only from the helper; the calling test goes on and
    // its own checks then fail.
    ASSERT_TRUE(processor.changeWaveTableTo(0, expressionWaveTableName(expression)));
}

const juce::String fadingSaw = "sin(2*pi*w)*(1-z)+z*saw(w)";

TEST(PatchState, AWavetableOscillatorRestoresItsTableAndItsSound)
{
    OndrelAudioProcessor original;
    makeRichPatch(original);
    useExpressionTable(original, fadingSaw);
    const std::string saved = stateOf(original);

    OndrelAudioProcessor restored;
    load(restored, saved);
    restored.waitForWaveTables(); // the table arrives when it is built, after the load returned
    EXPECT_EQ(restored.getWaveTables().getPlayingName(0), expressionWaveTableName(fadingSaw)) << "the table itself, not only its name";
    // The stored names of all three oscillators must survive, including those of oscillators not
    // on the wavetable type.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(restored.getStoredWaveTableName(n), original.getStoredWaveTableName(n)) << "oscillator " << n;
    EXPECT_EQ(stateOf(restored), saved);

    // This processor has the same oscillator settings but no expression table. Its render must
    // differ, which shows that the match above depends on restoring the table.
    OndrelAudioProcessor onInitTable;
    makeRichPatch(onInitTable);
    onInitTable.getParameterHandler().setParam(params::osc_type(0), 0.02);
    onInitTable.getParameterHandler().setParam(params::osc_wt_pos(0), 0.5);

    const auto expected = render(original);
    EXPECT_TRUE(sameAudio(expected, render(restored))) << "a restored wavetable patch must sound like the one saved";
    EXPECT_FALSE(sameAudio(expected, render(onInitTable))) << "the fixture must make the table audible";
}

TEST(PatchState, AWavetableNameThatPointsNowhereKeepsThePlayingTableAndSaysWhy)
{
    OndrelAudioProcessor reference;
    useExpressionTable(reference, fadingSaw);

    OndrelAudioProcessor processor;
    useExpressionTable(processor, fadingSaw);
    // The saved document carries the table's name in Base64. Swapping it for a path that does not
    // exist makes the load look for a file it cannot find.
    auto document = juce::String(stateOf(processor));
    const auto storedName = juce::Base64::toBase64(expressionWaveTableName(fadingSaw));
    ASSERT_TRUE(document.contains(storedName));
    const juce::String missing = "/nowhere/moved-away.wav";
    document = document.replaceFirstOccurrenceOf(storedName, juce::Base64::toBase64(missing));
    // Cleared so that the message checked below can only come from this load.
    processor.getEventAggregator()->setParameterDisplayText("");

    load(processor, document.toStdString());
    processor.waitForWaveTables(); // the name is looked for after the load returned
    EXPECT_EQ(processor.getEventAggregator()->getParameterDisplayText(), "failed to load wavetable for osc 1");
    EXPECT_EQ(processor.getWaveTables().getPlayingName(0), expressionWaveTableName(fadingSaw));
    EXPECT_EQ(processor.getStoredWaveTableName(0), missing) << "the patch keeps its name, so that it saves it again";
    // The reference never loaded anything, so it plays the untouched table.
    EXPECT_TRUE(sameAudio(render(processor), render(reference))) << "the oscillator must go on playing its table";
}

TEST(PatchState, ARefusedDocumentChangesNothingAndTellsNoOne)
{
    OndrelAudioProcessor processor;
    makeRichPatch(processor);
    const std::string before = stateOf(processor);
    // Delivers what makeRichPatch queued, so the listener hears only what the loads below cause.
    processor.deliverMessageThreadChanges();
    RecordingListener events;
    events.listenTo(processor.getEventAggregator(), PatchLoaded);
    events.listenTo(processor.getEventAggregator(), LookChanged);
    events.listenTo(processor.getEventAggregator(), ParameterChanged);

    // Dropping the last 40 characters cuts off the document's closing tags.
    const std::string cut = before.substr(0, before.size() - 40);
    // Empty text, text that is not XML, the cut document and mismatched tags are each passed to
    // both entry points.
    for (const std::string& refused : { std::string(), std::string("garbage"), cut, std::string("<a><b></a>") })
    {
        load(processor, refused);
        // loadPatch gives back a non-empty result for each refused document.
        EXPECT_EQ(processor.loadPatch(refused.data(), refused.size()).empty(), false);
    }
    // A null pointer with size 0, and a negative size, are passed as well.
    processor.setStateInformation(nullptr, 0);
    processor.setStateInformation(before.data(), -5);
    EXPECT_EQ(stateOf(processor), before);
    processor.deliverMessageThreadChanges();
    EXPECT_TRUE(events.received.empty());

    load(processor, before);
    // A good load sends PatchLoaded with 0 and LookChanged with 1, each exactly once.
    EXPECT_EQ(events.count(PatchLoaded, 0), 1);
    EXPECT_EQ(events.count(LookChanged, 1), 1);
    // The editor hears of every value, changed or not, from the message thread's next turn.
    processor.deliverMessageThreadChanges();
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_EQ(events.count(ParameterChanged, index), 1) << index;
}

TEST(PatchState, NoteModeTakesEffectAtTheNextBlockWhileVoicesSound)
{
    OndrelAudioProcessor processor;
    // Both notes start at sample 0 of the first 256-sample block, so two voices sound when it
    // ends.
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 0);
    processor.processBlock(buffer, midi);
    midi.clear();

    const auto sounding = [&] {
        int count = 0;
        for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
            count += processor.getVoice(i).isVoiceActive() ? 1 : 0;
        return count;
    };
    ASSERT_EQ(sounding(), 2);
    load(processor, "<Ondrel note_mode=\"2\"/>");
    EXPECT_EQ(sounding(), 2) << "the load itself stops no voice";
    // Only the requested mode changes at load; the active mode stays 0 until the next processBlock
    // applies it at a block boundary.
    EXPECT_EQ(processor.getSynthesizer().getNoteMode(), 0);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getSynthesizer().getNoteMode(), 2);
}

TEST(PatchState, ShapeDocumentsSelectTheirSplineByIndexAndKind)
{
    OndrelAudioProcessor processor;
    // The bool selects the kind of spline. Shape 0 of one kind and shape 3 of the other get
    // distinct points, so the checks below can tell which spline was read.
    ASSERT_TRUE(processor.xmlToSpline(0, "<Spline><spline><data_5 value=\"0.125\"/></spline></Spline>", false));
    ASSERT_TRUE(processor.xmlToSpline(3, "<Spline><spline><data_6 value=\"0.5\"/></spline></Spline>", true));

    EXPECT_EQ(processor.splineToXml(7, false), processor.splineToXml(0, false)) << "an index beyond the kind selects shape 0";
    EXPECT_NE(juce::String(processor.splineToXml(0, false)).indexOf("<data_5 value=\"0.125\"/>"), -1);
    EXPECT_NE(juce::String(processor.splineToXml(3, true)).indexOf("<data_6 value=\"0.5\"/>"), -1);
    // A negative index also falls back to shape 0.
    EXPECT_EQ(processor.splineToXml(-1, true), processor.splineToXml(0, true));
    EXPECT_NE(processor.splineToXml(0, true), processor.splineToXml(3, true));

    const std::string before = processor.splineToXml(0, false);
    // Empty text, a root with no spline element, unclosed tags and a document with a DOCTYPE are
    // each refused, and shape 0 must stay as it was.
    for (const char* unusable : { "", "<Spline/>", "<Spline><spline>", "<!DOCTYPE x><Spline><spline/></Spline>" })
        EXPECT_FALSE(processor.xmlToSpline(0, unusable, false)) << unusable;
    EXPECT_EQ(processor.splineToXml(0, false), before);
}

TEST(PatchState, ShapeFilesLiveInTheShapesFolderAndBuiltInNamesLoadToo)
{
    OndrelAudioProcessor processor;
    const auto folder = shapefiles::folder(processor.getSettings());
    EXPECT_EQ(folder, PropertyProxy::getSettingsFile().getParentDirectory().getChildFile("shapes"));
    const auto file = folder.getChildFile(juce::String("wobble") + shapefiles::extension);
    // Deleting the folder first makes the save below responsible for creating it.
    folder.deleteRecursively();

    // A name with the "init:" prefix loads a built-in shape rather than a file.
    ASSERT_TRUE(processor.loadSplineShape(2, true, "init:pulse"));
    ASSERT_TRUE(processor.saveSplineShape(2, true, file)) << "the folder is made when a shape is saved";
    EXPECT_EQ(file.loadFileAsString(), juce::String(processor.splineToXml(2, true)));

    ASSERT_TRUE(processor.loadSplineShape(0, false, file.getFullPathName()));
    EXPECT_EQ(processor.splineToXml(0, false), processor.splineToXml(2, true));
    // A bare name with no path also finds a built-in shape, here compared with the text from
    // getInitShape.
    ASSERT_TRUE(processor.loadSplineShape(1, false, "triangle"));
    EXPECT_EQ(juce::String(processor.splineToXml(1, false)), getInitShape("triangle"));

    const auto before = processor.splineToXml(0, false);
    EXPECT_FALSE(processor.loadSplineShape(0, false, folder.getChildFile("missing.quorelshape").getFullPathName()));
    EXPECT_EQ(processor.splineToXml(0, false), before);

    // displayName drops the "init:" prefix and the shape-file extension, and keeps any other
    // extension.
    EXPECT_EQ(shapefiles::displayName("init:sidechain_short"), "sidechain_short");
    EXPECT_EQ(shapefiles::displayName(file.getFullPathName()), "wobble");
    EXPECT_EQ(shapefiles::displayName("/a/b/plain.xml"), "plain.xml");
    folder.deleteRecursively();
}

TEST(PatchThreads, LoadsWhileTheRenderRunsNeverHalfApplyAndNeverStopTheRender)
{
    OndrelAudioProcessor processor;
    makeRichPatch(processor);
    const std::string rich = stateOf(processor);
    const std::string plain = defaultPatchFixture().toStdString();
    processor.prepareToPlay(48000.0, 256);

    std::atomic<bool> loading { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread render([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // The loop runs at least four blocks even if every load finishes first, then stops once
        // loading is false.
        for (int i = 0; loading || i < 4; ++i)
        {
            midi.clear();
            // A note-on every eighth block and all notes off five blocks later keep voices
            // starting and stopping during the loads.
            if (i % 8 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 40 + i % 30, 0.8f), 3);
            if (i % 8 == 5)
                midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 256; ++s)
                    if (!std::isfinite(buffer.getSample(c, s)))
                        finite = false;
            ++blocks;
        }
    });

    // The 60 loads alternate between the two patches, so the last one, i = 59, loads the plain
    // patch that the final check expects.
    for (int i = 0; i < 60; ++i)
        load(processor, i % 2 == 0 ? rich : plain);
    loading = false;
    render.join();

    EXPECT_TRUE(finite);
    // The render stops after four blocks if loading is already false by then, so more than four
    // shows that it ran alongside the loads.
    EXPECT_GT(blocks.load(), 4);
    EXPECT_EQ(stateOf(processor), plain) << "the last load is the patch, whole";
}

namespace
{
// What a host keeps of each parameter: the last value the plug-in reported, and the threads
// it was reported on.
struct HostCopy : juce::AudioProcessorListener
{
    std::map<int, float> reported;
    std::set<std::thread::id> threads;

    // Each call overwrites the entry for its index, so the map keeps only the last value reported.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        reported[index] = value;
        threads.insert(std::this_thread::get_id());
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Exact float comparison: an index counts as changed when its host value differs at all from the
// snapshot.
std::map<int, float> changedHostValues(const std::array<float, kNumParameters>& before, OndrelAudioProcessor& processor)
{
    std::map<int, float> changed;
    for (int index = 0; index < kNumParameters; ++index)
        if (processor.getParameter(index) != before[static_cast<size_t>(index)])
            changed[index] = processor.getParameter(index);
    return changed;
}

std::array<float, kNumParameters> hostValuesOf(OndrelAudioProcessor& processor)
{
    std::array<float, kNumParameters> values {};
    for (int index = 0; index < kNumParameters; ++index)
        values[static_cast<size_t>(index)] = processor.getParameter(index);
    return values;
}
} // namespace

// An LV2 host's copy of a value changes only when the plug-in reports it: after a load the
// plug-in reports every value the load changed, and only those, from the message thread.
TEST(PatchState, ALoadReportsEveryValueItChangedToTheHostFromTheMessageThread)
{
    OndrelAudioProcessor source;
    makeRichPatch(source);
    const std::string rich = stateOf(source);

    struct Case
    {
        const char* what;
        bool onAnotherThread;
    };
    for (const auto& c : { Case { "loaded on the message thread", false }, Case { "loaded on a host thread", true } })
    {
        OndrelAudioProcessor processor;
        processor.prepareToPlay(48000.0, 256);
        HostCopy host;
        processor.addListener(&host);
        const auto before = hostValuesOf(processor);

        if (c.onAnotherThread)
        {
            // The load runs and finishes on its own thread; the join lets the check below see
            // everything it did.
            std::thread([&] { load(processor, rich); }).join();
            EXPECT_TRUE(host.reported.empty()) << c.what << ": nothing is reported off the message thread";
            // The queued reports are delivered here, on the test's thread.
            processor.deliverMessageThreadChanges();
        }
        else
        {
            load(processor, rich);
        }
        const auto expected = changedHostValues(before, processor);
        // A rich patch changes many values, and more than ten reports shows that reporting covers
        // the whole load.
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(host.reported, expected) << c.what;
        EXPECT_EQ(host.threads, (std::set<std::thread::id> { std::this_thread::get_id() })) << c.what;

        // The same patch again changes nothing, so it reports nothing.
        host.reported.clear();
        load(processor, rich);
        processor.deliverMessageThreadChanges();
        EXPECT_TRUE(host.reported.empty()) << c.what;
        // Removed before host goes out of scope at the end of the iteration.
        processor.removeListener(&host);
    }
}

namespace
{
std::vector<int> heldNotes(OndrelAudioProcessor& processor)
{
    std::vector<int> notes;
    // A voice counts only while its key is down and it has a note. The notes are sorted so they
    // compare with the ascending lists in the cases.
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
        if (processor.getVoice(i).isKeyDown() && processor.getVoice(i).getCurrentNote() >= 0)
            notes.push_back(processor.getVoice(i).getCurrentNote());
    std::sort(notes.begin(), notes.end());
    return notes;
}

bool anyVoiceSounds(OndrelAudioProcessor& processor)
{
    for (int i = 0; i < OndrelAudioProcessor::numVoices; ++i)
        if (processor.getVoice(i).getCurrentNote() >= 0)
            return true;
    return false;
}
} // namespace

// Hosts save during playback (autosave, undo points). A save never makes the render skip a
// block: a skipped block is a gap in the sound, and a note-off lost with it a stuck note.
TEST(PatchThreads, SavesDuringPlaybackNeverSilenceAHeldChordAndEveryNoteEnds)
{
    OndrelAudioProcessor processor;
    makeRichPatch(processor);
    // Polyphonic mode lets all three notes of each chord sound at once.
    processor.getSynthesizer().setNoteMode(OndrelSynthesizer::Polyphonic);
    processor.prepareToPlay(48000.0, 256);
    processor.waitForWaveTables();

    std::atomic<bool> playing { true };
    std::atomic<int> saves { 0 };
    // Saves back to back for the whole performance, counting each one.
    std::thread saver([&] {
        while (playing)
        {
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            ++saves;
        }
    });

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    int silentWhileHeld = 0, heldBlocks = 0;
    for (int chord = 0; chord < 12; ++chord)
    {
        // Roots rise by three semitones per chord: chord 2 plays 54, 58 and 61.
        const int root = 48 + 3 * chord;
        for (int note : { root, root + 4, root + 7 })
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        for (int block = 0; block < 40; ++block)
        {
            processor.processBlock(buffer, midi);
            midi.clear();
            ++heldBlocks;
            // Any block that is entirely zero on channel 0 while the chord is held counts as a
            // gap.
            if (buffer.getMagnitude(0, 256) == 0.0f)
                ++silentWhileHeld;
        }
        for (int note : { root, root + 4, root + 7 })
            midi.addEvent(juce::MidiMessage::noteOff(1, note), 10);
        processor.processBlock(buffer, midi);
        midi.clear();
        // Wait for a save between chords, so that every chord plays beside saves.
        for (const int seen = saves.load(); saves.load() == seen;)
            std::this_thread::yield();
    }
    // Gives releases up to 400 blocks to finish, and stops early once no voice has a note.
    for (int block = 0; block < 400 && anyVoiceSounds(processor); ++block)
        processor.processBlock(buffer, midi);
    playing = false;
    saver.join();

    // The wait after each chord makes at least one save per chord.
    EXPECT_GT(saves.load(), 12);
    EXPECT_EQ(silentWhileHeld, 0) << "of " << heldBlocks << " blocks with a chord held";
    EXPECT_TRUE(heldNotes(processor).empty());
    EXPECT_FALSE(anyVoiceSounds(processor)) << "every note ends";
}

// A load holds the engine for a moment: a block that comes then is skipped, and its MIDI
// plays at the start of the next block instead of being lost. Neither allocates.
TEST(PatchThreads, TheMidiOfABlockSkippedForALoadPlaysAtTheStartOfTheNext)
{
    struct Case
    {
        const char* what;
        std::vector<int> heldBefore;
        std::vector<juce::MidiMessage> skipped;
        std::vector<int> heldAfter;
    };
    // 5000 volume controllers (CC 7) make the skipped block hold far more MIDI than a usual block.
    std::vector<juce::MidiMessage> flood;
    for (int i = 0; i < 5000; ++i)
        flood.push_back(juce::MidiMessage::controllerEvent(1, 7, i % 128));
    auto floodThenOffs = flood;
    floodThenOffs.push_back(juce::MidiMessage::noteOff(1, 60));
    floodThenOffs.push_back(juce::MidiMessage::noteOff(1, 67));
    // Each case holds some notes, sends one block of MIDI while the engine is held, and lists the
    // notes held once the following block has played.
    const Case cases[] = {
        { "note-ons", {}, { juce::MidiMessage::noteOn(1, 60, 0.8f), juce::MidiMessage::noteOn(1, 64, 0.8f) }, { 60, 64 } },
        { "note-offs", { 60, 64, 67 }, { juce::MidiMessage::noteOff(1, 64), juce::MidiMessage::noteOff(1, 67) }, { 60 } },
        { "a note played and released", { 60 }, { juce::MidiMessage::noteOn(1, 72, 0.8f), juce::MidiMessage::noteOff(1, 72) }, { 60 } },
        { "note-offs after a flood of controllers", { 60, 64, 67 }, floodThenOffs, { 64 } },
    };
    for (const auto& c : cases)
    {
        OndrelAudioProcessor processor;
        processor.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int note : c.heldBefore)
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        processor.processBlock(buffer, midi);
        midi.clear();
        ASSERT_EQ(heldNotes(processor), c.heldBefore) << c.what;

        int position = 0;
        for (const auto& message : c.skipped)
            midi.addEvent(message, (position++ * 7) % 256);
        {
            // LockHeldElsewhere keeps the processing lock taken while processBlock runs, so this
            // is the block that gets skipped.
            LockHeldElsewhere load(processor.getProcessingLock());
            const ScopedAllocationCounter allocations;
            processor.processBlock(buffer, midi);
            // Keeping the skipped MIDI must not allocate, even for the 5002 events of the flood
            // case.
            EXPECT_EQ(allocations.count(), 0) << c.what;
            EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f) << c.what << ": the block was skipped";
        }
        EXPECT_EQ(heldNotes(processor), c.heldBefore) << c.what << ": nothing played yet";

        midi.clear();
        {
            const ScopedAllocationCounter allocations;
            // This block has no MIDI of its own, so any change in the held notes comes from the
            // carried events.
            processor.processBlock(buffer, midi);
            EXPECT_EQ(allocations.count(), 0) << c.what;
        }
        // In the "a note played and released" case, 72 is played and released within the carried
        // events, so only 60 stays held.
        EXPECT_EQ(heldNotes(processor), c.heldAfter) << c.what;
    }
}
