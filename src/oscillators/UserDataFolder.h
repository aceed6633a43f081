#pragma once

#include <juce_core/juce_core.h>

// The folder that holds Ondrel's per-user files (the settings file, shapes, presets):
// <user configuration folder>/Ondrel; on Linux $XDG_CONFIG_HOME/Ondrel, by default
// ~/.config/Ondrel.
juce::File getUserDataFolder();

// Points getUserDataFolder() elsewhere (tests); an empty File restores the default.
void setUserDataFolderOverride(const juce::File& folder);
