#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

// The preset library on disk: one folder tree, the local presets folder beside the settings
// file, holding the factory set (unpacked from the archive carried inside the plug-in) in
// "factory", the user's own presets in "user" and whatever folders the user adds. A preset
// file holds exactly the patch document a host stores.
//
// Message thread (or a command-line program): every read or write of a preset file holds
// presetLoadSaveLock(), so two editors in one process never write the same file at once.
// Files come from strangers: only regular files of at most a patch's largest size are read.
namespace presets
{
inline constexpr const char* extension = ".ondrelpreset";
inline constexpr const char* wildcard = "*.ondrelpreset";
inline constexpr const char* factoryFolderName = "factory";
inline constexpr const char* userFolderName = "user";

// Listing stops after this many presets: a walk over a huge folder someone linked in must
// not hold the editor for minutes.
constexpr int maxListedPresets = 10000;

struct PresetMetaData
{
    juce::String path;     // full path of the file
    juce::String name;     // file name cut at the first ".ondrelpreset", case ignored
    juce::String comments; // as the file held them when listed

    // The name of the folder that directly holds the file: "factory", "user" or a subfolder's.
    juce::String getFolder() const;
    bool isUserPreset() const { return getFolder() == userFolderName; }
};

// Guards every read and write of preset files in the process; recursive.
juce::CriticalSection& presetLoadSaveLock();

// "a.ONDRELPRESET.ondrelpreset" -> "a".
juce::String nameFromFileName(const juce::String& fileName);

// <settingsFolder>/localpresets, created when missing; an invalid File when it neither exists
// nor can be created.
juce::File localPresetsFolder(const juce::File& settingsFolder);

// Every readable preset file below root, in the order the walk finds them. Symbolic links are
// followed, but never round in a circle.
std::vector<PresetMetaData> listPresets(const juce::File& root);

// The bytes of a preset file, or nothing when it is not a regular file, cannot be read or is
// larger than any patch can be.
std::optional<juce::MemoryBlock> readPresetFile(const juce::File& file);

// The comments of a preset file as the browser shows them: empty when the file cannot be
// read, holds a byte above 127, does not parse or has none.
juce::String readComments(const juce::File& file);
juce::String commentsFromDocument(const juce::MemoryBlock& bytes);

// Replaces the comments of a preset file, keeping the rest of its document. False, and the
// file untouched, when it cannot be read or parsed or the new document would not be ASCII.
bool writeComments(const juce::File& file, const juce::String& comments);

// Writes the bytes to a hidden file beside the target and renames it over the target, so a
// preset is never left half written.
bool writeFileAtomically(const juce::File& file, const void* data, std::size_t size);

// The file a save dialog's answer stands for: ".ondrelpreset" appended unless it ends so
// (case ignored); a file without it would never be listed.
juce::File withPresetExtension(const juce::File& chosen);

// Installs every preset of a factory archive (a ZIP whose paths begin with "factory/") that is
// missing below root, never overwriting a file that exists: a deleted factory preset comes
// back, one the user changed stays as it is. Returns how many files were written, or -1 when
// the archive cannot be opened.
int installFactoryPresets(const juce::File& root, const void* archive, std::size_t archiveSize);

// installFactoryPresets, once per process for each folder: a factory preset deleted while
// the plug-in runs comes back only when it is loaded into a new process. True when this call
// did the work.
bool installFactoryPresetsOncePerProcess(const juce::File& root, const void* archive, std::size_t archiveSize);
} // namespace presets
