/*
 * Tests SplineOscillatorEditor in isolation: the fixture copies a hand-built shapes::Array into
 * its values member, builds the editor over that array's data, sizes it W by H and counts its
 * change callbacks. Gestures go in as mouse and key events at pixel coordinates, and results are
 * read back from values in pixels or by walking the editor's chain of points. open must run before
 * any helper; each call replaces the editor and restarts the change count. The grid lock lives in
 * the global g_splineEditorGridLocked, which the fixture clears on construction and destruction so
 * that no test leaks its setting into another.
 */
#include "EditorFixture.h"

#include "gui/OrvelleLookAndFeel.h"
#include "gui/SplineOscillatorEditor.h"
#include "splines/InitShapes.h"
#include "splines/ShapeFixture.h"
#include "splines/SplineShapeDocument.h"

#include <set>

// The spline editor on its own: a component of 320 x 160 over an array, driven by synthesised
// mouse and key events, checked through the array it writes.
namespace
{
using Type = SplinePointType;
using Handle = SplineOscillatorPoint::Handle;
using P = shapes::Point;

// Pixel scale of the test editor: open sizes the editor to W by H, and stored values are these
// pixels divided by W and H.
constexpr double W = 320.0, H = 160.0;

// x and y in pixels of the test editor, as a stored point.
P at(Type type, double x, double y, double c1x = 0, double c1y = 0, double c2x = 0, double c2y = 0)
{
    // For example at(Type::Linear, 80, 40) stores x 0.25 and y 0.25; unused control coordinates
    // stay 0.
    return { type, x / W, y / H, c1x / W, c1y / H, c2x / W, c2y / H };
}

// Start (0, 80), a corner at (80, 40), a cubic to (240, 120) through (120, 20) and (200, 140),
// a line to the end (320, 80).
shapes::Array fourPoints()
{
    return shapes::make({ at(Type::Start, 0, 80), at(Type::Linear, 80, 40), at(Type::Cubic, 240, 120, 120, 20, 200, 140),
                          at(Type::Linear, 320, 80) });
}

// As fourPoints, with one more corner low down at x = 100, in the column of (80, 40) and (120, 20).
shapes::Array withLowCorner()
{
    return shapes::make({ at(Type::Start, 0, 80), at(Type::Linear, 80, 40), at(Type::Linear, 100, 150),
                          at(Type::Cubic, 240, 120, 120, 20, 200, 140), at(Type::Linear, 320, 80) });
}

class SplineEditorTest : public ::testing::Test
{
protected:
    // The lock is process-wide, so it is cleared here and again in the destructor.
    SplineEditorTest() { g_splineEditorGridLocked = false; }
    ~SplineEditorTest() override
    {
        editor.reset();
        g_splineEditorGridLocked = false;
    }

    void open(const shapes::Array& shape)
    {
        // The editor is given values.data() and writes its edits there; values is declared before
        // editor, so it outlives the editor.
        values = shape;
        editor = std::make_unique<SplineOscillatorEditor>("spline editor", bus, values.data(), &repaintTimer);
        // Linked ends: moving the Start point's height moves the end point's with it, as the drag
        // tests expect.
        editor->setIndependentEnds(false);
        // The tests expect one callback per finished gesture.
        editor->callbacks.change = [this](const double*) { ++changes; };
        changes = 0;
        editor->setSize(static_cast<int>(W), static_cast<int>(H));
        // A failed ASSERT returns from open only, not from the calling test.
        ASSERT_TRUE(editor->isInitialised());
        // Opening fills in what a hand-written array leaves out (the junction values).
        changesOnOpening = changes;
        changes = 0;
    }

    // Walks getNext from the Start point, which is index 0; the index must stay within the chain.
    SplineOscillatorPoint& point(int index) const
    {
        SplineOscillatorPoint* p = editor->getStartPoint();
        for (int i = 0; i < index; ++i)
            p = p->getNext();
        return *p;
    }

    std::vector<Type> types() const
    {
        std::vector<Type> result;
        // The end point is included, but getNext is not followed past it.
        for (auto* p = editor->getStartPoint(); p != nullptr; p = p->isEndPoint() ? nullptr : p->getNext())
            result.push_back(p->getType());
        return result;
    }

