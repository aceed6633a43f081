/*
 * Renders stored spline shapes as small tiles in a scrolling strip. setPreviewPaths rebuilds every
 * tile: the built-in names with the "init:" prefix come first when enabled, then the given files.
 * Each is rendered once through a shared SplineOscillator and dropped when its load fails. Tiles
 * report load, delete and drag start through callbacks, which the strip forwards with the tile's
 * path. layoutTiles runs after each rebuild and each resize.
 */
#include "gui/PresetPreviewsComponent.h"

#include "gui/AsyncMenu.h"
#include "gui/GuiPage.h"
#include "persistence/ShapeFiles.h"
#include "splines/InitShapes.h"
#include "splines/SplineOscillator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 tileBackground = 0x64646464;
// isBuiltIn tests this prefix; built-in shapes cannot be deleted from the menu.
constexpr const char* builtInPrefix = "init:";
} // namespace

PresetWaveShower::PresetWaveShower(const juce::String& path, std::shared_ptr<EventAggregator> bus) : Colorable(path, std::move(bus))
{
}

bool PresetWaveShower::isBuiltIn() const
{
    return getName().startsWith(builtInPrefix);
}

juce::String PresetWaveShower::getPrintableName() const
{
    return shapefiles::displayName(getName());
}

bool PresetWaveShower::load(SplineOscillator& renderer)
{
    // Cleared first, so a failed load leaves no old curve, and paint then draws only the
    // background and frame.
    values.clear();
    juce::String error;
    std::array<double, spline::shapeBlockSize> shape {};
    // The tile's name is the path it reads; the error text is not used here.
    if (!shapefiles::readShape(getName(), shape.data(), error))
        return false;
    SplinePointRecords records {};
    SharedSplineData shared;
    updateOsc4DataFromParams(records.data(), shape.data(), &shared);
    renderer.setSource(records.data(), &shared);
    renderer.copyOsc4Data();
    // Reset before rendering numValues (80) samples, so state from the previous tile in the strip
    // does not carry over.
    renderer.reset();
    std::vector<float> rendered(numValues);
    renderer.calculateFullEnvelope(numValues, rendered.data(), true);
    // A tile is rejected when the renderer is disabled or any sample lies outside 0..1.
    if (!renderer.isEnabled() || !std::all_of(rendered.begin(), rendered.end(), [](float v) { return v >= 0.0f && v <= 1.0f; }))
        return false;
    values = std::move(rendered);
    return true;
}

void PresetWaveShower::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll(juce::Colour(tileBackground));
    if (values.size() > 1)
    {
        const auto area = bounds.reduced(2.0f);
        juce::Path line;
        for (size_t i = 0; i < values.size(); ++i)
        {
            // For example, with 80 values, index 40 sits 40/79 of the way across. y is flipped so
            // that 1 is at the top.
            const float x = area.getX() + area.getWidth() * static_cast<float>(i) / static_cast<float>(values.size() - 1);
            const float y = area.getBottom() - area.getHeight() * values[i];
            if (i == 0)
                line.startNewSubPath(x, y);
            else
                line.lineTo(x, y);
        }
        g.setColour(getColors().get(ColorSet::pointer));
        g.strokePath(line, juce::PathStrokeType(1.2f));
    }
    g.setColour(juce::Colours::black);
    g.drawRect(bounds, 1.0f);
}

juce::PopupMenu PresetWaveShower::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader(getPrintableName());
    menu.addItem(loadItem, "load");
    // Delete is disabled for built-ins, and the callback checks again in case the id still
    // arrives.
    menu.addItem(deleteItem, "delete", !isBuiltIn());
    return menu;
}

void PresetWaveShower::rightClickMenuCallback(int id)
{
    if (id == loadItem && onLoad)
        onLoad(*this);
    else if (id == deleteItem && !isBuiltIn() && onDelete)
        onDelete(*this);
}

void PresetWaveShower::mouseDown(const juce::MouseEvent& e)
{
    // Reset on each press, so one press starts at most one drag.
    dragStartedThisPress = false;
    if (GuiPage::opensMenu(e.mods))
        showMenuAsync(*this, buildMenu(), &PresetWaveShower::rightClickMenuCallback);
}

void PresetWaveShower::mouseDrag(const juce::MouseEvent& e)
{
    // Ignores a drag already started this press, a press that has not moved, and modifier presses
    // that open the menu.
    if (dragStartedThisPress || !e.mouseWasDraggedSinceMouseDown() || GuiPage::opensMenu(e.mods))
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // A drag needs a pointer that really is dragging (a synthesised event has none).
    if (container == nullptr || container->isDragAndDropActive() || !e.source.isDragging())
        return;
    dragStartedThisPress = true;
    // The description lets drop targets recognise a shape drag; the source is this tile, whose
    // name is the path.
    container->startDragging(dragDescription, this);
    if (onDragStart)
        onDragStart(*this);
}

void PresetWaveShower::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onLoad)
        onLoad(*this);
}

PresetPreviewsComponent::PresetPreviewsComponent(const juce::String& name, std::shared_ptr<EventAggregator> eventBus, PathCallback loadShape,
                                                 PathCallback removeShape, std::function<void()> started, bool showBuiltIns)
    : bus(std::move(eventBus)), load(std::move(loadShape)), remove(std::move(removeShape)), dragStarted(std::move(started)),
      withBuiltIns(showBuiltIns)
{
    setName(name);
    setScrollBarsShown(false, false, true, true);
    setViewedComponent(&content, false);
}

void PresetPreviewsComponent::setPreviewPaths(const juce::StringArray& paths)
{
    // Children are detached before the old tiles are destroyed.
    content.removeAllChildren();
    previews.clear();
    juce::StringArray entries;
    if (withBuiltIns)
        for (const auto& name : getInitShapeNames())
            entries.add(builtInPrefix + name);
    entries.addArray(paths);

    // One renderer for the whole strip: each holds buffers for the longest cycle.
    SplineOscillator renderer(3);
    for (const auto& entry : entries)
    {
        auto preview = std::make_unique<PresetWaveShower>(entry, bus);
        // A failed tile is skipped, so getNumPreviews counts only the tiles shown.
        if (!preview->load(renderer))
            continue;
        // The lambdas capture this; the strip owns every tile, so the tiles cannot outlive it.
        preview->onLoad = [this](PresetWaveShower& p) { if (load) load(p.getName()); };
        preview->onDelete = [this](PresetWaveShower& p) { if (remove) remove(p.getName()); };
        preview->onDragStart = [this](PresetWaveShower&) { if (dragStarted) dragStarted(); };
        content.addAndMakeVisible(*preview);
        previews.push_back(std::move(preview));
    }
    layoutTiles();
}

void PresetPreviewsComponent::resized()
{
    juce::Viewport::resized();
    layoutTiles();
}

void PresetPreviewsComponent::layoutTiles()
{
    // A strip wider than it is tall, or square, lays out across; otherwise it lays out down.
    const bool across = getWidth() >= getHeight();
    // The tile side is the thin dimension, at least 1. For example, a 400 x 60 strip places
    // 60-pixel tiles at x 0, 70 and 140.
    const int tile = std::max(1, across ? getHeight() : getWidth());
    int place = 0;
    for (auto& preview : previews)
    {
        preview->setBounds(across ? place : 0, across ? 0 : place, tile, tile);
        place += tile + gap;
    }
    // Drops the trailing gap: three 60-pixel tiles end at place 210, giving length 200. An empty
    // strip gives 0.
    const int length = std::max(0, place - gap);
    content.setSize(across ? length : tile, across ? tile : length);
}
