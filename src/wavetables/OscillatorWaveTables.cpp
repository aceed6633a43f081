/*
 * Turns a wavetable name into a table playing in one of three oscillator slots. Every change first
 * takes a new generation number in supersede. change then loads the table from the cache, a file,
 * the expression source or the spline source without holding changeLock, and installs it only if
 * its number is still the newest, queuing band-limiting when the table lacks it. requestWaveTable
 * stores at most one request per oscillator and wakes a loader thread, started on the first
 * request, which calls change and passes results that were not superseded to the report. Where
 * changeLock and stateLock are both held, changeLock is taken first.
 */
#include "wavetables/OscillatorWaveTables.h"

#include "wavetables/WaveTableBuilder.h"
#include "wavetables/WaveTableFile.h"
#include "wavetables/WaveTableFolders.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>

// The cache calls back through namesInUse to learn which names the oscillators play; the id it
// returns is handed back in the destructor.
OscillatorWaveTables::OscillatorWaveTables(WaveTableCache& tableCache)
    : cache(tableCache),
      cacheUserId(cache.addUser([this](std::set<juce::String>& names) { namesInUse(names); }))
{
}

OscillatorWaveTables::~OscillatorWaveTables()
{
    {
        const std::lock_guard<std::mutex> lock(loaderLock);
        // Set under loaderLock, so a request arriving now neither queues nor starts the loader;
        // the join waits for any change already in progress.
        loaderStopping = true;
    }
    loaderWake.notify_all();
    if (loader.joinable())
        loader.join();
    cache.removeUser(cacheUserId);
}

size_t OscillatorWaveTables::index(int oscillator) { return static_cast<size_t>(std::clamp(oscillator, 0, numOscillators - 1)); }

juce::String OscillatorWaveTables::failureMessage(int oscillator)
{
    // Numbered from one for display: oscillator 0 gives "... osc 1".
    return "failed to load wavetable for osc " + juce::String(oscillator + 1);
}

void OscillatorWaveTables::setExpressionSource(WaveTableFrameSource source)
{
    const std::lock_guard<std::mutex> lock(stateLock);
    expressionSource = std::move(source);
}

void OscillatorWaveTables::setSplineSource(WaveTableFrameSource source)
{
    const std::lock_guard<std::mutex> lock(stateLock);
    splineSource = std::move(source);
}

void OscillatorWaveTables::setUserFolders(const juce::StringArray& folders)
{
    const std::lock_guard<std::mutex> lock(stateLock);
    userFolders = folders;
}

juce::StringArray OscillatorWaveTables::getUserFolders() const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return userFolders;
}

juce::StringArray OscillatorWaveTables::getSearchFolders() const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return getAllWaveTablePaths(userFolders);
}

juce::String OscillatorWaveTables::getWaveTableName(int oscillator) const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return storedNames[index(oscillator)];
}

void OscillatorWaveTables::setWaveTableName(int oscillator, const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(stateLock);
    storedNames[index(oscillator)] = name;
}

juce::String OscillatorWaveTables::getCurrentExpression(int oscillator) const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return expressions[index(oscillator)];
}

juce::String OscillatorWaveTables::getPlayingName(int oscillator) const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return playingNames[index(oscillator)];
}

void OscillatorWaveTables::namesInUse(std::set<juce::String>& names) const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    for (const auto& name : playingNames)
        if (name.isNotEmpty())
            names.insert(name);
}

void OscillatorWaveTables::releaseRetiredTables()
{
    for (auto& slot : slots)
        slot.releaseRetired();
}

// Bumps the number under stateLock, then drops a waiting request with a lower number under
// loaderLock. Example: a request numbered 4 waits, a direct change takes 5, and the request is
// discarded before the loader reaches it.
uint64_t OscillatorWaveTables::supersede(int oscillator)
{
    const auto osc = index(oscillator);
    uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock(stateLock);
        generation = ++generations[osc];
    }
    const std::lock_guard<std::mutex> lock(loaderLock);
    if (requests[osc] && requests[osc]->generation < generation)
        requests[osc].reset();
    return generation;
}

// Spline names never count as playing, so a spline is rebuilt each time it is asked for. The
// slot's table must be the very object the cache holds for the name.
bool OscillatorWaveTables::isPlaying(int oscillator, const juce::String& name)
{
    const std::lock_guard<std::mutex> changing(changeLock);
    const auto playing = slots[index(oscillator)].current();
    return kindOfWaveTableName(name) != WaveTableNameKind::Spline && name == getPlayingName(oscillator) && playing.table != nullptr
           && playing.table == cache.find(name);
}