    void press(double x, double y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // A left-button press unless other modifiers are given, as in the right-click menu test.
        editor->mouseDown(Mouse::at(*editor, { static_cast<float>(x), static_cast<float>(y) }, mods));
    }
    void dragTo(double x, double y, juce::Point<double> from)
    {
        // The mouse-down position goes in as from, so the event carries where the drag began.
        editor->mouseDrag(Mouse::at(*editor, { static_cast<float>(x), static_cast<float>(y) }, juce::ModifierKeys::leftButtonModifier, 1,
                                    from.toFloat()));
    }
    void release(double x, double y) { editor->mouseUp(Mouse::at(*editor, { static_cast<float>(x), static_cast<float>(y) }, {})); }
    void move(double x, double y) { editor->mouseMove(Mouse::at(*editor, { static_cast<float>(x), static_cast<float>(y) }, {})); }
    void drag(juce::Point<double> from, juce::Point<double> to)
    {
        press(from.x, from.y);
        dragTo(to.x, to.y, from);
        release(to.x, to.y);
    }
    void doubleClick(double x, double y)
    {
        // Click count 2 makes it a double click.
        editor->mouseDoubleClick(Mouse::at(*editor, { static_cast<float>(x), static_cast<float>(y) }, juce::ModifierKeys::leftButtonModifier, 2));
    }
    // Returns whether the editor consumed the key; the key's character is left 0.
    bool key(int code, juce::ModifierKeys mods = {}) { return editor->keyPressed(juce::KeyPress(code, mods, 0)); }

    std::shared_ptr<EventAggregator> bus = std::make_shared<EventAggregator>("spline editor test");
    // The editor registers itself here while something is dragged over it.
    ComponentRepaintTimer repaintTimer;
    shapes::Array values {};
    std::unique_ptr<SplineOscillatorEditor> editor;
    int changes = 0;
    int changesOnOpening = 0;
};

// Point k's position in the array, in pixels.
juce::Point<double> storedPoint(const shapes::Array& a, int k)
{
    // Scales point k's x and y slots back to pixels, so 0.25 and 0.25 give (80, 40).
    return { a[static_cast<size_t>(k * spline::slotsPerPoint + spline::slot::x)] * W, a[static_cast<size_t>(k * spline::slotsPerPoint + spline::slot::y)] * H };
}

juce::Point<double> storedControl1(const shapes::Array& a, int k)
{
    return { a[static_cast<size_t>(k * spline::slotsPerPoint + spline::slot::control1X)] * W,
             a[static_cast<size_t>(k * spline::slotsPerPoint + spline::slot::control1Y)] * H };
}

// Where two arrays differ first, for failure messages.
std::string firstDifference(const shapes::Array& a, const shapes::Array& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "slot " + std::to_string(i) + ": " + juce::String(a[i], 17).toStdString() + " vs " + juce::String(b[i], 17).toStdString();
    return "equal";
}

juce::StringArray itemTexts(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.add(it.getItem().isSeparator ? "-" : it.getItem().text);
    return texts;
}
} // namespace

TEST_F(SplineEditorTest, AClickPicksAHandleWithinItsToleranceElseStartsABox)
{
    // (86, 45) and (85, 46) lie a pixel past the corner's 5, (125, 24) and (124, 15) past control
    // 1's 4, and control 2 at (200, 140) is picked from (204, 136).
    struct Case
    {
        double x, y;
        int point, handle; // -1: nothing picked, a box starts
    };
    // The corner (80, 40) takes 5 pixels on both axes, control 1 of the cubic (120, 20) takes 4.
    const Case cases[] = {
        { 85, 45, 1, Handle::point },   { 75, 35, 1, Handle::point },   { 86, 45, -1, 0 },
        { 85, 46, -1, 0 },              { 124, 24, 2, Handle::control1 }, { 116, 16, 2, Handle::control1 },
        { 125, 24, -1, 0 },             { 124, 15, -1, 0 },             { 204, 136, 2, Handle::control2 },
    };
    // Each case opens a fresh editor so a selection or box from the case before does not carry
    // over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y));
        open(fourPoints());
        press(c.x, c.y);
        // A negative point marks a press outside every tolerance, which must start a box in its
        // creating state.
        if (c.point < 0)
        {
            ASSERT_NE(editor->getSelectionBox(), nullptr);
            EXPECT_TRUE(editor->getSelectionBox()->isCreating());
            // All three handle flags of every point must be false.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(point(k).editorFlags().selected, (std::array<bool, 3> {}));
        }
        else
        {
            EXPECT_EQ(editor->getSelectionBox(), nullptr);
            EXPECT_TRUE(point(c.point).editorFlags().selected[static_cast<size_t>(c.handle)]);
        }
        // Releasing ends the gesture before the next case replaces the editor.
        release(c.x, c.y);
    }
}

TEST_F(SplineEditorTest, DraggingAHandlePutsItAtTheMouseWithinTheOrderOfTheChain)
{
    open(fourPoints());
    // The corner lands exactly on the mouse, and the whole drag counts as one change.
    drag({ 85, 45 }, { 100, 60 });
    EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(100, 60));
    EXPECT_EQ(changes, 1);

    // Past the next segment's control point the corner stays where it was; its height follows.
    drag({ 100, 60 }, { 130, 30 });
    // x 130 lies past control 1 at x 120, so x stays at 100 while y takes the mouse's 30.
    EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(100, 30));

    // Control 1 follows the mouse; the Start point only moves up and down, and the end with it.
    drag({ 120, 20 }, { 110, 10 });
    EXPECT_EQ(storedControl1(values, 2), juce::Point<double>(110, 10));
    // The Start point keeps x 0 and takes y 100; with linked ends the end point takes the same
    // height.
    drag({ 0, 80 }, { 30, 100 });
    EXPECT_EQ(storedPoint(values, 0), juce::Point<double>(0, 100));
    EXPECT_EQ(storedPoint(values, 3), juce::Point<double>(320, 100));
}

