#pragma once

#include "gui/GlobalPanels.h"
#include "gui/GuiPage.h"
#include "gui/ModulationListPanel.h"
#include "gui/KnobValueBubble.h"
#include "gui/ModulationPanels.h"
#include "gui/NoteSourcesPanel.h"
#include "gui/OscillatorPanels.h"
#include "gui/ParameterShower.h"
#include "gui/TuningFiles.h"
#include "gui/PresetActions.h"
#include "gui/PresetsBrowser.h"

// The maker's mark, drawn on leather.
class LogoComponent : public Colorable
{
public:
    LogoComponent(std::shared_ptr<EventAggregator> bus, const juce::Image& leather, const juce::Font& font);
    void paint(juce::Graphics& g) override;

private:
    juce::Image leather;
    juce::Font font;
};

// An overlay laid over the whole page: a transparent catcher takes clicks outside the panel
// and asks for the overlay to close.
class OverlayCatcher : public juce::Component
{
public:
    std::function<void()> onPressOutside;
    void mouseDown(const juce::MouseEvent&) override { if (onPressOutside) onPressOutside(); }
};

// The main page: every panel at its area, the deferred work of the page timer, the change
// queue, the cached background and the drawing of modulation drags.
class MainGui : public GuiPage, public juce::DragAndDropContainer, public KnobValueBubble::Host
{
public:
    static constexpr int width = 920;
    static constexpr int height = 700;
    static constexpr int timerIntervalMs = 200;
    // The parameter display stands in the free end of the LFO panel's tab row, over no control.
    static juce::Rectangle<int> parameterDisplayArea() { return { 340, 318, 186, 24 }; }

    explicit MainGui(EditorContext& context);
    ~MainGui() override;

    void setOscillator(int oscillator);
    OscillatorGuiGroup* getOscillatorPanel(int oscillator) const { return oscillators[static_cast<size_t>(oscillator)].get(); }
    TabbedEnvelopeGuiGroup& getEnvelopes() { return envelopes; }
    FilterGuiGroup& getFilter() { return filter; }
    TabbedSplineEnvelopeGroup& getLfos() { return lfos; }
    AuxGuiGroup& getAux() { return aux; }
    NoteSourcesPanel& getNoteSources() { return noteSources; }
    TuningFiles& getTuningFiles() { return tuningFiles; }
    MiscGuiGroup& getMisc() { return misc; }
    EffectsGuiGroup& getEffects() { return effects; }
    ModulationListPanel& getModulationList() { return modList; }
    // The overlay shown now, or null.
    juce::Component* getOverlay() const { return overlay.get(); }
    ParameterShower& getParameterShower() { return shower; }
    KnobValueBubble& getKnobValueBubble() override { return valueBubble; }
    const GuiLayout& getLayout() const { return layout; }
    // The overlay shown now ("" when none).
    juce::String getOverlayName() const { return overlay != nullptr ? overlay->getName() : juce::String(); }
    bool isBackgroundCached() const { return background.isValid() && !backgroundDirty; }

    // Ask for the overlay at the next tick.
    void showEditWaveTablePaths();
    void showWaveTableEditor(int oscillator);
    // The spline editor of an oscillator, over the page.
    void showSplineOscillatorEditor(int oscillator);
    void requestOverlayClose() { overlayRequest = closeOverlay; }

    void timerCallback() override;
    void receiveEvent(EventType type, int value) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void safeRepaintIfNeedRepaint() override;
    void editWaveTablePaths() override { showEditWaveTablePaths(); }
    void chooseTuningFile(bool keyboardMapping) override;
    void stepPreset(int direction) override;

    // The preset browser while it is shown, else null.
    PresetsBrowser* getPresetBrowser() const { return presetBrowser.get(); }
    presetactions::SaveDialog& getPresetSaveDialog() { return presetSaveDialog; }

    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails& details) override;
    void findKnobsAndShowInterestInCurrentDragAndDrop(juce::Component* root, bool show);
    bool isModulationDragActive() const { return modulationDrag; }

    // The name shown while a source is dragged ("aux 1".."aux 4", "mod wheel", "lfo 1" ...).
    static juce::String dragSourceName(int source);

private:
    enum OverlayRequest
    {
        noOverlayRequest,
        closeOverlay,
        waveTablePathsOverlay,
        waveTableEditorOverlay,
        splineEditorOverlay,
    };

    void rebuildBackground();
    // The type of the panel shown for oscillator n (0 classic, 1 spline, 2 wavetable).
    int getOscillatorPanelType(int n) const;
    void applyOverlayRequest(int request);
    void showOverlay(std::unique_ptr<juce::Component> panel, const juce::String& area);
    void showSplineOverlay(int oscillator);
    void refreshSplinePreview(int oscillator);
    void removeOverlay();
    void showPresetBrowserNow(bool show);

    // First, so that it outlives every knob of the page, which hides it when it goes.
    KnobValueBubble valueBubble;
    GuiLayout layout;
    std::array<std::unique_ptr<OscillatorGuiGroup>, 3> oscillators;
    TabbedEnvelopeGuiGroup envelopes;
    FilterGuiGroup filter;
    TabbedSplineEnvelopeGroup lfos;
    AuxGuiGroup aux;
    NoteSourcesPanel noteSources;
    MiscGuiGroup misc;
    EffectsGuiGroup effects;
    ModulationListPanel modList;
    ParameterShower shower;
    LogoComponent logo;
    TuningFiles tuningFiles;

    std::unique_ptr<OverlayCatcher> catcher;
    std::unique_ptr<juce::Component> overlay;
    std::unique_ptr<PresetsBrowser> presetBrowser;
    presetactions::SaveDialog presetSaveDialog;

    std::atomic<bool> rebuildOscillators { false };
    std::atomic<bool> backgroundDirty { true };
    std::atomic<int> browserRequest { -1 };
    std::atomic<bool> saveRequested { false };
    std::atomic<bool> waveDisplaysDirty { false };
    std::atomic<int> overlayRequest { noOverlayRequest };
    std::atomic<int> expressionOscillator { 0 };
    std::atomic<int> splineOverlayOscillator { 0 };
    juce::Image background;

    bool modulationDrag = false;
    juce::Point<int> dragStart;
};
