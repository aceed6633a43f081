#pragma once

#include <string>
#include <vector>

// ondrel preset list [--json]: every preset of the user's library (the factory set is
// unpacked into it on first use), by the name render --preset takes, with its comments.
int runPreset(const std::vector<std::string>& args);

// What render --preset and patch check are given: a patch file's path (from the working
// folder), or a preset of the library by its path below the presets folder without the
// extension ("factory/Round Sub"), by folder and name ("Motion/Glass Steps") or by its name
// alone when no other preset has it. Returns a file's path as given and a library preset's full path; throws CommandFailure when
// nothing matches and UsageError when several presets do.
std::string resolvePresetArgument(const std::string& nameOrPath);