TEST_F(SplineEditorTest, ARubberBandAroundOneHandleGoesAroundTwoItTakesTheirColumn)
{
    open(withLowCorner());
    // One handle: gone on release.
    drag({ 70, 30 }, { 90, 50 });
    EXPECT_EQ(editor->getSelectionBox(), nullptr);

    // (80, 40) and control 1 at (120, 20): their bounding box plus a pixel, stretched down to
    // the corner at (100, 150) in the same column.
    drag({ 70, 10 }, { 130, 50 });
    const auto* box = editor->getSelectionBox();
    ASSERT_NE(box, nullptr);
    // The handles span 80..120 by 20..40; a pixel each way gives 79..121 by 19..41, and stretching
    // down to y 151 past the low corner gives height 132.
    EXPECT_EQ(box->getBox(), juce::Rectangle<double>(79, 19, 42, 132));
    // The corner, control 1 and the low corner at (100, 150).
    EXPECT_EQ(box->numContainedHandles(), 3);
    // Limited by the Start point on the left and control 2 (200, 140) on the right.
    EXPECT_EQ(box->getLimits().getX(), -1.0);
    // The Start point's x 0 less a pixel gives -1; control 2's x 200 plus one gives 201.
    EXPECT_EQ(box->getLimits().getRight(), 201.0);
    // Drawing a band writes nothing to the array.
    EXPECT_EQ(changes, 0);

    // Dragged, it moves what it holds.
    press(100, 30);
    dragTo(110, 35, { 100, 30 });
    release(110, 35);
    // (80, 40) goes to (90, 45), (100, 150) to (110, 155), (120, 20) to (130, 25), and the box
    // from (79, 19) to (89, 24).
    EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(90, 45));
    EXPECT_EQ(storedPoint(values, 2), juce::Point<double>(110, 155));
    EXPECT_EQ(storedControl1(values, 3), juce::Point<double>(130, 25));
    EXPECT_EQ(box->getBox(), juce::Rectangle<double>(89, 24, 42, 132));
}

TEST_F(SplineEditorTest, StretchingABoxKeepsItAtLeastFifteenPixelsEachWay)
{
    open(fourPoints());
    drag({ 70, 10 }, { 130, 50 });
    ASSERT_NE(editor->getSelectionBox(), nullptr);
    // Without the low corner the box is 79..121 by 19..41, 42 by 22.
    ASSERT_EQ(editor->getSelectionBox()->getBox(), juce::Rectangle<double>(79, 19, 42, 22));

    // The bottom-right corner zone starts just outside the corner.
    press(125, 45);
    ASSERT_TRUE(editor->getSelectionBox()->isScaling());
    juce::Point<double> from { 125, 45 };
    // Each step pulls the corner further up and left; the last, (60, 10), would turn the box
    // inside out, and every step is held to 15 pixels.
    for (auto to : { juce::Point<double>(100, 38), juce::Point<double>(94, 34), juce::Point<double>(90, 30), juce::Point<double>(60, 10) })
    {
        dragTo(to.x, to.y, from);
        const auto box = editor->getSelectionBox()->getBox();
        EXPECT_GE(box.getWidth(), 15.0) << to.toString();
        EXPECT_GE(box.getHeight(), 15.0) << to.toString();
    }
    release(60, 10);
    // The box keeps its top-left corner and ends at the minimum, 15 by 15.
    EXPECT_EQ(editor->getSelectionBox()->getBox(), juce::Rectangle<double>(79, 19, 15, 15));
    // The corner (80, 40) and control 1 (120, 20) came along: each keeps its place in the box.
    EXPECT_NEAR(storedPoint(values, 1).x, 79 + 1.0 / 42 * 15, 1e-9);
    EXPECT_NEAR(storedPoint(values, 1).y, 19 + 21.0 / 22 * 15, 1e-9);
    // Control 1 sat 41 of 42 across and 1 of 22 down.
    EXPECT_NEAR(storedControl1(values, 2).x, 79 + 41.0 / 42 * 15, 1e-9);
    EXPECT_NEAR(storedControl1(values, 2).y, 19 + 1.0 / 22 * 15, 1e-9);
}

