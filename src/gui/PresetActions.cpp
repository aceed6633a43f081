/*
 * Connects editor actions to the preset library. The browser order and the current preset are kept
 * in the processor's editor state under fixed keys, so stepping walks the same sorted, filtered
 * list the browser shows. Loading and saving both take the shared presets load/save lock around
 * their file work. SaveDialog holds the processor's dialog lock from open until finish runs. A
 * shared flag makes a chooser callback that arrives after destruction do nothing.
 */
#include "gui/PresetActions.h"

#include "engine/PluginProcessor.h"
#include "persistence/SettingsKeys.h"

#include "FactoryPresets.h"

namespace presetactions
{
namespace
{
// Keys of the processor's editor state.
constexpr const char* sortKey = "presetBrowserSort";
constexpr const char* ascendingKey = "presetBrowserAscending";
constexpr const char* searchKey = "presetBrowserSearch";
constexpr const char* currentKey = "currentPreset";
} // namespace

juce::File libraryFolder(OndrelAudioProcessor& processor)
{
    const juce::String path(processor.getLocalPresetsPath());
    // An empty path gives a default File and skips the factory install.
    if (path.isEmpty())
        return {};
    const juce::File root(path);
    const auto archive = ondrel::resources::factoryPresetArchive();
    presets::installFactoryPresetsOncePerProcess(root, archive.data, archive.size);
    return root;
}

presets::ListOrder storedOrder(OndrelAudioProcessor& processor)
{
    auto& state = processor.getEditorState();
    presets::ListOrder order;
    // Any stored value other than "name", including none, sorts by folder. Ascending defaults to
    // true and the search to empty.
    order.column = state.getValue(sortKey, "folder") == "name" ? presets::SortColumn::name : presets::SortColumn::folder;
    order.ascending = state.getBoolValue(ascendingKey, true);
    order.search = state.getValue(searchKey);
    return order;
}

void storeOrder(OndrelAudioProcessor& processor, const presets::ListOrder& order)
{
    auto& state = processor.getEditorState();
    state.setValue(sortKey, order.column == presets::SortColumn::name ? "name" : "folder");
    state.setValue(ascendingKey, order.ascending);
    state.setValue(searchKey, order.search);
}

juce::String currentPreset(OndrelAudioProcessor& processor)
{
    const auto own = processor.getEditorState().getValue(currentKey);
    // The instance's own path wins; when it is empty, the user's last selected preset is used.
    return own.isNotEmpty() ? own : processor.getSettings().getValue(settings::lastSelectedPreset);
}

void setCurrentPreset(OndrelAudioProcessor& processor, const juce::String& path)
{
    processor.getEditorState().setValue(currentKey, path);
}

bool loadPreset(OndrelAudioProcessor& processor, EventAggregator& bus, const presets::PresetMetaData& preset)
{
    // Holds the same lock as finish, so a save cannot write while a file is read and applied.
    const juce::ScopedLock lock(presets::presetLoadSaveLock());
    // A file that became unreadable since it was listed loads nothing.
    const auto bytes = presets::readPresetFile(juce::File(preset.path));
    // loadPatch returns an error text that is empty on success. A failed read becomes "it cannot
    // be read", shown as "<name> does not load: it cannot be read".
    const auto error = bytes ? processor.loadPatch(bytes->getData(), bytes->getSize()) : std::string("it cannot be read");
    if (!error.empty())
    {
        bus.setParameterDisplayText((preset.name + " does not load: " + juce::String(error)).toStdString());
        return false;
    }
    // The path becomes current only on success.
    setCurrentPreset(processor, preset.path);
    bus.setParameterDisplayText(preset.name.toStdString());
    return true;
}

bool stepPreset(OndrelAudioProcessor& processor, EventAggregator& bus, int direction)
{
    // The list is rebuilt from disk on each step with the stored order, so it matches the browser.
    const auto list = presets::arrange(presets::listPresets(libraryFolder(processor)), storedOrder(processor));
    const int index = presets::stepFrom(list, currentPreset(processor), direction);
    // A negative index from stepFrom means there is nothing to step to.
    if (index < 0)
        return false;
    loadPreset(processor, bus, list[static_cast<size_t>(index)]);
    // Whatever it did, the step moved on: the next press goes on from here.
    setCurrentPreset(processor, list[static_cast<size_t>(index)].path);
    return true;
}

SaveDialog::SaveDialog(OndrelAudioProcessor& owner, std::shared_ptr<EventAggregator> eventBus) : processor(owner), bus(std::move(eventBus))
{
    // The native chooser is the default, and setChooser replaces it.
    choose = [this](const juce::File& start, std::function<void(const juce::File&)> chosen) { nativeChooser(start, std::move(chosen)); };
}

SaveDialog::~SaveDialog()
{
    *alive = false;
    // Clearing the flag first turns any late chooser callback into a no-op. Then the chooser is
    // released, and an open dialog gives back the processor's dialog lock.
    fileChooser.reset();
    if (holdingDialog)
        processor.exitDialog();
}

juce::File SaveDialog::userFolder(OndrelAudioProcessor& processor)
{
    return juce::File(juce::String(processor.getLocalPresetsPath())).getChildFile(presets::userFolderName);
}

bool SaveDialog::open()
{
    // A second open while one is pending, or a failed tryEnterDialog, shows nothing and returns
    // false.
    if (holdingDialog || !processor.tryEnterDialog())
        return false;
    holdingDialog = true;
    const auto folder = userFolder(processor);
    // Makes sure the user folder exists so the chooser can start there; the result is not checked.
    folder.createDirectory();
    // The callback can outlive this object: locking the weak pointer checks that the flag still
    // exists and is still true.
    std::weak_ptr<bool> living = alive;
    choose(folder, [this, living](const juce::File& chosen) {
        if (auto stillHere = living.lock(); stillHere != nullptr && *stillHere)
            finish(chosen);
    });
    return true;
}

void SaveDialog::nativeChooser(const juce::File& startFolder, std::function<void(const juce::File&)> chosen)
{
    fileChooser = std::make_unique<juce::FileChooser>("Save Ondrel preset", startFolder, presets::wildcard, true, false, nullptr);
    // launchAsync returns at once, so fileChooser must keep the chooser alive until the callback
    // runs.
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [chosen](const juce::FileChooser& chooser) { chosen(chooser.getResult()); });
}

void SaveDialog::finish(const juce::File& chosen)
{
    // Cancelling gives a default File. Nothing is saved, but the dialog is still released below.
    if (chosen != juce::File())
    {
        const auto file = presets::withPresetExtension(chosen);
        juce::MemoryBlock state;
        // The patch is captured outside the lock; only creating the directory and writing are
        // locked.
        processor.getStateInformation(state);
        bool written = false;
        {
            const juce::ScopedLock lock(presets::presetLoadSaveLock());
            // The write is tried only when the parent directory could be created.
            written = file.getParentDirectory().createDirectory().wasOk() && presets::writeFileAtomically(file, state.getData(), state.getSize());
        }
        const auto name = presets::nameFromFileName(file.getFileName());
        // For example, saving as "Bass" shows "saved Bass"; a failure shows the full path instead.
        bus->setParameterDisplayText((written ? "saved " + name : "could not save " + file.getFullPathName()).toStdString());
        if (written)
            setCurrentPreset(processor, file.getFullPathName());
    }
    // Reached on every path, so a later open can succeed.
    holdingDialog = false;
    processor.exitDialog();
}
} // namespace presetactions
