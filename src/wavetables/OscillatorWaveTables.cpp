#include "wavetables/OscillatorWaveTables.h"

#include "wavetables/WaveTableBuilder.h"
#include "wavetables/WaveTableFile.h"
#include "wavetables/WaveTableFolders.h"
#include "wavetables/WaveTableNames.h"

#include <algorithm>

OscillatorWaveTables::OscillatorWaveTables(WaveTableCache& tableCache)
    : cache(tableCache),
      cacheUserId(cache.addUser([this](std::set<juce::String>& names) { namesInUse(names); }))
{
}

OscillatorWaveTables::~OscillatorWaveTables() { cache.removeUser(cacheUserId); }

size_t OscillatorWaveTables::index(int oscillator) { return static_cast<size_t>(std::clamp(oscillator, 0, numOscillators - 1)); }

juce::String OscillatorWaveTables::failureMessage(int oscillator)
{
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

OscillatorWaveTables::Change OscillatorWaveTables::changeWaveTableTo(int oscillator, const juce::String& name)
{
    if (name.isEmpty())
        return {};
    const auto osc = index(oscillator);
    const auto kind = kindOfWaveTableName(name);
    if (kind != WaveTableNameKind::Spline)
        setWaveTableName(oscillator, name);

    const std::lock_guard<std::mutex> changing(changeLock);
    const auto playing = slots[osc].current();
    if (kind != WaveTableNameKind::Spline && name == getPlayingName(oscillator) && playing.table != nullptr
        && playing.table == cache.find(name))
        return { true, {} };

    auto loaded = load(oscillator, name);
    if (loaded.table == nullptr)
        return { false, loaded.error.isNotEmpty() ? loaded.error : failureMessage(oscillator) };

    slots[osc].install(loaded.table, loaded.table->resolveFrameInterpolation(playing.interpolateFrames));
    // A table whose earlier band-limiting was dropped for a newer request gets its turn now.
    if (! loaded.table->hasBandLimitedLevels())
        lowPassing.bandLimitInBackground(loaded.table, oscillator);
    {
        const std::lock_guard<std::mutex> lock(stateLock);
        playingNames[osc] = name;
        if (kind == WaveTableNameKind::Expression)
            expressions[osc] = waveTableNameBody(name);
    }
    cache.evictIfNeeded();
    return { true, {} };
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
    if (file == juce::File())
        return {};
    auto contents = readWaveTableFile(file);
    if (! contents)
        return {};

    auto table = std::make_shared<WaveTable>(contents->frames);
    table->setFrameInterpolation(contents->frameInterpolation);
    lowPassing.createWaveTableSemiAsync(contents->samples.data(), table, oscillator);
    return { cache.insert(name, std::move(table)), {} };
}

OscillatorWaveTables::Loaded OscillatorWaveTables::loadGenerated(int oscillator, const juce::String& name,
                                                                 const WaveTableFrameSource& source, bool cached)
{
    if (cached)
        if (auto table = cache.find(name))
            return { table, {} };
    if (! source)
        return {};

    const auto frames = source(waveTableNameBody(name));
    if (frames.error.isNotEmpty())
        return { nullptr, frames.error };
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
        return { table, {} };
    }
    lowPassing.createWaveTableSemiAsync(frames.samples.data(), table, oscillator);
    return { cache.insert(name, std::move(table)), {} };
}