TEST_F(SplineEditorTest, BoxesHoldingAnEndOfTheShapeOnlyMoveUpAndDown)
{
    struct Case
    {
        juce::Point<double> bandFrom, bandTo, grab, dropAt;
        int end;   // the end point's index held by the box
        int other; // the other point in the box
    };
    // The first band holds the Start point (0, 80) and the corner; the second holds the end point
    // (320, 80) and the cubic's point (240, 120).
    const Case cases[] = {
        // The Start point and the corner (80, 40).
        { { 0, 30 }, { 85, 85 }, { 40, 60 }, { 70, 70 }, 0, 1 },
        // The end point and the cubic's own point (240, 120).
        { { 230, 70 }, { 320, 130 }, { 280, 100 }, { 250, 90 }, 3, 2 },
    };
    for (const auto& c : cases)
    {
        open(fourPoints());
        drag(c.bandFrom, c.bandTo);
        ASSERT_NE(editor->getSelectionBox(), nullptr);
        const auto before = values;
        // Only the vertical part of the move lands: +10 in the first case, -10 in the second.
        const double dy = c.dropAt.y - c.grab.y;
        press(c.grab.x, c.grab.y);
        dragTo(c.dropAt.x, c.dropAt.y, c.grab);
        release(c.dropAt.x, c.dropAt.y);
        for (int k : { c.end, c.other })
        {
            EXPECT_EQ(storedPoint(values, k).x, storedPoint(before, k).x) << k;
            EXPECT_NEAR(storedPoint(values, k).y, storedPoint(before, k).y + dy, 1e-9) << k;
        }
        // The ends stay linked.
        EXPECT_EQ(storedPoint(values, 0).y, storedPoint(values, 3).y);
    }
}

