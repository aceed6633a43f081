#pragma once

#include "wavetables/LowPassingThread.h"
#include "wavetables/WaveTableCache.h"
#include "wavetables/WaveTableSlot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Frames made by a source other than a file: frames × 2048 samples, or an error text.
struct GeneratedFrames
{
    std::vector<float> samples;
    int frames = 0;
    std::optional<bool> frameInterpolation;
    juce::String error; // non-empty: the source could not build the frames
};

// Builds the frames for the body of a name: the expression text of an "expression_" name, the
// oscillator index of a "spline_to_wave_osc_" name. Runs on the thread that selects the table.
using WaveTableFrameSource = std::function<GeneratedFrames(const juce::String& body)>;

// The wavetables of one plug-in instance's three oscillators: which table each plays, the
// names a patch stores, and the way from a name to a playing table. Every voice's oscillator
// of slot s plays slot(s) (see WaveTableSlot for the audio side).
//
// changeWaveTableTo runs on the message thread or a loader thread, never on the audio thread:
// a file is read and an expression computed there, the table is installed when it is playable,
// and it is band-limited afterwards on the slot's LowPassingThread while it already plays.
class OscillatorWaveTables
{
public:
    static constexpr int numOscillators = 3;

    explicit OscillatorWaveTables(WaveTableCache& cache = WaveTableCache::shared());
    ~OscillatorWaveTables();
    OscillatorWaveTables(const OscillatorWaveTables&) = delete;
    OscillatorWaveTables& operator=(const OscillatorWaveTables&) = delete;

    // The sources of expression and spline tables; without one, such names fail to load.
    void setExpressionSource(WaveTableFrameSource source);
    void setSplineSource(WaveTableFrameSource source);

    // The user's wavetable folders (the setting "WaveTablePaths"); the fixed folders are added.
    void setUserFolders(const juce::StringArray& folders);
    juce::StringArray getUserFolders() const;
    juce::StringArray getSearchFolders() const;

    struct Change
    {
        bool changed = false;  // the slot plays the named table (possibly the one it had)
        juce::String message;  // for the parameter display when the table could not be loaded
    };

    // Makes every voice's oscillator `oscillator` (0-2) play the named table. An empty name
    // does nothing. A name that is no spline name is remembered as the oscillator's wavetable
    // name (even when loading fails, so that a patch keeps it). When the table cannot be had,
    // the oscillator keeps its table and the message is "failed to load wavetable for osc "
    // followed by oscillator + 1 (an expression's own error text when it has one).
    Change changeWaveTableTo(int oscillator, const juce::String& name);

    WaveTableSlot& slot(int oscillator) { return slots[index(oscillator)]; }
    const WaveTableSlot& slot(int oscillator) const { return slots[index(oscillator)]; }

    // The last selected name that is no spline name (what a patch stores).
    juce::String getWaveTableName(int oscillator) const;
    void setWaveTableName(int oscillator, const juce::String& name);
    // The text of the expression last selected for the oscillator.
    juce::String getCurrentExpression(int oscillator) const;
    // The name of the table the oscillator plays now.
    juce::String getPlayingName(int oscillator) const;

    // Frees replaced tables that no voice holds any more. The voices move to a new table at
    // their next block, so a message-thread timer calling this frees the old one soon after a
    // change instead of at the slot's next change.
    void releaseRetiredTables();

    // Blocks until the background band-limiting of every slot is done (tests, benchmarks).
    void waitForBandLimiting() { lowPassing.waitUntilIdle(); }

    static juce::String failureMessage(int oscillator);

private:
    struct Loaded
    {
        std::shared_ptr<WaveTable> table;
        juce::String error;
    };

    static size_t index(int oscillator);
    Loaded load(int oscillator, const juce::String& name);
    Loaded loadFile(int oscillator, const juce::String& name);
    Loaded loadGenerated(int oscillator, const juce::String& name, const WaveTableFrameSource& source, bool cached);
    void namesInUse(std::set<juce::String>& names) const;

    WaveTableCache& cache;
    WaveTableAsyncLowPassHandler lowPassing;
    std::array<WaveTableSlot, numOscillators> slots;

    std::mutex changeLock; // one change at a time per instance; never taken by the audio thread

    mutable std::mutex stateLock; // the fields below; held briefly, never while loading
    WaveTableFrameSource expressionSource;
    WaveTableFrameSource splineSource;
    juce::StringArray userFolders;
    std::array<juce::String, numOscillators> storedNames;
    std::array<juce::String, numOscillators> expressions;
    std::array<juce::String, numOscillators> playingNames;
    std::array<int32_t, numOscillators> splineLoadNumbers {};

    int cacheUserId;
};
