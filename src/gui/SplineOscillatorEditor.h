#pragma once

#include "gui/Colorable.h"
#include "gui/ShapeHistory.h"
#include "gui/SquareMarking.h"
#include "splines/SplineOscillatorPoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The drawing surface of one spline shape: the user moves points and control points, draws a
// selection box around several handles and moves or stretches them together, adds and
// deletes points, locks to a grid, undoes and redoes, and saves and loads shapes. Every edit
// is written into the shape's array (1024 values, normalised) and handed to the owner, which
// passes it on to the engine.
//
// Message thread only. The editor builds its chain of points from the array once it has a
// size (init); the array must outlive it.
class SplineOscillatorEditor : public Colorable,
                               public juce::DragAndDropTarget,
                               private SplineChainListener,
                               private juce::Timer
{
public:
    using Handle = SplineOscillatorPoint::Handle;

    // How close (in pixels, on both axes) a click must be to pick a point or a control point.
    static constexpr double pointTolerance = 5.0;
    static constexpr double controlTolerance = 4.0;
    // The settle timer writes the shape again after an edit: first after this long, then, if
    // more edits came meanwhile, after the shorter wait.
    static constexpr int settleFirstMs = 1000;
    static constexpr int settleAgainMs = 500;
    // A vertical modulation range never gets shorter than this share of the height.
    static constexpr float minimumVerticalRange = 0.05f;

    // The menus' item ids.
    enum MenuId
    {
        deleteItem = 4,
        addLinearAfter = 1000,
        addQuadraticAfter = 1001,
        addCubicAfter = 1002,
        addDiscontinuityAfter = 1003,
        saveShapeItem = 2003,
        loadShapeItem = 2004,
        gridLockItem = 2005,
        undoItem = 2006,
        redoItem = 2007,
        firstQuickLoadItem = 3000,
    };

    // Set by the owner; any may be left empty.
    struct Callbacks
    {
        // The shape changed; the array holds it.
        std::function<void(const double* array)> change;
        std::function<void()> saveShape;
        std::function<void()> loadShape;
        // Shape files offered by "Quick load", fetched each time the menu opens.
        std::function<juce::StringArray()> quickLoadPaths;
        // Loads a shape file or a built-in shape ("init:sine") into this editor.
        std::function<void(const juce::String& path)> quickLoad;
        std::function<void(bool locked)> gridLockChanged;
    };

    SplineOscillatorEditor(const juce::String& name, std::shared_ptr<EventAggregator> bus, double* array,
                           ComponentRepaintTimer* repaintTimer);
    ~SplineOscillatorEditor() override;

    Callbacks callbacks;

    // Whether the Start and end points may have different heights; every owner links them.
    void setIndependentEnds(bool independent);
    // Builds the chain from the array once the editor has a size (does nothing before, or
    // when the chain exists). An array that holds no shape, or a value out of range, gives a
    // default shape.
    void init();
    bool isInitialised() const { return initialised; }
    SplineOscillatorPoint* getStartPoint() const { return start.get(); }
    // The handle under (x, y): sets the points' hover flags and returns the point, or null.
    SplineOscillatorPoint* updateStates(double x, double y);
    const SquareMarking* getSelectionBox() const { return selection.get(); }

    // --- whole shapes
    // Replaces the shape with these values (a loaded file): one step to undo.
    void loadValues(const double* values);
    // The engine's shape was replaced (a patch load): the editor shows it and forgets its
    // history.
    void reloadValues(const double* values);
    bool undo();
    bool redo();
    const ShapeHistory& getHistory() const { return history; }

    // --- menus
    juce::PopupMenu buildBackgroundMenu();
    juce::PopupMenu buildPointMenu(const SplineOscillatorPoint& point, int handle) const;
    // What a choice from the menu opened last does (the point menu acts on the point and
    // handle it was opened for); 0 does nothing.
    void pointPopupMenuCallback(int id);
    // Opens a menu as a right click would (asynchronously).
    void showBackgroundMenu();
    void showPointMenu(SplineOscillatorPoint& point, int handle);

    // --- the LFO's position while it plays: a value 0..1, or below 0 when nothing plays. Read
    // at the repaint timer's rate.
    void setPlayPositionSource(std::function<float()> source);
    float getShownPlayPosition() const { return shownPosition; }

    // --- JUCE
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void safeRepaintIfNeedRepaint() override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    bool isDragOver() const { return dragOver; }

    // The settle timer (tests drive it without waiting).
    void timerCallback() override;
    bool isSettling() const { return isTimerRunning(); }

private:
    void splineChainChanged() override { repaint(); }
    void buildDefaultChain();
    void rebuildChain(const double* values);
    template <typename Visit>
    void forEachPoint(Visit&& visit) const;
    void clearFlags(bool hover, bool selected, bool grabbed);
    SplineOscillatorPoint* pointAt(int index) const;

    bool grabModulationRange(const juce::MouseEvent& e);
    void dragHandles(SplineOscillatorPoint& p, double x, double y);
    void dragModulationRange(SplineOscillatorPoint& p, int which, double x, double y);
    void addDetailAt(double x, double y);
    void deleteHandleAt(SplineOscillatorPoint& p, int handle, double x, double y);
    void deleteSelection();

    // Brackets of one undoable step: the first call opens it, endGesture closes it and keeps
    // the array from before when it changed.
    void beginGesture();
    void endGesture();
    // Writes the chain into the array.
    void writeArray();
    // Tells the owner when the array differs from what it was last told.
    void publishIfChanged();
    void startSettleTimer();
    void restore(const ShapeHistory::Shape& shape);

    void paintModulationRanges(juce::Graphics& g, const ColorSet& colours) const;
    void paintCurve(juce::Graphics& g, const ColorSet& colours) const;
    void paintHoveredSegments(juce::Graphics& g, const ColorSet& colours) const;
    void paintSelectionBox(juce::Graphics& g, const ColorSet& colours) const;
    void paintPlayPosition(juce::Graphics& g, const ColorSet& colours) const;

    double* const array;
    ComponentRepaintTimer* repaintTimer;
    std::unique_ptr<SplineOscillatorPoint> start;
    std::unique_ptr<SquareMarking> selection;
    ShapeHistory history;
    ShapeHistory::Shape published {};
    ShapeHistory::Shape gestureStart {};
    bool gestureOpen = false;

    bool independentEnds = true;
    bool initialised = false;
    bool mouseOver = false;
    bool dragOver = false;
    bool blinkPhase = false;
    juce::uint32 lastBlinkMs = 0;
    bool settlePending = false;

    // The menu opened last: the point by its index, so that a chain changed meanwhile is
    // not reached through a stale pointer.
    int menuPointIndex = -1;
    int menuHandle = 0;
    juce::StringArray quickLoadList;

    std::function<float()> playPosition;
    float shownPosition = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplineOscillatorEditor)
};
