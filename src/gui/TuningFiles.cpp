/*
 * Lets the player pick a scale or keyboard-mapping file and hands it to the processor. The
 * constructor installs a default chooser that opens a JUCE FileChooser asynchronously; setChooser
 * can swap it out. chooseScale and chooseKeyboardMapping each pass a title, a file pattern and a
 * callback from whenChosen, which binds one processor load method. The callback checks the
 * lifetime token and skips a cancelled choice. It then loads the file and sends any non-empty
 * refusal text to the parameter display through the event bus.
 */
#include "gui/TuningFiles.h"

#include "engine/PluginProcessor.h"
#include "parameters/EventAggregator.h"

TuningFiles::TuningFiles(OndrelAudioProcessor& owner, std::shared_ptr<EventAggregator> eventBus) : processor(owner), bus(std::move(eventBus))
{
    chooser = [this](const juce::String& title, const juce::String& patterns, std::function<void(const juce::File&)> chosen) {
        showFileChooser(title, patterns, std::move(chosen));
    };
}

TuningFiles::~TuningFiles() = default;

void TuningFiles::showFileChooser(const juce::String& title, const juce::String& patterns, std::function<void(const juce::File&)> chosen)
{
    // The chooser is kept in open so it stays alive while it runs asynchronously; a second call
    // replaces the previous one.
    open = std::make_unique<juce::FileChooser>(title, juce::File::getSpecialLocation(juce::File::userHomeDirectory), patterns);
    open->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                      [chosen = std::move(chosen)](const juce::FileChooser& finished) { chosen(finished.getResult()); });
}

std::function<void(const juce::File&)> TuningFiles::whenChosen(std::string (OndrelAudioProcessor::*load)(const juce::File&))
{
    // The answer may come after the editor has closed: then it reaches nothing.
    const std::weak_ptr<int> stillHere = lifetime;
    // Capturing this is allowed only because the weak_ptr copy of lifetime is checked before
    // processor or report is touched.
    return [this, stillHere, load](const juce::File& file) {
        // A default File is what a cancelled chooser yields, so cancelling loads nothing and
        // reports nothing.
        if (stillHere.lock() != nullptr && file != juce::File())
            report((processor.*load)(file));
    };
}

void TuningFiles::chooseScale()
{
    chooser("Load a tuning (Scala scale file)", "*.scl", whenChosen(&OndrelAudioProcessor::loadScaleFile));
}

void TuningFiles::chooseKeyboardMapping()
{
    chooser("Load a keyboard mapping (Scala .kbm file)", "*.kbm", whenChosen(&OndrelAudioProcessor::loadKeyboardMapping));
}

void TuningFiles::report(const std::string& refusal)
{
    // A loaded tuning has already said what plays now.
    if (!refusal.empty())
        bus->setParameterDisplayText("tuning not loaded: " + refusal);
}