OscillatorWaveTables::Change OscillatorWaveTables::changeWaveTableTo(int oscillator, const juce::String& name)
{
    // An empty name returns a default Change: not changed, no message, not superseded.
    if (name.isEmpty())
        return {};
    if (kindOfWaveTableName(name) != WaveTableNameKind::Spline)
        setWaveTableName(oscillator, name);
    return change(oscillator, name, supersede(oscillator));
}

void OscillatorWaveTables::requestWaveTable(int oscillator, const juce::String& name)
{
    if (name.isEmpty())
        return;
    if (kindOfWaveTableName(name) != WaveTableNameKind::Spline)
        setWaveTableName(oscillator, name);
    // Numbered before the isPlaying check, so even a request for the playing table cancels an
    // older waiting one: with A waiting and B playing, asking for B leaves B and drops A.
    const uint64_t generation = supersede(oscillator);
    // Nothing to build (a patch that names the table its oscillator plays): no work, and no
    // report of a change that is none.
    if (isPlaying(oscillator, name))
        return;
    {
        const std::lock_guard<std::mutex> lock(loaderLock);
        if (loaderStopping)
            return;
        // Two requests racing for one oscillator: the later number wins, whichever stores first.
        auto& waiting = requests[index(oscillator)];
        if (! waiting || waiting->generation < generation)
            waiting = Request { name, generation };
        // The loader starts lazily here, after the loaderStopping check, so no thread is started
        // that the destructor would not join.
        if (! loader.joinable())
            loader = std::thread([this] { runLoader(); });
    }
    loaderWake.notify_all();
}

void OscillatorWaveTables::waitForRequests()
{
    std::unique_lock<std::mutex> lock(loaderLock);
    // Also returns once the loader is stopping, so a waiter is not left blocked by a loader that
    // has quit with requests still stored.
    loaderIdle.wait(lock, [this] {
        return loaderStopping
               || (! loaderBusy && std::none_of(requests.begin(), requests.end(), [](const auto& r) { return r.has_value(); }));
    });
}

void OscillatorWaveTables::setChangeReport(ChangeReport newReport)
{
    const std::lock_guard<std::mutex> lock(reportLock);
    report = std::move(newReport);
}

void OscillatorWaveTables::runLoader()
{
    std::unique_lock<std::mutex> lock(loaderLock);
    for (;;)
    {
        loaderWake.wait(lock, [this] {
            return loaderStopping || std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.has_value(); });
        });
        if (loaderStopping)
            break;
        for (int osc = 0; osc < numOscillators; ++osc)
        {
            auto& waiting = requests[static_cast<size_t>(osc)];
            if (! waiting)
                continue;
            // The request is copied and its place emptied before unlocking, so a request for the
            // same oscillator that arrives during the load is kept and taken on the next pass.
            const Request request = *waiting;
            waiting.reset();
            // loaderBusy keeps waitForRequests waiting while the emptied place hides the work in
            // progress.
            loaderBusy = true;
            lock.unlock();

            const auto result = change(osc, request.name, request.generation);
            // A change found to be superseded reports nothing; the newer change reports its own
            // result if it came as a request.
            if (! result.superseded)
            {
                const std::lock_guard<std::mutex> reporting(reportLock);
                if (report)
                    report(osc, result);
            }

            lock.lock();
            loaderBusy = false;
            if (loaderStopping)
                break;
        }
        loaderIdle.notify_all();
    }
    loaderBusy = false;
    loaderIdle.notify_all();
}

OscillatorWaveTables::Change OscillatorWaveTables::change(int oscillator, const juce::String& name, uint64_t generation)
{
    const auto osc = index(oscillator);
    const auto kind = kindOfWaveTableName(name);
    // Compares against the latest number from supersede, read under stateLock each time because
    // another thread may bump it during the load.
    auto isNewest = [&] {
        const std::lock_guard<std::mutex> lock(stateLock);
        return generations[osc] == generation;
    };

    if (isPlaying(oscillator, name))
        return { true, {} };

    // Read or computed without the change lock, so that a newer change never waits for it.
    auto loaded = load(oscillator, name);
    if (loaded.table == nullptr)
    {
        // A failed load that was overtaken returns no message, so its failure text does not hide
        // the newer change's result.
        if (! isNewest())
            return { false, {}, true };
        // A source's own error text wins. An empty Loaded (file not found, unreadable contents, no
        // source, bad frame count) gets the generic message.
        return { false, loaded.error.isNotEmpty() ? loaded.error : failureMessage(oscillator) };
    }

    {
        const std::lock_guard<std::mutex> changing(changeLock);
        // Checked again under changeLock: a newer change that bumps the number after this point
        // must also wait for changeLock, so it installs later and its table wins.
        if (! isNewest())
            return { false, {}, true };
        const auto playing = slots[osc].current();
        // The slot's current interpolation setting is passed to the new table's
        // resolveFrameInterpolation, and the result is installed with the table.
        slots[osc].install(loaded.table, loaded.table->resolveFrameInterpolation(playing.interpolateFrames));
        // A table whose earlier band-limiting was dropped for a newer request gets its turn now.
        if (! loaded.table->hasBandLimitedLevels())
            lowPassing.bandLimitInBackground(loaded.table, oscillator);
        const std::lock_guard<std::mutex> lock(stateLock);
        playingNames[osc] = name;
        // Only expression names record their body as the current expression; file and spline
        // changes leave the last one in place.
        if (kind == WaveTableNameKind::Expression)
            expressions[osc] = waveTableNameBody(name);
    }
    cache.evictIfNeeded();
    return { true, loaded.error };
}

