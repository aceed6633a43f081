#pragma once

#include "gui/GuiPage.h"
#include "parameters/ParameterHandler.h"

#include <memory>
#include <vector>

namespace modlist
{
constexpr int bandHeight = 35;
// The row of the envelope that always drives the volume.
constexpr int fixedRowTarget = 999;
constexpr int knobX = 60;
constexpr int knobSize = 25;

// Amount knobs are finer near zero: a knob at v means sign(2v - 1) * (2v - 1)^2, and an
// amount a shows as (sign(a) * sqrt|a| + 1) / 2.
double knobValueForAmount(float amount);
float amountForKnobValue(double value);
// "-25.0%" for -0.25.
juce::String amountText(float amount);
// The matrix target that modulates exactly parameter p, or -1.
int matrixTargetOfParameter(int parameter);
// What an aux row is labelled for parameter p: the name of the matrix target that modulates
// exactly that parameter, else the parameter's host name.
juce::String parameterLabel(OndrelAudioProcessor& processor, int parameter);
} // namespace modlist

// One row of the list: the bands of one target, each a source with its amount knob and close
// cross, narrowing into the target's name at the right. This kind shows a matrix slot (or, with
// the target 999 and the name "volume", the fixed row of the amplitude envelope). Rows keep no
// modulation of their own: placeComponents reads the model and every edit goes to the engine.
class ModulationSlotGuiComponent : public Colorable
{
public:
    struct Band
    {
        int source = 0;      // shown by the matrix's name for it (aux bands: 13 + aux)
        float amount = 0.0f; // -1..1
    };

    ModulationSlotGuiComponent(EditorContext& context, int target, const juce::String& name = {});
    ~ModulationSlotGuiComponent() override;

    int getTarget() const { return target; }
    // False only for the fixed row.
    bool isSlot() const { return target != modlist::fixedRowTarget; }
    const juce::String& getRowName() const { return name; }
    juce::Colour getBandColour() const { return colour; }

    // Reads the row's bands, places a knob on each and sets the row's height (35 per band).
    virtual void placeComponents();
    int getNumBands() const { return static_cast<int>(bands.size()); }
    const Band& getBand(int i) const { return bands[static_cast<size_t>(i)]; }
    MirlJuceKnob* getKnob(int band) const;
    // The close cross of a band (none on the fixed row).
    juce::Rectangle<float> getCloseArea(int band) const;
    // The text at the row's right end.
    virtual juce::String getLabel() const;
    juce::String getBandText(int band) const;
    // Removes band i's modulation; an index beyond the bands does nothing.
    virtual void onClose(int band);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

protected:
    virtual std::vector<Band> readBands() const;
    virtual void onAmountChanged(int band, float amount);
    // Whether band knobs take a dragged aux controller or the mod wheel (matrix rows only).
    virtual bool takesAuxDrops() const { return isSlot(); }
    void showAmount(float amount);

    EditorContext& context;
    const int target;
    const juce::String name;
    juce::Colour colour;
    std::vector<Band> bands;

private:
    void drawPath(juce::Graphics& g, float y0) const;
    void drawText(juce::Graphics& g, float y0, int source) const;
    void drawCloseButton(juce::Graphics& g, float y0) const;
    void amountTurned(MirlJuceKnob& knob);
    void dropOnBand(int band);

    std::vector<std::unique_ptr<MirlJuceImageKnob>> knobs;
};

// The aux controllers (and the mod wheel) that drive one parameter.
class AuxSlotGuiComponent : public ModulationSlotGuiComponent
{
public:
    AuxSlotGuiComponent(EditorContext& context, int parameter);
    int getParameter() const { return parameter; }
    juce::String getLabel() const override;
    void onClose(int band) override;

protected:
    std::vector<Band> readBands() const override;
    void onAmountChanged(int band, float amount) override;
    bool takesAuxDrops() const override { return false; }

private:
    const int parameter;
};

// The aux controllers that drive the amount of one source of a matrix slot.
class AuxSlotModulationSlotGuiComponent : public ModulationSlotGuiComponent
{
public:
    AuxSlotModulationSlotGuiComponent(EditorContext& context, const modulation::ModulationSlotTarget& key);
    const modulation::ModulationSlotTarget& getKey() const { return key; }
    juce::String getLabel() const override;
    void onClose(int band) override;

protected:
    std::vector<Band> readBands() const override;
    void onAmountChanged(int band, float amount) override;
    bool takesAuxDrops() const override { return false; }

private:
    const modulation::ModulationSlotTarget key;
};

// Every modulation of the patch, one row per target: the matrix slots of the first voice, the
// aux modulations of parameters, the aux modulations of matrix sources, then the fixed row.
// A change of the model (ModulationChanged, a patch load) or of the width asks for a rebuild,
// which the page's next tick carries out.
class ModulationListGuiComponent : public Colorable
{
public:
    explicit ModulationListGuiComponent(EditorContext& context);

    void requestRebuild() { rebuildRequested = true; }
    bool isRebuildRequested() const { return rebuildRequested; }
    // Rebuilds the rows when asked to; message thread.
    void rebuildIfNeeded();
    const std::vector<std::shared_ptr<ModulationSlotGuiComponent>>& getRows() const { return rows; }

    void receiveEvent(EventType type, int value) override;
    void resized() override;

private:
    void rebuild();

    EditorContext& context;
    std::atomic<bool> rebuildRequested { true };
    std::vector<std::shared_ptr<ModulationSlotGuiComponent>> rows;
    int builtWidth = -1;
};

// The "modmatrix" area: the list in a vertically scrolling viewport.
class ModulationListPanel : public GuiPage
{
public:
    explicit ModulationListPanel(EditorContext& context);
    ~ModulationListPanel() override;

    ModulationListGuiComponent& getList() { return list; }
    juce::Viewport& getViewport() { return viewport; }

    void processPendingWork() override;
    void resized() override;

private:
    juce::Viewport viewport;
    ModulationListGuiComponent list;
};
