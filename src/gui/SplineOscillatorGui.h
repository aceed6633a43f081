#pragma once

#include "gui/Buttons.h"
#include "gui/GuiPage.h"
#include "gui/OscillatorPanels.h"
#include "gui/PresetPreviewsComponent.h"
#include "gui/SplineEditorBinding.h"

#include <atomic>
#include <cstdint>

class WaveTableSlot;

// The one-cycle table a spline slot plays, followed at the editor's frame rate: it changes a
// little after each edit, once the slot's table has been rendered from the new shape.
class PlayedTableView : public WavePreview
{
public:
    static constexpr int shownSamples = 256;

    PlayedTableView(const juce::String& name, std::shared_ptr<EventAggregator> bus, const WaveTableSlot* slot);
    // Reads the slot's table when another one was installed since; true when it did.
    bool refresh();
    void safeRepaintIfNeedRepaint() override;

private:
    const WaveTableSlot* slot;
    uint64_t shownVersion = 0;
    bool shownOnce = false;
};

// The spline editor of one oscillator, laid over the main page: the editor, the previews of
// the built-in shapes and of the user's shape files, and the table the slot plays.
class SplineOscillatorGui : public GuiPage
{
public:
    SplineOscillatorGui(EditorContext& context, int oscillator);
    ~SplineOscillatorGui() override;

    int getOscillator() const { return oscillator; }
    SplineOscillatorEditor& getEditor() { return shape.getEditor(); }
    SplineEditorBinding& getShape() { return shape; }
    PresetPreviewsComponent& getPreviews() { return previews; }
    PlayedTableView& getPlayedTable() { return playedTable; }
    MirlTextButton& getCloseButton() { return closeButton; }

    // The oscillator panel's own view of the shape, refreshed after each change.
    std::function<void()> onShapeChanged;
    std::function<void()> onClose;
    // Refreshes the previews, on the message loop.
    void updatePresetPreviews();

    void paint(juce::Graphics& g) override;
    void processPendingWork() override;

private:
    const int oscillator;
    SplineEditorBinding shape;
    PresetPreviewsComponent previews;
    PlayedTableView playedTable;
    MirlTextButton closeButton;
};
