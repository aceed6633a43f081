#pragma once

#include "wavetables/LowPassingThread.h"
#include "wavetables/WaveTableCache.h"
#include "wavetables/WaveTableSlot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Frames made by a source other than a file: frames × 2048 samples, or an error text.
struct GeneratedFrames
{
    std::vector<float> samples;
    int frames = 0;
    std::optional<bool> frameInterpolation;
    juce::String error;  // non-empty: the source could not build the frames
    juce::String notice; // non-empty: frames were built, but not all the text asked for
};

// Builds the frames for the body of a name: the expression text of an "expression_" name, the
// oscillator index of a "spline_to_wave_osc_" name. Runs on the thread that selects the table.
using WaveTableFrameSource = std::function<GeneratedFrames(const juce::String& body)>;

// The wavetables of one plug-in instance's three oscillators: which table each plays, the
// names a patch stores, and the way from a name to a playing table. Every voice's oscillator
// of slot s plays slot(s) (see WaveTableSlot for the audio side).
//
// changeWaveTableTo runs on a loader or command thread, never on the audio thread: a file is
// read and an expression computed there, the table is installed when it is playable, and it is
// band-limited afterwards on the slot's LowPassingThread while it already plays. The message
// thread, which must never wait for that, asks with requestWaveTable: the instance's own
// loader thread makes the change, and the table arrives when it is built.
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
        bool changed = false;    // the slot plays the named table (possibly the one it had)
        juce::String message;    // for the parameter display: why the table could not be had in full
        bool superseded = false; // a later change of the oscillator took over before this one finished
    };

    // Makes every voice's oscillator `oscillator` (0-2) play the named table, in place of any
    // request still waiting for the oscillator. An empty name does nothing. A name that is no
    // spline name is remembered as the oscillator's wavetable name (even when loading fails,
    // so that a patch keeps it). When the table cannot be had, the oscillator keeps its table
    // and the message is "failed to load wavetable for osc " followed by oscillator + 1 (an
    // expression's own error text when it has one). An expression that raises while it is
    // evaluated is played all the same (what it computed before the error), with its message.
    Change changeWaveTableTo(int oscillator, const juce::String& name);

    // Any thread but the audio thread, without waiting: the oscillator takes the name at once
    // (getWaveTableName) and the table when the instance's loader thread has read or computed
    // it; the hand-over to the voices is changeWaveTableTo's. A later request or change for the
    // oscillator supersedes this one. An empty name, or the name of the table the oscillator
    // plays, does nothing more.
    void requestWaveTable(int oscillator, const juce::String& name);
    // Blocks until no request is waiting or being loaded.
    void waitForRequests();
    // Told on the loader thread of each requested change it made or could not make (not of one
    // that was superseded). Set it before the first request; cleared, it waits for a report that
    // is running, so that none reaches an owner that is going away.
    using ChangeReport = std::function<void(int oscillator, const Change& change)>;
    void setChangeReport(ChangeReport report);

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
        juce::String error; // without a table: why; with one: what of it is missing
    };

    static size_t index(int oscillator);
    // A new generation for the oscillator's changes; drops a request that waits for it.
    uint64_t supersede(int oscillator);
    Change change(int oscillator, const juce::String& name, uint64_t generation);
    // The oscillator plays the named table already (the cached one of that name).
    bool isPlaying(int oscillator, const juce::String& name);
    void runLoader();
    Loaded load(int oscillator, const juce::String& name);
    Loaded loadFile(int oscillator, const juce::String& name);
    Loaded loadGenerated(int oscillator, const juce::String& name, const WaveTableFrameSource& source, bool cached);
    void namesInUse(std::set<juce::String>& names) const;

    WaveTableCache& cache;
    WaveTableAsyncLowPassHandler lowPassing;
    std::array<WaveTableSlot, numOscillators> slots;

    // Installs one change at a time per instance; held only for the install, never while a
    // table is read or computed, and never by the audio thread.
    std::mutex changeLock;

    mutable std::mutex stateLock; // the fields below; held briefly, never while loading
    WaveTableFrameSource expressionSource;
    WaveTableFrameSource splineSource;
    juce::StringArray userFolders;
    std::array<juce::String, numOscillators> storedNames;
    std::array<juce::String, numOscillators> expressions;
    std::array<juce::String, numOscillators> playingNames;
    std::array<int32_t, numOscillators> splineLoadNumbers {};
    // Every change and request of an oscillator takes the next number; a change installs only
    // while its number is the newest, so an older one finishing late never undoes a newer one.
    std::array<uint64_t, numOscillators> generations {};

    struct Request
    {
        juce::String name;
        uint64_t generation = 0;
    };
    std::mutex loaderLock; // the fields below
    std::condition_variable loaderWake;
    std::condition_variable loaderIdle;
    std::array<std::optional<Request>, numOscillators> requests;
    bool loaderBusy = false;
    bool loaderStopping = false;
    std::thread loader; // started by the first request

    std::mutex reportLock;
    ChangeReport report;

    int cacheUserId;
};
