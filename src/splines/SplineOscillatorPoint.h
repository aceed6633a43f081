#pragma once

#include "splines/SplinePointData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Snaps every x a setter receives to width/32 and every y to height/16. Toggled by the spline
// editors' "Grid lock" item; read on the message thread only.
extern std::atomic<bool> g_splineEditorGridLocked;

// Told when a chain has written its shape and wants to be drawn again.
class SplineChainListener
{
public:
    virtual ~SplineChainListener() = default;
    virtual void splineChainChanged() = 0;
};

// One point of the editable form of a spline shape: a chain of at most 16 points in editor
// units (x in 0..width, y in 0..height) that the spline editor moves and that writes itself into
// the shape's parameter array. The chain owns its points through the next links. Setters refuse
// a change that would break the chain's order and leave the point as it was.
class SplineOscillatorPoint
{
public:
    // Which coordinate pair an operation addresses.
    enum Handle : int
    {
        point = 0,
        control1 = 1,
        control2 = 2,
    };

    // What the spline editor keeps with each handle of a point (index: Handle): under the
    // mouse at the last hit test, clicked, and having its modulation range dragged.
    struct HandleFlags
    {
        std::array<bool, 3> hover {};
        std::array<bool, 3> selected {};
        std::array<bool, 3> grabbed {};
    };

    struct Modulation
    {
        int32_t kind = spline::modulateOff;
        int32_t shape = 0;
        // The full range, as a fraction of the width (horizontal) or height (vertical).
        float amount = 0.0f;
        float speed = 0.0f;
        int32_t source = 0;
    };

    static constexpr double defaultSize = 999.0;

    ~SplineOscillatorPoint();
    SplineOscillatorPoint(const SplineOscillatorPoint&) = delete;
    SplineOscillatorPoint& operator=(const SplineOscillatorPoint&) = delete;

    // A new chain of only its Start point, writing into array (at least 480 values; may be
    // null) and telling listener (may be null) about changes.
    static std::unique_ptr<SplineOscillatorPoint> createStart(double* array, double width = defaultSize, double height = defaultSize,
                                                              SplineChainListener* listener = nullptr);

    // A point of the given type linked in right after this one (after the end point it becomes
    // the new end point). Size, array and listener come from the chain's Start point; the chain
    // is renumbered. Refused (null) when the chain already holds 16 points.
    SplineOscillatorPoint* insertAfter(SplinePointType type);

    // --- the operations the editor calls
    // Coordinates outside the editor are clamped into it (NaN reads as 0); the single setters
    // refuse them.
    void setPoints(double x, double y, double c1x, double c1y, double c2x, double c2y);
    void setX(double value, int which);
    void setY(double value, int which);
    void setControlX(double value);
    // Inside the shape only: null on the end point or a full chain.
    SplineOscillatorPoint* addRandomPointAfterThis(SplinePointType type);
    void deletePoint(int which);
    void deleteAllNextPoints();
    void randomValues();
    void makeSureModulationWithinLimits();
    void getHorizontalModulationLimits(int which, double& low, double& high) const;
    void updateParamsValues();
    bool updateValuesFromParams();
    float getStartInclination() const;
    double getHighestPoint() const;
    double getLowestPoint() const;
    void moveYValues(double dy);
    bool sanityCheckAndFixPoints();
    void ensureNextAndPreviousPoints();
    void setEndPoint(SplineOscillatorPoint* endPoint);

    // Sets the size of every point of the chain; coordinates are not rescaled.
    void setSize(double width, double height);
    // Whether the Start and end points may have different y (false: setting either sets both).
    void setIndependentEnds(bool independent);
    // Stored modulation settings; the editor only drags amounts. An amount is kept within
    // 0..2 (a full range of twice the size); one that is no number becomes 0.
    void setModulation(int which, const Modulation& modulation);
    void setModulationAmount(int which, float amount);
    // Changes the type alone; the caller places the control points the new type uses.
    void setType(SplinePointType newType) { type = newType; }
    // Puts a handle where it is told, without the ordering rules: for edits that move several
    // handles at once and check the chain as a whole afterwards (the editor's selection box).
    void placeHandle(int which, double x, double y);

    // The handles this point's type has: the point itself always, control 1 on curves,
    // control 2 on cubics.
    bool hasHandle(int which) const;
    double getHandleX(int which) const;
    double getHandleY(int which) const;
    HandleFlags& editorFlags() { return flags; }
    const HandleFlags& editorFlags() const { return flags; }

    SplinePointType getType() const { return type; }
    double getX() const { return x; }
    double getY() const { return y; }
    double getControl1X() const { return control1X; }
    double getControl1Y() const { return control1Y; }
    double getControl2X() const { return control2X; }
    double getControl2Y() const { return control2Y; }
    const Modulation& getModulation(int which) const { return modulation[static_cast<size_t>(which)]; }
    double getWidth() const { return width; }
    double getHeight() const { return height; }
    int getIndex() const { return index; }
    SplineOscillatorPoint* getNext() const { return next.get(); }
    SplineOscillatorPoint* getPrevious() const { return previous; }
    SplineOscillatorPoint* getFirst() const { return first; }
    SplineOscillatorPoint* getEnd() const { return end; }
    bool isEndPoint() const { return this == end; }
    int countPoints() const;

private:
    friend void normalizePoints(SplineOscillatorPoint& start);
    explicit SplineOscillatorPoint(SplinePointType type);

    // The next point of the shape, or null at the end point.
    SplineOscillatorPoint* following() const { return this == end ? nullptr : next.get(); }
    double horizontalReach(int which) const;
    double verticalReach(int which) const;
    double leftGuard() const;
    double rightGuard() const;
    double snapX(double value) const;
    double snapY(double value) const;
    bool endsLinked() const;
    void followPredecessor();
    float endInclination() const;
    float junctionValue() const;
    void writeSlots() const;
    void readSlots();
    SplineOscillatorPoint* linkNewPointAfter(SplinePointType newType);
    std::unique_ptr<SplineOscillatorPoint> unlink();
    void afterDeletion();
    void notifyListener() const;

    SplinePointType type;
    SplineOscillatorPoint* previous = nullptr;
    std::unique_ptr<SplineOscillatorPoint> next;
    SplineOscillatorPoint* first = nullptr;
    SplineOscillatorPoint* end = nullptr;
    std::array<Modulation, spline::numModulationGroups> modulation {};
    double x = 0.0, y = 0.0;
    double control1X = 0.0, control1Y = 0.0;
    double control2X = 0.0, control2Y = 0.0;
    double width = defaultSize;
    double height = defaultSize;
    int index = -1;
    bool independentEnds = false;
    HandleFlags flags;
    SplineChainListener* listener = nullptr;
    double* array = nullptr;
};

// Inserts a point of the given type after point, with random coordinates in the free space
// there, and returns it (null when nothing can be added there). A Discontinuity takes point's x.
SplineOscillatorPoint* AddSplinePointAfterPoint(SplineOscillatorPoint* point, SplinePointType type);

// Stretches the chain that starts at start vertically so that its highest reach touches 0 and
// its lowest the height, then writes it. A flat shape is left as it is.
void normalizePoints(SplineOscillatorPoint& start);
