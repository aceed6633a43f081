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
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Ondrel");
}

void setUserDataFolderOverride(const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock(overrideLock);
    overrideFolder = folder;
}
