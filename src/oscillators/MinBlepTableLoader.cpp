/*
 * Supplies the raw step table from the embedded resource, else from a cache file, else by
 * computing it and trying to cache it for later runs. Read or decode failures throw, while write
 * failures are silent.
 */
#include "oscillators/MinBlepTableLoader.h"

#include "MinBlepDesign.h"
#include "MinBlepFormat.h"
#include "oscillators/UserDataFolder.h"

namespace minblep
{
namespace
{
std::vector<float> readCacheFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that exists but cannot be read throws just like a malformed one.
    if (!file.loadFileAsData(bytes))
        throw std::runtime_error("malformed data");
    return decodeRawTable(static_cast<const unsigned char*>(bytes.getData()), bytes.getSize());
}

void writeCacheFile(const juce::File& file, const std::vector<float>& raw)
{
    // Without the folder no cache is kept; the computed table is still returned.
    if (!file.getParentDirectory().createDirectory())
        return;
    const auto bytes = encodeRawTable(raw);
    // Written beside the target and moved into place, so a reader never sees half a table.
    juce::TemporaryFile temporary(file);
    if (temporary.getFile().replaceWithData(bytes.data(), bytes.size()))
        temporary.overwriteTargetFileWithTemporary();
}
} // namespace

std::vector<float> loadRawTable(const ondrel::resources::EmbeddedResource* resource, const juce::File& cacheFile)
{
    if (resource != nullptr)
        return decodeRawTable(resource->data, resource->size);

    if (cacheFile.existsAsFile())
        return readCacheFile(cacheFile);

    // Computed only when neither source exists.
    auto raw = computeRawStepTable();
    writeCacheFile(cacheFile, raw);
    return raw;
}

juce::File getCacheFile()
{
    return getUserDataFolder().getChildFile(settingsToFilename(kZeroCrossings, kPhases, kOversampling, true));
}
} // namespace minblep
