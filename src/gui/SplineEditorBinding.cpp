/*
 * Ties a SplineOscillatorEditor to a shape in the engine through a SplineShapeTarget, for an
 * oscillator or an LFO. The binding owns values, the array the editor draws on. The editor's
 * change callback publishes that array to the target, and its file callbacks go to the shape
 * dialogs and shape files. A PatchLoaded event only raises reloadRequested. processPendingWork,
 * called from the owner's timer, then reads the target again and reloads the editor.
 */
#include "gui/SplineEditorBinding.h"

#include "engine/PluginProcessor.h"
#include "gui/ShapeFileDialogs.h"
#include "persistence/ShapeFiles.h"
#include "splines/SplineShapeDocument.h"

namespace
{
class OscillatorShapeTarget : public SplineShapeTarget
{
public:
    OscillatorShapeTarget(OndrelAudioProcessor& owner, int n) : processor(owner), oscillator(n) {}
    // Both directions go through the processor, indexed by oscillator number.
    void read(double* values) override { processor.readOscillatorSplineValues(oscillator, values); }
    void publish(const double* values) override { processor.setOscillatorSplineValues(oscillator, values); }
    bool isEnvelope() const override { return false; }

private:
    OndrelAudioProcessor& processor;
    const int oscillator;
};

class LfoShapeTarget : public SplineShapeTarget
{
public:
    LfoShapeTarget(OndrelAudioProcessor& owner, int k) : processor(owner), index(k), lfo(owner.getSplineLfo(k)) {}
    void read(double* values) override
    {
        // The copy is taken under the LFO's lock, so it never mixes two versions of the shape.
        const juce::ScopedLock held(lfo.getLock());
        std::copy_n(lfo.getShapeArray(), spline::shapeBlockSize, values);
    }
    // The render converts it at its next block, once a slot uses the LFO.
    void publish(const double* values) override { processor.setLfoShapeValues(index, values); }
    bool isEnvelope() const override { return true; }

private:
    OndrelAudioProcessor& processor;
    const int index;
    SplineLfoShape& lfo;
};
} // namespace

// values is declared before editor, so it already exists when the editor's initializer calls this,
// and the editor starts on the engine's shape.
double* SplineEditorBinding::readShape(SplineShapeTarget& target, std::array<double, spline::shapeBlockSize>& values)
{
    target.read(values.data());
    return values.data();
}

std::unique_ptr<SplineShapeTarget> makeOscillatorShapeTarget(OndrelAudioProcessor& processor, int oscillator)
{
    return std::make_unique<OscillatorShapeTarget>(processor, oscillator);
}

std::unique_ptr<SplineShapeTarget> makeLfoShapeTarget(OndrelAudioProcessor& processor, int lfo)
{
    return std::make_unique<LfoShapeTarget>(processor, lfo);
}

SplineEditorBinding::SplineEditorBinding(EditorContext& editorContext, std::unique_ptr<SplineShapeTarget> shapeTarget, const juce::String& name)
    : EventListener(EventThread::message),
      context(editorContext),
      target(std::move(shapeTarget)),
      editor(name, editorContext.bus, readShape(*target, values), &editorContext.repaintTimer)
{
    setDebugName(name.toStdString());
    listenTo(context.bus, PatchLoaded);
    editor.setIndependentEnds(false);
    // The grid lock is a shared global that this binding loads from the editor settings.
    // gridLockChanged below writes it back.
    g_splineEditorGridLocked = context.settings.getInt(EditorSettings::gridLocked) != 0;

    auto& callbacks = editor.callbacks;
    // Every published change goes to the engine first, then to the owner's views.
    callbacks.change = [this](const double* array) {
        target->publish(array);
        if (onShapeChanged)
            onShapeChanged();
    };
    callbacks.saveShape = [this] { openSaveDialog(); };
    callbacks.loadShape = [this] { openLoadDialog(); };
    callbacks.quickLoadPaths = [this] { return getQuickLoadPaths(); };
    callbacks.quickLoad = [this](const juce::String& path) { loadShapeFromPath(path); };
    callbacks.gridLockChanged = [this](bool locked) { context.settings.setInt(EditorSettings::gridLocked, locked ? 1 : 0); };
}

juce::File SplineEditorBinding::shapesFolder() const
{
    return shapefiles::folder(context.processor.getSettings());
}

bool SplineEditorBinding::loadShapeFromPath(const juce::String& path)
{
    juce::String error;
    // A zeroed buffer, so a failed read never reaches the editor.
    std::array<double, spline::shapeBlockSize> loaded {};
    if (!shapefiles::readShape(path, loaded.data(), error))
    {
        // The failure reaches the user only through the parameter display line, with the shape's
        // display name and the reader's reason.
        context.bus->setParameterDisplayText(("cannot load shape " + shapefiles::displayName(path) + ": " + error).toStdString());
        return false;
    }
    // loadValues brackets the load as one gesture, so undo returns to the shape from before it.
    editor.loadValues(loaded.data());
    if (onShapeLoaded)
        onShapeLoaded(path);
    return true;
}

// A dialog may answer after the editor window closed: the editor (a member) tells whether
// this binding is still there.
void SplineEditorBinding::openSaveDialog()
{
    juce::Component::SafePointer<SplineOscillatorEditor> alive(&editor);
    // The document is built when the dialog opens. Edits made while it is open do not reach the
    // file.
    const auto document = splineShapeDocument(values.data());
    shapedialogs::openSaveSplineShapeDialog(
        shapesFolder(), [document] { return document; },
        [this, alive](const juce::File&) {
            // The SafePointer turns null once the editor, and so this binding, is gone, and then
            // this is skipped.
            if (alive != nullptr && onShapeFilesChanged)
                onShapeFilesChanged();
        });
}

void SplineEditorBinding::openLoadDialog()
{
    juce::Component::SafePointer<SplineOscillatorEditor> alive(&editor);
    shapedialogs::openLoadSplineShapeDialog(shapesFolder(), [this, alive](const juce::String& path) {
        if (alive != nullptr)
            loadShapeFromPath(path);
    });
}

juce::StringArray SplineEditorBinding::getQuickLoadPaths() const
{
    return shapefiles::quickLoadPaths(shapesFolder());
}

void SplineEditorBinding::deleteShapeFile(const juce::String& path)
{
    // A relative path deletes nothing.
    if (!juce::File::isAbsolutePath(path))
        return;
    const juce::File file(path);
    // existsAsFile rules out folders; the owner is told only after a successful delete.
    if (file.existsAsFile() && file.deleteFile() && onShapeFilesChanged)
        onShapeFilesChanged();
}

void SplineEditorBinding::receiveEvent(EventType type, int)
{
    if (type == PatchLoaded)
        reloadRequested = true;
}

void SplineEditorBinding::processPendingWork()
{
    // exchange tests and clears in one step, so several loads between two timer calls give one
    // reload.
    if (reloadRequested.exchange(false))
        reloadFromEngine();
}

void SplineEditorBinding::reloadFromEngine()
{
    // The target is read into a local buffer; reloadValues copies it into values while rebuilding.
    std::array<double, spline::shapeBlockSize> engine {};
    target->read(engine.data());
    editor.reloadValues(engine.data());
}
