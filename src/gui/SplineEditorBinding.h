#pragma once

#include "gui/GuiPage.h"
#include "gui/SplineOscillatorEditor.h"

#include <array>
#include <functional>
#include <memory>

// Where the shape an editor edits lives in the engine.
class SplineShapeTarget
{
public:
    virtual ~SplineShapeTarget() = default;
    // Copies the engine's shape (1024 values).
    virtual void read(double* values) = 0;
    // Hands an edited shape to the engine: an oscillator's is converted at once, an LFO's is
    // marked for the render's next block. Never holds the render off.
    virtual void publish(const double* values) = 0;
    virtual bool isEnvelope() const = 0;
};

std::unique_ptr<SplineShapeTarget> makeOscillatorShapeTarget(OndrelAudioProcessor& processor, int oscillator);
std::unique_ptr<SplineShapeTarget> makeLfoShapeTarget(OndrelAudioProcessor& processor, int lfo);

// One spline editor with everything an owner wires to it: a working copy of the shape that
// the editor draws on and that goes to the engine after each edit, the user's shape files
// (save, load, quick load, delete) and the grid-lock setting.
class SplineEditorBinding : private EventListener
{
public:
    SplineEditorBinding(EditorContext& context, std::unique_ptr<SplineShapeTarget> target, const juce::String& name);

    SplineOscillatorEditor& getEditor() { return editor; }
    const double* getValues() const { return values.data(); }

    // The shape changed (an edit, a load, an undo): the owner's views of it.
    std::function<void()> onShapeChanged;
    // A shape file was saved or deleted: the owner's preview strips.
    std::function<void()> onShapeFilesChanged;
    // A shape was loaded from this path.
    std::function<void(const juce::String& path)> onShapeLoaded;

    // Loads a built-in shape ("init:sine") or a shape file as one undoable edit. False, with
    // the reason in the parameter display, when there is no shape to load.
    bool loadShapeFromPath(const juce::String& path);
    void openSaveDialog();
    void openLoadDialog();
    juce::StringArray getQuickLoadPaths() const;
    // Deletes a shape file (never a folder) and tells the owner.
    void deleteShapeFile(const juce::String& path);
    // The engine's shape was replaced (a patch load): the editor shows it and forgets its
    // history.
    void reloadFromEngine();
    // The owner's timer: a patch loaded since the last call is shown now.
    void processPendingWork();

private:
    juce::File shapesFolder() const;
    // The editor starts from the engine's shape, so it has nothing to hand back at once.
    static double* readShape(SplineShapeTarget& target, std::array<double, spline::shapeBlockSize>& values);

    // A patch load only raises the flag; the owner's timer reloads.
    void receiveEvent(EventType type, int value) override;

    EditorContext& context;
    std::unique_ptr<SplineShapeTarget> target;
    std::atomic<bool> reloadRequested { false };
    std::array<double, spline::shapeBlockSize> values {};
    SplineOscillatorEditor editor;
};