OscillatorWaveTables::Loaded OscillatorWaveTables::load(int oscillator, const juce::String& name)
{
    switch (kindOfWaveTableName(name))
    {
    case WaveTableNameKind::File:
        return loadFile(oscillator, name);
    case WaveTableNameKind::Expression:
    {
        std::unique_lock<std::mutex> lock(stateLock);
        // The source is copied under stateLock and called without it, so a slow expression does
        // not block the setters and getters.
        const auto source = expressionSource;
        lock.unlock();
        return loadGenerated(oscillator, name, source, true);
    }
    case WaveTableNameKind::Spline:
    {
        std::unique_lock<std::mutex> lock(stateLock);
        const auto source = splineSource;
        lock.unlock();
        return loadGenerated(oscillator, name, source, false);
    }
    }
    return {};
}

OscillatorWaveTables::Loaded OscillatorWaveTables::loadFile(int oscillator, const juce::String& name)
{
    if (auto cached = cache.find(name))
        return { cached, {} };

    const auto file = findWaveTableFile(name, getSearchFolders());
    // A missing file or unreadable contents return an empty Loaded, which change turns into the
    // failure message.
    if (file == juce::File())
        return {};
    auto contents = readWaveTableFile(file);
    if (! contents)
        return {};

    auto table = std::make_shared<WaveTable>(contents->frames);
    table->setFrameInterpolation(contents->frameInterpolation);
    // Fills level 0 now so the table plays at once, and queues the table on the oscillator's
    // band-limiting thread.
    lowPassing.createWaveTableSemiAsync(contents->samples.data(), table, oscillator);
    return { cache.insert(name, std::move(table)), {} };
}

OscillatorWaveTables::Loaded OscillatorWaveTables::loadGenerated(int oscillator, const juce::String& name,
                                                                 const WaveTableFrameSource& source, bool cached)
{
    // Expressions (cached true) are looked up by name first; splines (cached false) are always
    // built anew from the source.
    if (cached)
        if (auto table = cache.find(name))
            return { table, {} };
    if (! source)
        return {};

    const auto frames = source(waveTableNameBody(name));
    // A source error means no table; change passes the text on as the message.
    if (frames.error.isNotEmpty())
        return { nullptr, frames.error };
    // A notice goes with the table (an expression that raised part of the way), but only to the
    // change that built it: a later selection finds the table cached and plays it as it is.
    if (frames.frames < 1 || frames.frames > maxWaveTableFileFrames
        || frames.samples.size() != static_cast<size_t>(frames.frames) * WaveTable::frameLength)
        return {};

    const auto osc = index(oscillator);
    std::shared_ptr<WaveTable> table;
    if (cached)
    {
        table = std::make_shared<WaveTable>(frames.frames);
    }
    else
    {
        // A re-rendered shape keeps the identity of the table it replaces.
        const std::lock_guard<std::mutex> lock(stateLock);
        // The first spline for an oscillator records the load number its new table gets, and every
        // later spline for that oscillator is built with that same number.
        table = splineLoadNumbers[osc] == 0 ? std::make_shared<WaveTable>(frames.frames)
                                            : std::make_shared<WaveTable>(frames.frames, splineLoadNumbers[osc]);
        splineLoadNumbers[osc] = table->getLoadNumber();
    }
    table->setFrameInterpolation(frames.frameInterpolation);

    if (! cached)
    {
        // A shape is one frame: band-limiting it takes well under a millisecond, so it is
        // installed finished rather than unfiltered first.
        createWaveTable(frames.samples.data(), *table);
        // The spline table is returned without entering the cache and without the source's notice.
        return { table, {} };
    }
    lowPassing.createWaveTableSemiAsync(frames.samples.data(), table, oscillator);
    return { cache.insert(name, std::move(table)), frames.notice };
}
