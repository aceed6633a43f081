#pragma once

#include "gui/Colorable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SplineOscillator;

// A small picture of one stored shape, named by its path: "init:" and a name for a built-in
// shape, else a shape file's full path (which is what a drop onto an editor loads). A double
// click loads it; a right click (or a click with a modifier) offers load and delete; dragging
// it onto an editor loads it there.
class PresetWaveShower : public Colorable
{
public:
    static constexpr int numValues = 80;
    static constexpr const char* dragDescription = "PresetPreviewComponentDragAndDrop";

    enum MenuId
    {
        loadItem = 1,
        deleteItem = 2,
    };

    PresetWaveShower(const juce::String& path, std::shared_ptr<EventAggregator> bus);

    // Reads and renders the shape; false when it cannot be read, holds a value out of range,
    // or renders outside 0..1: such a shape gets no preview.
    bool load(SplineOscillator& renderer);
    bool isBuiltIn() const;
    juce::String getPrintableName() const;
    juce::String getTooltip() override { return getPrintableName(); }
    // The rendered shape, 0 at the bottom and 1 at the top (as the editor shows it).
    const std::vector<float>& getValues() const { return values; }

    std::function<void(PresetWaveShower&)> onLoad;
    std::function<void(PresetWaveShower&)> onDelete;
    std::function<void(PresetWaveShower&)> onDragStart;

    juce::PopupMenu buildMenu() const;
    void rightClickMenuCallback(int id);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

private:
    std::vector<float> values;
    bool dragStartedThisPress = false;
};

// A strip of shape previews that scrolls along its longer side: the built-in shapes (when it
// shows them) and then the given shape files, each a square tile as wide as the strip is
// thin, 10 pixels apart.
class PresetPreviewsComponent : public juce::Viewport
{
public:
    using PathCallback = std::function<void(const juce::String& path)>;
    static constexpr int gap = 10;

    PresetPreviewsComponent(const juce::String& name, std::shared_ptr<EventAggregator> bus, PathCallback load, PathCallback remove,
                            std::function<void()> dragStarted, bool withBuiltIns = true);

    void setPreviewPaths(const juce::StringArray& paths);
    int getNumPreviews() const { return static_cast<int>(previews.size()); }
    PresetWaveShower& getPreview(int i) const { return *previews[static_cast<size_t>(i)]; }
    juce::Component& getContent() { return content; }

    void resized() override;

private:
    void layoutTiles();

    std::shared_ptr<EventAggregator> bus;
    PathCallback load, remove;
    std::function<void()> dragStarted;
    const bool withBuiltIns;
    juce::Component content;
    std::vector<std::unique_ptr<PresetWaveShower>> previews;
};
