#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OndrelAudioProcessor;
class EventAggregator;

// Asks the player for a scale file or a keyboard mapping and loads it into the processor. The
// file chooser runs asynchronously, never in a modal loop inside the host; what happened (the
// tuning now playing, or the file, line and reason it was refused) goes to the parameter display.
class TuningFiles
{
public:
    // Shows a chooser with a title and file patterns, and calls `chosen` with the file, or with
    // a default File when the player cancels. Tests put their own in its place.
    using Chooser = std::function<void(const juce::String& title, const juce::String& patterns, std::function<void(const juce::File&)> chosen)>;

    TuningFiles(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> bus);
    ~TuningFiles();

    void chooseScale();
    void chooseKeyboardMapping();
    void setChooser(Chooser replacement) { chooser = std::move(replacement); }

private:
    void showFileChooser(const juce::String& title, const juce::String& patterns, std::function<void(const juce::File&)> chosen);
    std::function<void(const juce::File&)> whenChosen(std::string (OndrelAudioProcessor::*load)(const juce::File&));
    void report(const std::string& refusal);

    OndrelAudioProcessor& processor;
    std::shared_ptr<EventAggregator> bus;
    Chooser chooser;
    std::unique_ptr<juce::FileChooser> open;
    // Answers that arrive after this object is gone find it expired and do nothing.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};