TEST_F(SplineEditorTest, DeleteRemovesWhatABoxHoldsAndWithoutABoxChangesNothing)
{
    open(fourPoints());
    const auto before = values;
    // Both keys are consumed even without a box, but change nothing.
    for (int code : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        EXPECT_TRUE(key(code));
    EXPECT_EQ(values, before);
    EXPECT_EQ(changes, 0);
    // Other keys are not consumed.
    EXPECT_FALSE(key('a'));

    // The corner (80, 40) goes; the cubic loses control 1 and keeps control 2 as its only one.
    drag({ 70, 10 }, { 130, 50 });
    ASSERT_NE(editor->getSelectionBox(), nullptr);
    EXPECT_TRUE(key(juce::KeyPress::deleteKey));
    EXPECT_EQ(editor->getSelectionBox(), nullptr);
    // The corner is gone and the cubic, now second, is a quadratic.
    EXPECT_EQ(types(), (std::vector<Type> { Type::Start, Type::Quadratic, Type::Linear }));
    // Its one control is the old control 2.
    EXPECT_EQ(storedControl1(values, 1), juce::Point<double>(200, 140));
    EXPECT_EQ(changes, 1);
}

TEST_F(SplineEditorTest, DoubleClicksDeleteHandlesButNeverTheEndsAndAddDetailToEmptySpace)
{
    struct Case
    {
        const char* what;
        double x, y;
        std::vector<Type> after;
    };
    // The types of fourPoints, the result wherever a double click does nothing.
    const std::vector<Type> unchanged { Type::Start, Type::Linear, Type::Cubic, Type::Linear };
    const Case cases[] = {
        { "Start point", 0, 80, unchanged },
        { "end point", 320, 80, unchanged },
        { "corner", 80, 40, { Type::Start, Type::Cubic, Type::Linear } },
        // Control 1 becomes a corner of its own before what is left of the curve.
        { "control 1", 120, 20, { Type::Start, Type::Linear, Type::Linear, Type::Quadratic, Type::Linear } },
        // Control 2 becomes a point: a quadratic through control 1, then a line.
        { "control 2", 200, 140, { Type::Start, Type::Linear, Type::Quadratic, Type::Linear, Type::Linear } },
        { "a line becomes a quadratic", 40, 100, { Type::Start, Type::Quadratic, Type::Cubic, Type::Linear } },
        { "left of a cubic's control 1: a corner", 100, 100, { Type::Start, Type::Linear, Type::Linear, Type::Cubic, Type::Linear } },
        { "between its controls: a quadratic", 150, 100, { Type::Start, Type::Linear, Type::Quadratic, Type::Quadratic, Type::Linear } },
        { "right of control 2: a cubic", 220, 60, { Type::Start, Type::Linear, Type::Cubic, Type::Linear, Type::Linear } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        open(fourPoints());
        const auto before = values;
        doubleClick(c.x, c.y);
        EXPECT_EQ(types(), c.after);
        // Every edit must leave the chain in order.
        EXPECT_TRUE(isChainInOrder(*editor->getStartPoint()));
        // One change callback when the types changed, none otherwise; an unchanged result must
        // also leave the array bit for bit the same.
        EXPECT_EQ(changes, c.after == unchanged ? 0 : 1);
        if (c.after == unchanged)
            EXPECT_EQ(values, before);
    }
    // The halves of the split curve stand where its handles were.
    open(fourPoints());
    doubleClick(200, 140);
    // The new point stands where control 2 was, and its control 1 is the old control 1 at (120,
    // 20).
    EXPECT_EQ(storedPoint(values, 2), juce::Point<double>(200, 140));
    EXPECT_EQ(storedControl1(values, 2), juce::Point<double>(120, 20));
}

TEST_F(SplineEditorTest, ACornerIsInsertedLeftOfACubicsControlOnlyWhileTheChainHasRoom)
{
    // Corners from x = 5 to 5 * (n - 4), one at 200, a cubic at 288 whose control 1 is at 272,
    // and the end: n points.
    const auto shapeOf = [](int n) {
        // The Start point, n - 4 corners at x 5, 10 and on along y 80, a corner at (200, 40), the
        // cubic and the end: n points.
        std::vector<P> points { at(Type::Start, 0, 80) };
        for (int i = 1; i <= n - 4; ++i)
            points.push_back(at(Type::Linear, 5.0 * i, 80));
        points.push_back(at(Type::Linear, 200, 40));
        points.push_back(at(Type::Cubic, 288, 120, 272, 20, 280, 140));
        points.push_back(at(Type::Linear, 320, 80));
        shapes::Array array {};
        for (size_t k = 0; k < points.size(); ++k)
            writeSplinePointSlots(array.data() + k * spline::slotsPerPoint, points[k]);
        for (size_t k = points.size(); k < spline::numPoints; ++k)
            array[k * spline::slotsPerPoint + spline::slot::type] = 0.1;
        return array;
    };
    // With 15 points the corner is added as a sixteenth; with 16 the double click is refused.
    for (const auto& [n, added] : { std::pair { 15, true }, std::pair { 16, false } })
    {
        SCOPED_TRACE(n);
        open(shapeOf(n));
        ASSERT_EQ(static_cast<int>(types().size()), n);
        const auto before = values;
        // (240, 100) lies between the corner at x 200 and the cubic's control 1 at x 272, left of
        // that control, so a corner is inserted.
        doubleClick(240, 100);
        EXPECT_EQ(static_cast<int>(types().size()), added ? n + 1 : n);
        if (added)
        {
            // The new corner takes index n - 2, pushing the cubic to n - 1 just before the end.
            EXPECT_EQ(types()[static_cast<size_t>(n - 2)], Type::Linear);
            EXPECT_EQ(storedPoint(values, n - 2), juce::Point<double>(240, 100));
        }
        else
            EXPECT_EQ(values, before);
    }
}

TEST_F(SplineEditorTest, GridLockPutsAControlDraggedToThirteenAtTen)
{
    // A quadratic at (80, 40) whose control sits at (40, 40).
    const auto quadratic = shapes::make({ at(Type::Start, 0, 80), at(Type::Quadratic, 80, 40, 40, 40), at(Type::Linear, 320, 80) });
    for (const auto& [locked, x] : { std::pair { true, 10.0 }, std::pair { false, 13.0 } })
    {
        g_splineEditorGridLocked = locked;
        open(quadratic);
        // Locked, the drop at (13, 43) stores (10, 40); unlocked it stores (13, 43) as dropped.
        drag({ 40, 40 }, { 13, 43 });
        EXPECT_EQ(storedControl1(values, 1), juce::Point<double>(x, locked ? 40.0 : 43.0)) << locked;
    }
}

TEST_F(SplineEditorTest, TheBackgroundMenuEndsWithGridLockAndOffersQuickLoadWhenThereAreFiles)
{
    open(fourPoints());
    // Without callbacks only undo, redo and grid lock are offered.
    EXPECT_EQ(itemTexts(editor->buildBackgroundMenu()).joinIntoString("|"), "Undo|Redo|-|Grid lock");

    juce::StringArray files;
    juce::StringArray loaded;
    bool lockedTold = false;
    // Save and load appear once their callbacks are set; quick load also needs paths to offer.
    editor->callbacks.saveShape = [] {};
    editor->callbacks.loadShape = [] {};
    // The paths are asked for each time a menu is built, so changing files changes the next menu.
    editor->callbacks.quickLoadPaths = [&] { return files; };
    editor->callbacks.quickLoad = [&](const juce::String& path) { loaded.add(path); };
    editor->callbacks.gridLockChanged = [&](bool locked) { lockedTold = locked; };
    EXPECT_EQ(itemTexts(editor->buildBackgroundMenu()).joinIntoString("|"), "Undo|Redo|-|Save shape|Load shape|Grid lock");

    // The Quick load submenu lists each path by file name, without folder or extension.
    files = { "/tmp/shapes/bass.quorelshape", "/tmp/shapes/wobble.quorelshape" };
    const auto menu = editor->buildBackgroundMenu();
    EXPECT_EQ(itemTexts(menu).joinIntoString("|"), "Undo|Redo|-|Save shape|Load shape|Quick load|Grid lock");
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Quick load")
        {
            EXPECT_EQ(itemTexts(*it.getItem().subMenu).joinIntoString("|"), "bass|wobble");
            EXPECT_EQ(it.getItem().subMenu->getNumItems(), 2);
        }
    // Item ids are firstQuickLoadItem plus a path's index, so +1 loads wobble; +2 has no path and
    // 0 is a dismissed menu, and neither loads anything.
    editor->pointPopupMenuCallback(SplineOscillatorEditor::firstQuickLoadItem + 1);
    editor->pointPopupMenuCallback(SplineOscillatorEditor::firstQuickLoadItem + 2);
    editor->pointPopupMenuCallback(0);
    EXPECT_EQ(loaded, juce::StringArray { "/tmp/shapes/wobble.quorelshape" });

    // The item sets the global lock and reports the new state through gridLockChanged.
    editor->pointPopupMenuCallback(SplineOscillatorEditor::gridLockItem);
    EXPECT_TRUE(g_splineEditorGridLocked.load());
    EXPECT_TRUE(lockedTold);
    const auto locked = editor->buildBackgroundMenu();
    for (juce::PopupMenu::MenuItemIterator it(locked); it.next();)
    {
        if (it.getItem().text == "Grid lock")
            EXPECT_TRUE(it.getItem().isTicked);
    }
}

TEST_F(SplineEditorTest, ThePointMenuOffersWhatThePointAllows)
{
    // fourPoints with a jump at x 80 right after the corner.
    const auto withJump = shapes::make({ at(Type::Start, 0, 80), at(Type::Linear, 80, 40), at(Type::Discontinuity, 80, 120),
                                         at(Type::Cubic, 240, 120, 120, 20, 200, 140), at(Type::Linear, 320, 80) });
    open(withJump);
    const char* adds = "Add Linear after|Add Quadratic after|Add Cubic after";
    struct Case
    {
        int point, handle;
        juce::String items;
    };
    // The Start point cannot be deleted, the jump offers no second jump after it, and the end
    // point gets no menu at all.
    const Case cases[] = {
        { 0, Handle::point, juce::String(adds) + "|Add Discontinuity after" },
        { 1, Handle::point, juce::String("Delete|-|") + adds + "|Add Discontinuity after" },
        { 2, Handle::point, juce::String("Delete|-|") + adds }, // a jump itself
        { 3, Handle::control2, juce::String("Delete|-|") + adds + "|Add Discontinuity after" },
        { 4, Handle::point, "" },                                 // the end point
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemTexts(editor->buildPointMenu(point(c.point), c.handle)).joinIntoString("|"), c.items) << c.point;

    // Right click on the cubic's own point, then "Add Linear after".
    press(240, 120, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    editor->pointPopupMenuCallback(SplineOscillatorEditor::addLinearAfter);
    // The new linear point goes after the cubic, between x 240 and 320.
    EXPECT_EQ(types(), (std::vector<Type> { Type::Start, Type::Linear, Type::Discontinuity, Type::Cubic, Type::Linear, Type::Linear }));
    EXPECT_GT(storedPoint(values, 4).x, 240.0);
    EXPECT_LT(storedPoint(values, 4).x, 320.0);
}

TEST_F(SplineEditorTest, AVerticalRangeIsDraggedButNeverBelowOneTwentiethOfTheHeight)
{
    auto shape = shapes::make({ at(Type::Start, 0, 80), at(Type::Linear, 80, 80), at(Type::Linear, 320, 80) });
    // Point 1's first modulation group: its first slot selects vertical modulation, its second
    // holds half the range as a share of the height.
    double* group = shape.data() + spline::slotsPerPoint + spline::slot::modulationGroup(0);
    group[0] = spline::modulateVertical / 100.0;
    group[1] = 0.1; // half of a range of 0.2 of the height
    open(shape);
    // The same slots in values, which the editor writes.
    const double* stored = values.data() + spline::slotsPerPoint + spline::slot::modulationGroup(0);

    // Select the point, then take its range 15 pixels below it, where the mouse rests.
    press(80, 80);
    release(80, 80);
    move(80, 95);
    press(80, 95);
    dragTo(80, 81, { 80, 95 });
    // Half the range follows the mouse's distance from the point: 1 pixel is 1/160, below the
    // floor of 0.05 / 2, so the floor holds.
    EXPECT_FLOAT_EQ(static_cast<float>(stored[1]), 0.05f / 2);
    dragTo(80, 100, { 80, 95 });
    // 20 pixels below the point give 20 / 160 = 0.125, a range of 0.25.
    EXPECT_FLOAT_EQ(static_cast<float>(stored[1]), 0.25f / 2);
    // A range that would leave the editor is refused.
    dragTo(80, 170, { 80, 95 });
    // A half range of 90 pixels would reach beyond both 0 and 160, so the last accepted value
    // stays.
    EXPECT_FLOAT_EQ(static_cast<float>(stored[1]), 0.25f / 2);
    release(80, 100);
    // Only the range changed; the point stays at (80, 80).
    EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(80, 80));
}

TEST_F(SplineEditorTest, UndoAndRedoRestoreTheExactArrayOneGestureAtATime)
{
    open(fourPoints());
    std::vector<shapes::Array> states { values };
    // A drag in several moves, a double click, a box moved, a key: one step each.
    press(80, 40);
    // Three moves within one press make a single undo step.
    for (double y : { 45.0, 50.0, 57.5 })
        dragTo(90, y, { 80, 40 });
    release(90, 57.5);
    states.push_back(values);
    doubleClick(40, 120);
    states.push_back(values);
    // The band writes nothing; only moving the box afterwards is a step.
    drag({ 70, 10 }, { 130, 70 });
    drag({ 100, 40 }, { 104, 43 });
    states.push_back(values);
    key(juce::KeyPress::deleteKey);
    states.push_back(values);
    // Each gesture changed the array, so every undo below can be told apart.
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_NE(states[i], states[i - 1]) << i;
    EXPECT_EQ(editor->getHistory().undoSteps(), 4u);

    // Command-z, Command-Z without shift and the Undo item undo; Command-shift-z, Command-y and
    // the Redo item redo.
    const auto z = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE(key('z', z));
    EXPECT_EQ(values, states[3]);
    editor->pointPopupMenuCallback(SplineOscillatorEditor::undoItem);
    EXPECT_EQ(values, states[2]);
    EXPECT_TRUE(key('Z', z));
    EXPECT_EQ(values, states[1]);
    EXPECT_TRUE(key('z', z | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(values, states[2]);
    EXPECT_TRUE(key('y', z));
    EXPECT_EQ(values, states[3]);
    editor->pointPopupMenuCallback(SplineOscillatorEditor::redoItem);
    EXPECT_EQ(values, states[4]);
    // Nothing is left to redo at the newest state.
    EXPECT_FALSE(editor->redo());
    for (int i = 3; i >= 0; --i)
    {
        EXPECT_TRUE(editor->undo());
        EXPECT_EQ(values, states[static_cast<size_t>(i)]) << i << " " << firstDifference(values, states[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(editor->undo());
    EXPECT_EQ(values, states[0]);

    // A new edit after undoing forgets what could be redone.
    editor->redo();
    drag({ 90, 57.5 }, { 90, 30 });
    EXPECT_EQ(editor->getHistory().redoSteps(), 0u);
    EXPECT_TRUE(editor->undo());
    EXPECT_EQ(values, states[1]);
}

TEST_F(SplineEditorTest, TheHistoryHoldsAtLeastFiftyStepsAndAReloadClearsIt)
{
    open(fourPoints());
    std::vector<shapes::Array> states { values };
    // Sixty drags move the corner down a pixel each, from y 40 to y 100, one undo step apiece.
    for (int i = 1; i <= 60; ++i)
    {
        const double y = 40.0 + i;
        drag({ 80, y - 1 }, { 80, y });
        states.push_back(values);
    }
    // Fifty undos, from states[59] down to states[10], must all succeed.
    for (int i = 59; i >= 10; --i)
    {
        ASSERT_TRUE(editor->undo()) << i;
        EXPECT_EQ(values, states[static_cast<size_t>(i)]) << i;
    }
    const auto replaced = states[0];
    // Loading a new array replaces values and empties both undo and redo.
    editor->reloadValues(replaced.data());
    EXPECT_EQ(values, replaced);
    EXPECT_FALSE(editor->undo());
    EXPECT_FALSE(editor->redo());
}

TEST_F(SplineEditorTest, TheSettleTimerWritesAgainAndOnceMoreWhenEditsCameMeanwhile)
{
    open(fourPoints());
    EXPECT_FALSE(editor->isSettling());
    // A finished edit starts settling.
    drag({ 80, 40 }, { 80, 50 });
    EXPECT_TRUE(editor->isSettling());
    drag({ 80, 50 }, { 80, 60 });
    // The first tick writes again, but because the second drag came during settling, one more tick
    // is needed.
    editor->timerCallback();
    EXPECT_TRUE(editor->isSettling());
    editor->timerCallback();
    EXPECT_FALSE(editor->isSettling());
    EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(80, 60));
}

TEST_F(SplineEditorTest, OpeningAnEditorLeavesAGoodShapeAsItIsAndReplacesABadOne)
{
    // A built-in shape, written by another program: exactly as it was.
    shapes::Array sine {};
    ASSERT_TRUE(readSplineShapeDocument(getInitShape("sine"), sine.data()));
    open(sine);
    // Opening leaves it identical and calls back no change.
    EXPECT_EQ(values, sine) << firstDifference(values, sine);
    EXPECT_EQ(changesOnOpening, 0);

    // Nothing, or a value out of range: the default shape, handed to the owner.
    auto bad = fourPoints();
    // A y of 1.5 lies outside the height, which makes the shape invalid.
    bad[spline::slotsPerPoint + spline::slot::y] = 1.5;
    for (const auto& shape : { shapes::Array {}, bad })
    {
        open(shape);
        // The default shape replaces both: Start, a corner at (160, 8) and a cubic ending at (320,
        // 0), handed to the owner with one callback.
        EXPECT_EQ(types(), (std::vector<Type> { Type::Start, Type::Linear, Type::Cubic }));
        EXPECT_EQ(storedPoint(values, 1), juce::Point<double>(160, 8));
        EXPECT_EQ(storedPoint(values, 2), juce::Point<double>(320, 0));
        EXPECT_EQ(changesOnOpening, 1);
    }
}

TEST_F(SplineEditorTest, DroppedShapesLoadThroughTheOwner)
{
    open(fourPoints());
    juce::StringArray loaded;
    editor->callbacks.quickLoad = [&](const juce::String& path) { loaded.add(path); };
    // createTempFile only names a path; createDirectory makes a folder there.
    const auto folder = juce::File::createTempFile("spline-drop");
    folder.createDirectory();
    const auto file = folder.getChildFile("drawn.quorelshape");
    file.replaceWithText(getInitShape("triangle"));

    // Sources named after what they point to: a built-in shape, an existing file, a missing file,
    // a folder with a shape's extension and an unrelated component.
    juce::Component builtIn, shapeFile, missing, directory, other;
    builtIn.setName("init:sine");
    shapeFile.setName(file.getFullPathName());
    missing.setName(folder.getChildFile("gone.quorelshape").getFullPathName());
    directory.setName(folder.getChildFile("folder.quorelshape").getFullPathName());
    folder.getChildFile("folder.quorelshape").createDirectory();
    other.setName("osc 1");

    // A source with an empty description and an unrelated name is refused.
    EXPECT_FALSE(editor->isInterestedInDragSource({ {}, &other, {} }));
    for (auto* source : { &builtIn, &shapeFile, &missing, &directory })
    {
        const juce::DragAndDropTarget::SourceDetails details { "PresetPreviewComponentDragAndDrop", source, {} };
        EXPECT_TRUE(editor->isInterestedInDragSource(details));
        // Entering sets drag-over and registers the editor with the repaint timer; each drop
        // clears both, whatever the source.
        editor->itemDragEnter(details);
        EXPECT_TRUE(editor->isDragOver());
        EXPECT_TRUE(repaintTimer.contains(editor.get()));
        editor->itemDropped(details);
        EXPECT_FALSE(editor->isDragOver());
        EXPECT_FALSE(repaintTimer.contains(editor.get()));
    }
    // Only the built-in shape and the existing file reach quickLoad; the missing file and the
    // folder are not passed on.
    EXPECT_EQ(loaded, (juce::StringArray { "init:sine", file.getFullPathName() }));
    folder.deleteRecursively();
}

TEST_F(SplineEditorTest, EveryColourSchemeDrawsTheCurveInItsPointerColour)
{
    std::set<juce::uint32> pictures;
    for (int scheme = 0; scheme < ColorSet::numSchemes; ++scheme)
    {
        SCOPED_TRACE(scheme);
        // The look and feel lives for one iteration only, so the editor must drop it before the
        // loop body ends.
        OrvelleLookAndFeel look;
        look.setColorScheme(scheme);
        open(fourPoints());
        editor->setLookAndFeel(&look);
        move(80, 40);
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        // The line from (0, 80) to (80, 40) passes (40, 60).
        const auto pointer = look.getColorSet().get(ColorSet::pointer);
        int inked = 0;
        // A 9 by 9 patch around (40, 60) must hold more than two pixels in exactly the pointer
        // colour.
        for (int y = 56; y <= 64; ++y)
            for (int x = 36; x <= 44; ++x)
                inked += shot.getPixelAt(x, y).getARGB() == pointer.getARGB() ? 1 : 0;
        EXPECT_GT(inked, 2);
        // Every third pixel each way, folded in with a factor of 31, fingerprints the picture.
        juce::uint32 hash = 0;
        for (int y = 0; y < shot.getHeight(); y += 3)
            for (int x = 0; x < shot.getWidth(); x += 3)
                hash = hash * 31u + shot.getPixelAt(x, y).getARGB();
        pictures.insert(hash);
        editor->setLookAndFeel(nullptr);
        editor.reset();
    }
    // Dusk and blue, green and pink differ only by turned channels; every scheme looks its own.
    EXPECT_EQ(pictures.size(), static_cast<size_t>(ColorSet::numSchemes));
}
