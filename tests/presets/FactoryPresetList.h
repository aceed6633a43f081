#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

// The presets of the factory archive compiled into the program, for tests that judge each.
// Plain standard types: GoogleTest keeps test parameters beyond the end of main, where JUCE's
// leak detector would count its own objects as leaked.
struct FactoryPreset
{
    std::string path; // as in the archive: "factory/...", with the extension
    std::string name; // the file name without the extension
    std::string document;

    const void* data() const { return document.data(); }
    std::size_t size() const { return document.size(); }
};

inline std::vector<FactoryPreset> factoryPresets()
{
    const auto archive = ondrel::resources::factoryPresetArchive();
    juce::ZipFile zip(new juce::MemoryInputStream(archive.data, archive.size, false), true);
    std::vector<FactoryPreset> result;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (!entry->filename.endsWith(".ondrelpreset"))
            continue;
        const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        juce::MemoryBlock bytes;
        in->readIntoMemoryBlock(bytes);
        result.push_back({ entry->filename.toStdString(),
                           entry->filename.fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false).toStdString(),
                           bytes.toString().toStdString() });
    }
    return result;
}

// What a failing test prints for its parameter.
inline void PrintTo(const FactoryPreset& preset, std::ostream* out)
{
    *out << preset.path;
}

// A name GoogleTest takes: letters, digits and underscores.
inline std::string testNameOf(const FactoryPreset& preset)
{
    std::string name;
    for (auto c : juce::String(preset.path).fromFirstOccurrenceOf("factory/", false, false).upToLastOccurrenceOf(".", false, false))
        name += (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128) ? static_cast<char>(c) : '_';
    return name;
}
