#pragma once

#include "gui/Buttons.h"
#include "gui/EngineLink.h"
#include "gui/GuiPage.h"

// The output level: two bars, one per channel, on a decibel scale.
class VuMeter : public Colorable, private juce::Timer
{
public:
    static constexpr float floorDb = -60.0f;
    static constexpr float ceilingDb = 6.0f;

    VuMeter(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> bus);

    // Bar length for a peak (linear, 1 = full scale): floorDb and below give 0, ceilingDb 1.
    static float levelToFraction(float peak);
    // Takes the processor's peaks since the last read and lets the bars fall back slowly.
    void readMeters();
    float getShownFraction(int channel) const { return shown[static_cast<size_t>(channel & 1)]; }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { readMeters(); }

    OndrelAudioProcessor& processor;
    std::array<float, 2> shown {};
};

// A wheel that shows the position the synthesiser reports (events 1029 and 1030). The pitch
// wheel (centred) springs back to the middle when it is let go, as its hardware does.
class WheelWidget : public Colorable
{
public:
    WheelWidget(const juce::String& name, std::shared_ptr<EventAggregator> bus, bool centred);
    void setPosition(float p) { position = juce::jlimit(0.0f, 1.0f, p); repaint(); }
    float getPosition() const { return position; }
    std::function<void(float)> onMove;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    const bool centred;
    float position;
};

class MiscGuiGroup : public GuiGroup
{
public:
    explicit MiscGuiGroup(EditorContext& context);

    static juce::String glideText(double value);
    // The bend the pitch wheel's position p (0..1) gives, in semitones, at a range value.
    static double pitchWheelSemitones(double p, double rangeValue);
    // The 14-bit pitch-wheel value of position p (0..1): 0, 8192 in the middle, 16383.
    static int pitchWheelValue(double p);

    MultiChoice& getNoteModeChoice() { return *noteMode; }
    MultiChoice& getUnisonChoice() { return *unison; }
    MultiChoice& getPitchBendChoice() { return *pitchBend; }
    WheelWidget& getPitchWheel() { return pitchWheel; }
    WheelWidget& getModWheel() { return modWheel; }
    VuMeter& getVuMeter() { return meter; }
    MirlTextButton& getMenuButton() { return menuButton; }
    MirlTextButton& getPresetsButton() { return presetsButton; }
    MirlTextButton& getPreviousPresetButton() { return previousPreset; }
    MirlTextButton& getNextPresetButton() { return nextPreset; }
    void updateEnablement();

    void receiveEvent(EventType type, int value) override;
    void processPendingWork() override;

private:
    MultiChoice* noteMode = nullptr;
    MultiChoice* unison = nullptr;
    MultiChoice* pitchBend = nullptr;
    WheelWidget pitchWheel, modWheel;
    VuMeter meter;
    MirlTextButton menuButton, presetsButton, previousPreset, nextPreset;
};

// The small arrow that folds an effect section.
class FoldButton : public juce::Button
{
public:
    explicit FoldButton(const juce::String& name);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// Gain reduction of the compressor as two bars at the section's right edge.
class CompressorIndicator : public Colorable
{
public:
    CompressorIndicator(OndrelAudioProcessor& processor, std::shared_ptr<EventAggregator> bus);
    // Share of the bar for a meter gain (1 = no reduction; 24 dB of reduction fill it).
    static float reductionFraction(float gain);
    void paint(juce::Graphics& g) override;
    void safeRepaintIfNeedRepaint() override { repaint(); }

private:
    OndrelAudioProcessor& processor;
};

class EffectSection : public GuiGroup
{
public:
    EffectSection(EditorContext& context, const juce::String& name, const juce::String& title, int first, int count, int onParameter);

    // Places a knob in the next column.
    MirlJuceKnob* addKnob(const juce::String& label, int index);
    // Widens the unfolded section on the right, for a display beside the knobs.
    void reserveRightEdge(int pixels) { unfoldedWidth += pixels; }
    void addChoiceColumn(MultiChoice* choice);
    int getUnfoldedWidth() const { return unfoldedWidth; }
    bool isUnfolded() const { return foldButton.getToggleState(); }
    void setUnfolded(bool unfolded);
    bool isEffectOn() const;
    FoldButton& getFoldButton() { return foldButton; }
    std::function<void()> onFoldChanged;

    void parameterWidgetChanged(int index, double value) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    static constexpr int knobSize = 28;
    static constexpr int columnWidth = 32;
    static constexpr int firstColumn = 30;

    const juce::String title;
    const int onParameter;
    FoldButton foldButton;
    int unfoldedWidth = firstColumn + 4;
};

class EffectsGuiGroup : public GuiPage
{
public:
    explicit EffectsGuiGroup(EditorContext& context);
    void placeComponents();
    EffectSection& getSection(int i) { return *sections[static_cast<size_t>(i)]; }
    static constexpr int numSections = 5;
    // The box's title runs up a strip at its left edge, which no section covers, folded or not.
    static constexpr int titleStripWidth = 18;
    // Between sections: narrow enough that every section unfolded still fits the box.
    static constexpr int sectionGap = 2;
    juce::Rectangle<int> getTitleArea() const { return { 0, 0, titleStripWidth, getHeight() }; }
    void paint(juce::Graphics& g) override;

    void receiveEvent(EventType type, int value) override;
    void processPendingWork() override;

private:
    std::array<std::unique_ptr<EffectSection>, numSections> sections;
    std::unique_ptr<CompressorIndicator> indicator;
    std::atomic<bool> patchLoaded { false };
};
