#pragma once

#include "EmbeddedResources.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace minblep
{
// The raw step table from the embedded resource when there is one, else from the cache
// file, else computed afresh and written to the cache file (a failed write is ignored).
// A resource or cache file that is too short or holds a non-number throws
// std::runtime_error("malformed data"). Never call it from the audio thread.
std::vector<float> loadRawTable(const ondrel::resources::EmbeddedResource* resource, const juce::File& cacheFile);

// Where a computed table is kept between runs: in the user data folder, named like the resource.
juce::File getCacheFile();
} // namespace minblep
