#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The save and load dialogs of spline shape files. They never run a modal loop (a host's
// message thread must keep running): the chosen file arrives in a callback. One dialog at a
// time in the process; a request while one is open is ignored.
namespace shapedialogs
{
struct Request
{
    bool saving = false;
    juce::String title;
    juce::File folder;
    juce::String filter;
    // Called once the dialog closes: the chosen file, or a default File when cancelled.
    std::function<void(const juce::File&)> finished;
};

// Shows a request. The standard one opens a JUCE file chooser asynchronously; tests install
// one that answers without a window. An empty function restores the standard one.
using Launcher = std::function<void(Request)>;
void setLauncher(Launcher launcher);
bool isDialogOpen();

// "Save Spline shape" in folder (created first): writes document() into the chosen file, with
// ".quorelshape" added when the name lacks it, then tells saved (not on failure or cancel).
void openSaveSplineShapeDialog(const juce::File& folder, std::function<juce::String()> document,
                               std::function<void(const juce::File&)> saved);
// "Load Spline shape" in folder: passes the chosen file's full path to load.
void openLoadSplineShapeDialog(const juce::File& folder, std::function<void(const juce::String& path)> load);
} // namespace shapedialogs
