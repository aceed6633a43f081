#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The folders searched for wavetable files: the user's own (the setting "WaveTablePaths"),
// then two fixed folders, and on Linux the same two folder paths under the user's home folder.

// The setting's text: every folder followed by "#####".
extern const juce::String waveTablePathSeparator;

// Cuts the setting at each separator; every piece is an entry, the last one too when the text
// does not end with the separator (so an empty setting gives one empty entry).
juce::StringArray parseWaveTablePaths(const juce::String& setting);
juce::String joinWaveTablePaths(const juce::StringArray& folders);

struct WaveTableFolder
{
    juce::String path;
    juce::String displayName;
};

// (path, display name) in search order: each non-empty user folder, named by the part of its
// path after the last separator (the whole path when that part is empty); then
// "/Library/Audio/Presets/Xfer Records/Serum Presets/Tables/" named "serum" and
// "/Library/Audio/Presets/Xfer Records/Serum Presets/Bananas/" named "incorrectserum"; on
// Linux, each of these two also under the home folder, with the same names, right after it.
std::vector<WaveTableFolder> getWaveTablePathsAndNames(const juce::StringArray& userFolders);
juce::StringArray getAllWaveTablePaths(const juce::StringArray& userFolders);

// A wavetable folder may be anything a user points at, "/" included, so every walk through the
// folders (the wavetable menu, the search for a moved file) is bounded: it goes no more than
// maxDepth folders down, keeps no more than `kept` folders and files, and reads no more than
// `read` entries of any kind. One budget serves all the folders of one walk.
struct FolderWalkBudget
{
    int maxDepth = 8;
    int kept = 2000;
    int read = 20000;
};

// What a walk does with what it finds: enter is asked before a subfolder's contents (false
// skips it and keeps nothing), leave is told after them; file says whether it kept the file.
struct FolderVisitor
{
    std::function<bool(const juce::File&)> enter;
    std::function<void(const juce::File&)> leave;
    std::function<bool(const juce::File&)> file;
};

// Depth first through the folder: in each folder, its subfolders and then its files, each
// sorted by name. Every subfolder gone into and every file kept counts as kept; the walk stops
// where the budget runs out. A folder that is not there gives nothing.
void walkWaveTableFolder(const juce::File& folder, const FolderVisitor& visitor, FolderWalkBudget& budget);

// Where a file named by a stored path is now. The path itself when a file exists there;
// otherwise the files with the same file name anywhere inside the folders (recursively), the
// one whose full path shares the longest ending with the stored path winning (the first found
// on ties). '"' in the stored path stands for '/'; '\' and '/' count as the same separator.
// An empty File when there is no candidate. The search walks the folders within the budget (the
// files of that name are the ones it keeps). Reads the file system: never on the audio thread.
juce::File findWaveTableFile(const juce::String& storedPath, const juce::StringArray& folders, FolderWalkBudget budget = {});
