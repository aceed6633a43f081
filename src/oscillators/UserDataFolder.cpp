#include "oscillators/UserDataFolder.h"

#include <mutex>

namespace
{
std::mutex overrideLock;
juce::File overrideFolder;
} // namespace

juce::File getUserDataFolder()
{
    {
        const std::lock_guard<std::mutex> lock(overrideLock);
        if (overrideFolder != juce::File())
            return overrideFolder;
    }
#if JUCE_LINUX || JUCE_BSD
    // The user's configuration folder: $XDG_CONFIG_HOME when it names one, else ~/.config.
    // JUCE reads only the user-dirs file for it and misses the variable.
    const auto configured = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath(configured))
        return juce::File(configured).getChildFile("Ondrel");
#endif
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Ondrel");
}

void setUserDataFolderOverride(const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock(overrideLock);
    overrideFolder = folder;
}
