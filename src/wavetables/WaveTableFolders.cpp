/*
 * Handles the wavetable folder setting and searches inside the folders. The setting is one string
 * of paths, each followed by a separator; parse and join convert between it and a list. The folder
 * list adds two fixed locations after the user's, and on Linux the same ones again under the home
 * folder. walk visits a tree in natural name order, subfolders before files, within a depth limit
 * and two entry budgets. findWaveTableFile uses it to find a stored path's file by name,
 * preferring the candidate whose path ends most like the stored one.
 */
#include "wavetables/WaveTableFolders.h"

#include <algorithm>

const juce::String waveTablePathSeparator { "#####" };

juce::StringArray parseWaveTablePaths(const juce::String& setting)
{
    juce::StringArray folders;
    int start = 0;
    for (;;)
    {
        const int separator = setting.indexOf(start, waveTablePathSeparator);
        if (separator < 0)
            break;
        folders.add(setting.substring(start, separator));
        start = separator + waveTablePathSeparator.length();
    }
    // "a#####b" gives a and b, and a trailing remainder without a separator is kept; an empty
    // setting gives one empty entry, which getWaveTablePathsAndNames later skips.
    if (start < setting.length() || setting.isEmpty())
        folders.add(setting.substring(start));
    return folders;
}

juce::String joinWaveTablePaths(const juce::StringArray& folders)
{
    juce::String setting;
    for (const auto& folder : folders)
        setting << folder << waveTablePathSeparator;
    return setting;
}

std::vector<WaveTableFolder> getWaveTablePathsAndNames(const juce::StringArray& userFolders)
{
    std::vector<WaveTableFolder> folders;
    for (const auto& path : userFolders)
    {
        if (path.isEmpty())
            continue;
        // A path ending in a slash has an empty last part, so its whole path is shown as its name.
        const int lastSeparator = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
        const auto lastPart = path.substring(lastSeparator + 1);
        folders.push_back({ path, lastPart.isEmpty() ? path : lastPart });
    }

    const WaveTableFolder fixed[] = {
        { "/Library/Audio/Presets/Xfer Records/Serum Presets/Tables/", "serum" },
        { "/Library/Audio/Presets/Xfer Records/Serum Presets/Bananas/", "incorrectserum" },
    };
    for (const auto& folder : fixed)
    {
        folders.push_back(folder);
#if JUCE_LINUX
        const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();
        folders.push_back({ home + folder.path, folder.displayName });
#endif
    }
    return folders;
}

juce::StringArray getAllWaveTablePaths(const juce::StringArray& userFolders)
{
    juce::StringArray paths;
    for (const auto& folder : getWaveTablePathsAndNames(userFolders))
        paths.add(folder.path);
    return paths;
}

namespace
{
juce::String withForwardSlashes(const juce::String& path) { return path.replaceCharacter('\\', '/'); }

int commonEndingLength(const juce::String& a, const juce::String& b)
{
    int n = 0;
    // Compares from the last characters backwards; "x/T/a.wav" and "y/T/a.wav" share 8.
    for (auto i = a.length() - 1, j = b.length() - 1; i >= 0 && j >= 0 && a[i] == b[j]; --i, --j)
        ++n;
    return n;
}
} // namespace

namespace
{
void walk(const juce::File& folder, int depth, const FolderVisitor& visitor, FolderWalkBudget& budget)
{
    // Checked on entry, so folders deeper than maxDepth are not listed at all.
    if (depth > budget.maxDepth)
        return;
    std::vector<juce::File> folders, files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // budget is shared by reference across the whole walk, so read caps entries listed in all
        // folders together; entries past it are never seen.
        if (budget.read <= 0)
            break;
        --budget.read;
        (entry.isDirectory() ? folders : files).push_back(entry.getFile());
    }
    const auto byName = [](const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural(b.getFileName()) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);

    for (const auto& sub : folders)
    {
        if (budget.kept <= 0)
            return;
        // Entering a folder costs one kept unit even when enter refuses it.
        --budget.kept;
        if (visitor.enter && !visitor.enter(sub))
            continue;
        walk(sub, depth + 1, visitor, budget);
        if (visitor.leave)
            visitor.leave(sub);
    }
    for (const auto& file : files)
    {
        if (budget.kept <= 0)
            return;
        // Only files the visitor accepts use up kept.
        if (visitor.file && visitor.file(file))
            --budget.kept;
    }
}
} // namespace

void walkWaveTableFolder(const juce::File& folder, const FolderVisitor& visitor, FolderWalkBudget& budget)
{
    // An empty path, or one that is not a directory, walks nothing.
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return;
    walk(folder, 0, visitor, budget);
}

juce::File findWaveTableFile(const juce::String& storedPath, const juce::StringArray& folders, FolderWalkBudget budget)
{
    if (storedPath.isEmpty())
        return {};
    if (juce::File::isAbsolutePath(storedPath))
    {
        const juce::File direct(storedPath);
        // An absolute path that exists is used as it is; otherwise it is searched by its file name
        // like a relative one.
        if (direct.existsAsFile())
            return direct;
    }

    // Double quotes count as separators too and backslashes become slashes, so stored paths from
    // either platform compare alike.
    const auto wanted = withForwardSlashes(storedPath.replaceCharacter('"', '/'));
    const auto fileName = wanted.fromLastOccurrenceOf("/", false, false);
    if (fileName.isEmpty())
        return {};

    juce::File best;
    int bestLength = -1;
    for (const auto& folderPath : folders)
    {
        if (folderPath.isEmpty() || ! juce::File::isAbsolutePath(folderPath))
            continue;
        FolderVisitor visitor;
        visitor.file = [&](const juce::File& candidate) {
            if (candidate.getFileName() != fileName)
                return false;
            const int length = commonEndingLength(withForwardSlashes(candidate.getFullPathName()), wanted);
            // Strictly greater keeps the first of equally good matches in walk order.
            if (length > bestLength)
            {
                best = candidate;
                bestLength = length;
            }
            return true;
        };
        // The one budget copy is shared by every folder, so earlier folders use up what later ones
        // get.
        walkWaveTableFolder(juce::File(folderPath), visitor, budget);
    }
    return best;
}
