/*
 * Runs one asynchronous file dialog at a time to save or load spline shape files. The public calls
 * build a Request whose finished callback does the file work. launch refuses a request while
 * dialogOpen is set, and wraps finished so the flag clears before the caller's code runs. The
 * request then goes to the installed launcher or to a JUCE FileChooser, which the OpenChooser
 * singleton keeps alive until its answer has been delivered.
 */
#include "gui/ShapeFileDialogs.h"

#include "persistence/ShapeFiles.h"

namespace shapedialogs
{
namespace
{
// The chooser on screen. It is deleted at shutdown with JUCE's other singletons, or after
// it answered, once its callback has returned.
class OpenChooser : public juce::DeletedAtShutdown
{
public:
    ~OpenChooser() override { clearSingletonInstance(); }
    std::unique_ptr<juce::FileChooser> chooser;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(OpenChooser)
};
JUCE_IMPLEMENT_SINGLETON(OpenChooser)

bool dialogOpen = false;
// An empty launcher selects launchJuceChooser.
Launcher launcher;

void launchJuceChooser(Request request)
{
    auto* open = OpenChooser::getInstance();
    open->chooser = std::make_unique<juce::FileChooser>(request.title, request.folder, request.filter);
    // Saving asks before overwriting; both modes select files only.
    const int flags = request.saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting
                                     : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    auto finished = std::move(request.finished);
    open->chooser->launchAsync(flags, [finished](const juce::FileChooser& chooser) {
        const auto result = chooser.getResult();
        // The chooser is released on a later turn of the message loop, not inside its own
        // callback, which is still running.
        juce::MessageManager::callAsync([] {
            if (auto* instance = OpenChooser::getInstanceWithoutCreating())
                instance->chooser.reset();
        });
        finished(result);
    });
}

void launch(Request request)
{
    // A second request while a dialog is open is dropped, and its callback never runs.
    if (dialogOpen)
        return;
    dialogOpen = true;
    auto finished = std::move(request.finished);
    // The flag clears before the caller's callback, so that callback may open another dialog.
    request.finished = [finished](const juce::File& file) {
        dialogOpen = false;
        finished(file);
    };
    if (launcher)
        launcher(std::move(request));
    else
        launchJuceChooser(std::move(request));
}
} // namespace

void setLauncher(Launcher newLauncher)
{
    launcher = std::move(newLauncher);
}

bool isDialogOpen()
{
    return dialogOpen;
}

void openSaveSplineShapeDialog(const juce::File& folder, std::function<juce::String()> document,
                               std::function<void(const juce::File&)> saved)
{
    folder.createDirectory();
    Request request;
    request.saving = true;
    request.title = "Save Spline shape";
    request.folder = folder;
    request.filter = shapefiles::wildcard;
    request.finished = [document = std::move(document), saved = std::move(saved)](const juce::File& chosen) {
        // A default File means the dialog was cancelled.
        if (chosen == juce::File())
            return;
        // A chosen "bass" becomes "bass" plus shapefiles::extension in the same folder. A name
        // that already ends in the extension is kept.
        const auto file = chosen.hasFileExtension(shapefiles::extension) ? chosen : chosen.getSiblingFile(chosen.getFileName() + shapefiles::extension);
        // saved runs only after the text was written.
        if (file.replaceWithText(document()) && saved)
            saved(file);
    };
    launch(std::move(request));
}

void openLoadSplineShapeDialog(const juce::File& folder, std::function<void(const juce::String& path)> load)
{
    Request request;
    request.title = "Load Spline shape";
    request.folder = folder;
    request.filter = shapefiles::wildcard;
    request.finished = [load = std::move(load)](const juce::File& chosen) {
        // Cancel, or no load function, does nothing.
        if (chosen != juce::File() && load)
            load(chosen.getFullPathName());
    };
    launch(std::move(request));
}
} // namespace shapedialogs
