#pragma once

#include "gui/Buttons.h"
#include "gui/GuiPage.h"
#include "gui/PresetPreviewsComponent.h"
#include "gui/SplineEditorBinding.h"

// Starts dragging a modulation source from a panel, once the mouse has moved since the press
// and no drag is under way. Returns whether a drag started.
bool startModulationDrag(juce::Component& from, const juce::MouseEvent& e, EditorContext& context, int source);

// A knob that draws the bend of an envelope's stages instead of a dial.
class AhdsrCurvynessGui : public MirlJuceKnob
{
public:
    explicit AhdsrCurvynessGui(MirlJuceKnob::Callback callback);
    void paint(juce::Graphics& g) override;
};

// The controls of AHDSR envelope k; a modulation source dragged from its background.
class EnvelopeGuiGroup : public GuiGroup
{
public:
    EnvelopeGuiGroup(EditorContext& context, int envelope);
    int getEnvelope() const { return envelope; }
    int getModulationSource() const { return 5 + envelope; }
    bool isBuilt() const { return built; }

    void visibilityChanged() override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    void build();

    const int envelope;
    bool built = false;
    std::unique_ptr<AhdsrCurvynessGui> curvyness;
};

// Tab buttons over one panel at a time.
class TabbedEnvelopeGuiGroup : public GuiPage
{
public:
    explicit TabbedEnvelopeGuiGroup(EditorContext& context);
    void showTab(int k);
    int getShownTab() const { return tabs.getSelected(); }
    EnvelopeGuiGroup& getEnvelope(int k) { return *envelopes[static_cast<size_t>(k)]; }
    MirlTextMultiButton& getTabs() { return tabs; }

private:
    MirlTextMultiButton tabs;
    std::array<std::unique_ptr<EnvelopeGuiGroup>, 5> envelopes;
};

class FilterGuiGroup : public GuiGroup
{
public:
    explicit FilterGuiGroup(EditorContext& context);
    MultiChoice& getTypeChoice() { return *typeChoice; }
    void processPendingWork() override;


private:
    void updateDriveEnablement();
    MultiChoice* typeChoice = nullptr;
};

// One spline LFO: its shape editor with the previews of the built-in shapes (left) and of
// the user's shape files (right), cycle mode, range, tempo mode and rate.
class SplineEnvelopeGuiGroup : public GuiGroup
{
public:
    SplineEnvelopeGuiGroup(EditorContext& context, int lfo);
    int getLfo() const { return lfo; }
    void parameterWidgetChanged(int index, double value) override;
    MultiChoice& getCycleMode() { return *cycleMode; }
    MirlTextMultiButton& getRange() { return range; }
    MirlTextButton& getBpmButton() { return bpmButton; }
    juce::String tempoText() const;
    // After a patch load: cycle mode, range and tempo mode are patch settings, not parameters,
    // so they are read back from the engine here.
    void processPendingWork() override;

    SplineOscillatorEditor& getShapeEditor() { return shape.getEditor(); }
    SplineEditorBinding& getShape() { return shape; }
    PresetPreviewsComponent& getBuiltInPreviews() { return builtInPreviews; }
    PresetPreviewsComponent& getFilePreviews() { return filePreviews; }
    // Refreshes the previews of the user's shape files, on the message loop.
    void updatePresetPreviews();
    // Asked for when a shape is loaded into this LFO: its tab comes to the front.
    std::function<void()> onShowRequested;

    void visibilityChanged() override;

private:
    void refreshPreviewStrips();

    const int lfo;
    MultiChoice* cycleMode = nullptr;
    MirlTextMultiButton range;
    MirlTextButton bpmButton;
    SplineEditorBinding shape;
    PresetPreviewsComponent builtInPreviews, filePreviews;
};

class TabbedSplineEnvelopeGroup : public GuiPage
{
public:
    explicit TabbedSplineEnvelopeGroup(EditorContext& context);
    void showTab(int k);
    SplineEnvelopeGuiGroup& getLfo(int k) { return *lfos[static_cast<size_t>(k)]; }
    MirlTextMultiButton& getTabs() { return tabs; }

private:
    MirlTextMultiButton tabs;
    std::array<std::unique_ptr<SplineEnvelopeGuiGroup>, 5> lfos;
};

// Aux controller i (the fifth is the mod wheel): a label, a knob, and a drag source.
class AuxControllerComponent : public GuiGroup
{
public:
    AuxControllerComponent(EditorContext& context, int aux);
    int getModulationSource() const { return 13 + aux; }
    void mouseDrag(const juce::MouseEvent& e) override;

private:
    const int aux;
};

class AuxGuiGroup : public GuiGroup
{
public:
    explicit AuxGuiGroup(EditorContext& context);
    AuxControllerComponent& getController(int i) { return *controllers[static_cast<size_t>(i)]; }

private:
    std::array<std::unique_ptr<AuxControllerComponent>, 5> controllers;
};
