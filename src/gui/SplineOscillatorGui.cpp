/*
 * Builds one oscillator's spline page: the shape editor bound to that oscillator's shape, a row of
 * previews whose load and delete go back through the binding, a view of the table the slot plays,
 * and a close button. Shape edits reach the owner through onShapeChanged, and a change in the
 * shape files refreshes the previews on the message loop. The played-table view is polled on each
 * tick of the page's repaint timer, copies a cycle only when the slot's version moved, and is
 * taken off that timer in the destructor.
 */
#include "gui/SplineOscillatorGui.h"

#include "engine/PluginProcessor.h"
#include "wavetables/WaveTableSlot.h"

PlayedTableView::PlayedTableView(const juce::String& name, std::shared_ptr<EventAggregator> bus, const WaveTableSlot* tableSlot)
    : WavePreview(name, std::move(bus)), slot(tableSlot)
{
}

bool PlayedTableView::refresh()
{
    if (slot == nullptr)
        return false;
    const SlotTable current = slot->current();
    // shownOnce makes the first call draw even when the slot's version still equals the initial 0.
    if (shownOnce && current.version == shownVersion)
        return false;
    shownOnce = true;
    shownVersion = current.version;
    // A slot with no installed table gives an empty sample list.
    std::vector<float> samples;
    if (current.table != nullptr)
    {
        // The unfiltered level of the one frame, as the shape drew it.
        const float* cycle = current.table->level(0, 0);
        // The step spaces shownSamples readings evenly over the frame: a frame of 2048 values
        // would give step 8, and so 256 samples.
        constexpr int step = WaveTable::frameLength / shownSamples;
        for (int i = 0; i < WaveTable::frameLength; i += step)
            samples.push_back(cycle[i]);
        // The first value is repeated at the end so the drawn line closes the cycle where it
        // began, giving 257 points for 256 samples.
        samples.push_back(cycle[0]);
    }
    setCycle(std::move(samples));
    return true;
}

void PlayedTableView::safeRepaintIfNeedRepaint()
{
    // Refresh comes first, so the repaint that follows draws the newest table.
    refresh();
    WavePreview::safeRepaintIfNeedRepaint();
}

SplineOscillatorGui::SplineOscillatorGui(EditorContext& editorContext, int osc)
    : GuiPage("SplineOscillatorGui", editorContext),
      oscillator(osc),
      shape(editorContext, makeOscillatorShapeTarget(editorContext.processor, osc), "spline editor"),
      previews(
          "presetPreviewComponentForSplineOscillator", editorContext.bus, [this](const juce::String& path) { shape.loadShapeFromPath(path); },
          [this](const juce::String& path) { shape.deleteShapeFile(path); }, {}, true),
      playedTable("playing", editorContext.bus, editorContext.processor.getSplineTableSlot(osc)),
      closeButton("close", "close", [this](MirlTextButton&) {
          if (onClose)
              onClose();
      })
{
    // The main page's timer does this page's deferred work.
    stopTimer();
    setBufferedToImage(false);
    setSize(875, 505);
    const int w = getWidth(), h = getHeight();
    auto& editor = shape.getEditor();
    // With the fixed 875 by 505 size, the editor sits at 100,50 and is 675 by 285, the previews
    // sit at y 345 and are 60 high, and the played table sits at y 415 and is 70 high.
    editor.setBounds(100, 50, w - 200, h - 220);
    previews.setBounds(100, h - 160, w - 200, 60);
    playedTable.setBounds(100, h - 90, w - 200, 70);
    playedTable.setTooltip("the table the oscillator plays");
    closeButton.setBounds(w - 70, 8, 60, 20);
    closeButton.getProperties().set("fontHeight", 13);
    addAndMakeVisible(editor);
    addAndMakeVisible(previews);
    addAndMakeVisible(playedTable);
    addAndMakeVisible(closeButton);
    placeLabel("shapes", 10, h - 137, 85, 14, juce::Justification::centredRight);

    shape.onShapeChanged = [this] {
        if (onShapeChanged)
            onShapeChanged();
    };
    shape.onShapeFilesChanged = [this] { updatePresetPreviews(); };
    // The previews are filled once here; later changes arrive through updatePresetPreviews.
    previews.setPreviewPaths(shape.getQuickLoadPaths());
    playedTable.refresh();
    // This registration is what drives refresh; the destructor removes it while playedTable still
    // exists.
    context.repaintTimer.add(&playedTable);
}

SplineOscillatorGui::~SplineOscillatorGui()
{
    context.repaintTimer.remove(&playedTable);
}

void SplineOscillatorGui::updatePresetPreviews()
{
    // The path list is fetched when the task runs, not when it is queued, so it reflects the files
    // at that moment.
    SharedExtendedTimer::instance().runAsync(this, [this] { previews.setPreviewPaths(shape.getQuickLoadPaths()); });
}

void SplineOscillatorGui::paint(juce::Graphics& g)
{
    // The oscillator index counts from 0 while the title counts from 1, so oscillator 0 is shown
    // as "osc 1 spline".
    drawPrettyBox(g, 0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 3.0f,
                  "osc " + juce::String(oscillator + 1) + " spline", false);
}

void SplineOscillatorGui::processPendingWork()
{
    shape.processPendingWork();
    GuiPage::processPendingWork();
}
