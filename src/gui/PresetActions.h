#pragma once

#include "persistence/PresetOrder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OndrelAudioProcessor;
class EventAggregator;

// What the editor does with the preset library besides showing it: loading a preset, stepping
// to the previous or next one, remembering how the browser lists them, saving the patch as a
// user preset. Message thread.
namespace presetactions
{
// The instance's presets folder, with the factory set installed into it once per process.
// An invalid File when there is no folder.
juce::File libraryFolder(OndrelAudioProcessor& processor);

// How the browser sorts and narrows the list; kept for the instance's life, so the browser
// opens as it was left and the step buttons follow the same order.
presets::ListOrder storedOrder(OndrelAudioProcessor& processor);
void storeOrder(OndrelAudioProcessor& processor, const presets::ListOrder& order);

// The preset the instance plays or last selected: its own, else the user's
// "lastSelectedPreset".
juce::String currentPreset(OndrelAudioProcessor& processor);
void setCurrentPreset(OndrelAudioProcessor& processor, const juce::String& path);

// Loads the preset file into the processor and shows its name in the parameter display (or why
// it did not load). True when it loaded.
bool loadPreset(OndrelAudioProcessor& processor, EventAggregator& bus, const presets::PresetMetaData& preset);

// Loads the preset one step (+1 or -1) from the current one in the stored order, wrapping
// round. False when the library is empty.
bool stepPreset(OndrelAudioProcessor& processor, EventAggregator& bus, int direction);

// The save action: a file chooser titled "Save Ondrel preset" in <presets>/user, asynchronous
// (a modal loop inside a host can deadlock it). While it is open the processor's dialog lock
// is held and further requests are ignored. The chosen file gets ".ondrelpreset" when it lacks
// it and receives the patch as the host would store it.
class SaveDialog
{
public:
    // Shows a chooser starting in a folder and calls back with the chosen file, or with an
    // invalid File when the user cancels. Tests put their own in place of the native one.
    using Chooser = std::function<void(const juce::File& startFolder, std::function<void(const juce::File&)> chosen)>;

    SaveDialog(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> bus);
    ~SaveDialog();
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    void setChooser(Chooser chooser) { choose = std::move(chooser); }
    // False when a dialog is open already (the request is dropped).
    bool open();
    bool isOpen() const { return holdingDialog; }

    static juce::File userFolder(OndrelAudioProcessor& processor);

private:
    void finish(const juce::File& chosen);
    void nativeChooser(const juce::File& startFolder, std::function<void(const juce::File&)> chosen);

    OndrelAudioProcessor& processor;
    std::shared_ptr<EventAggregator> bus;
    Chooser choose;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool holdingDialog = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
} // namespace presetactions
