// Builds the factory preset archive from the preset sources:
//   ondrel_factory_archive_builder SOURCE_FOLDER OUT.zip DOCUMENT_FOLDER
// Every "*.preset" below SOURCE_FOLDER is compiled onto the default patch, loaded into a
// processor and saved again, so each archived file holds exactly the document the plug-in
// writes for that patch. The archive keeps the folders below SOURCE_FOLDER under "factory/";
// the same documents go into DOCUMENT_FOLDER for scripts and tests. A source that does not
// compile, or a patch that does not load as written, stops the build with the reason.

#include "engine/PluginProcessor.h"
#include "oscillators/UserDataFolder.h"
#include "persistence/PresetLibrary.h"
#include "persistence/PresetSource.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Fixed, so the same sources always give the same archive.
const juce::Time archiveTime(2024, 0, 1, 12, 0);

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

juce::MemoryBlock buildDocument(OndrelAudioProcessor& processor, const juce::File& source, const patch::Patch& base)
{
    const auto where = source.getFullPathName().toStdString();
    patch::Patch compiled;
    try
    {
        compiled = presetsource::compile(source.loadFileAsString(), base);
    }
    catch (const presetsource::Error& error)
    {
        throw Failure(where + ":" + std::to_string(error.line) + ": " + error.what());
    }
    if (compiled.comments.isEmpty())
        throw Failure(where + ": a factory preset says in its comment what it is and what its controls do");

    const auto document = patch::toStateBlock(patch::writePatch(compiled));
    if (const auto error = processor.loadPatch(document.getData(), document.getSize()); !error.empty())
        throw Failure(where + ": the compiled patch does not load: " + error);
    // A load only asks for its tables; a preset ships only once every one of them built.
    processor.waitForWaveTables();
    for (int n = 0; n < patch::numOscillators; ++n)
        if (const auto& name = compiled.waveTableNames[static_cast<size_t>(n)]; name && name->isNotEmpty())
            if (const auto message = processor.getWaveTableLoadMessage(n);
                message.isNotEmpty() || processor.getWaveTables().getWaveTableName(n) != *name)
                throw Failure(where + ": oscillator " + std::to_string(n + 1) + " does not take its table ("
                              + (message.isNotEmpty() ? message : juce::String("another table plays")).toStdString() + ")");
    return patch::toStateBlock(processor.savePatch());
}

int run(const juce::File& sourceFolder, const juce::File& archiveFile, const juce::File& documentFolder)
{
    // The processor reads the user's settings; a build must not create or change them.
    const juce::TemporaryFile scratch("ondrel-factory-build");
    scratch.getFile().createDirectory();
    setUserDataFolderOverride(scratch.getFile());

    auto sources = sourceFolder.findChildFiles(juce::File::findFiles, true, "*.preset");
    sources.sort();
    if (sources.isEmpty())
        throw Failure("no *.preset sources below " + sourceFolder.getFullPathName().toStdString());

    const auto base = presetsource::defaultPatch();
    documentFolder.deleteRecursively();
    juce::ZipFile::Builder zip;
    {
        OndrelAudioProcessor processor;
        for (const auto& source : sources)
        {
            const auto relative = source.getParentDirectory().getRelativePathFrom(sourceFolder).replaceCharacter('\\', '/');
            const auto folder = relative == "." ? juce::String() : relative + "/";
            const auto name = source.getFileNameWithoutExtension() + presets::extension;
            const auto document = buildDocument(processor, source, base);

            const auto copy = documentFolder.getChildFile(folder + name);
            if (!copy.getParentDirectory().createDirectory().wasOk() || !copy.replaceWithData(document.getData(), document.getSize()))
                throw Failure("cannot write " + copy.getFullPathName().toStdString());
            zip.addEntry(new juce::MemoryInputStream(document, true), 9, juce::String(presets::factoryFolderName) + "/" + folder + name,
                         archiveTime);
        }
    }
    setUserDataFolderOverride({});
    scratch.getFile().deleteRecursively();

    juce::TemporaryFile temporary(archiveFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (out.failedToOpen() || !zip.writeToStream(out, nullptr))
            throw Failure("cannot write " + archiveFile.getFullPathName().toStdString());
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        throw Failure("cannot write " + archiveFile.getFullPathName().toStdString());
    std::cout << "factory archive: " << sources.size() << " presets, " << archiveFile.getSize() << " bytes\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (argc != 4)
    {
        std::cerr << "usage: ondrel_factory_archive_builder SOURCE_FOLDER OUT.zip DOCUMENT_FOLDER\n";
        return 2;
    }
    try
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        return run(here.getChildFile(argv[1]), here.getChildFile(argv[2]), here.getChildFile(argv[3]));
    }
    catch (const std::exception& error)
    {
        std::cerr << "factory presets: " << error.what() << "\n";
        return 1;
    }
}
