#pragma once

#include <juce_core/juce_core.h>

// The folder that holds Ondrel's per-user files: <user application data>/Ondrel.
juce::File getUserDataFolder();

// Points getUserDataFolder() elsewhere (tests); an empty File restores the default.
void setUserDataFolderOverride(const juce::File& folder);
