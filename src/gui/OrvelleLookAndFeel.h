/*
 * Declares the look-and-feel that owns one ColorSet and draws the editor's controls from it, with
 * optional image and menu-font settings, plus the DragHoverState interface a knob implements to
 * show a modulation-drag hover. Components read colours through getColorSet; a scheme change goes
 * through setColorScheme so JUCE's colour ids follow the set.
 */
#pragma once

#include "gui/ColorSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorImages;

// Draws JUCE's standard controls, and our knobs, in the colours of one ColorSet.
class OrvelleLookAndFeel : public juce::LookAndFeel_V3
{
public:
    OrvelleLookAndFeel();

    ColorSet& getColorSet() { return colours; }
    const ColorSet& getColorSet() const { return colours; }
    // Any integer (see ColorSet::applyScheme).
    void setColorScheme(int scheme);

    // Kept as a raw pointer that nothing here deletes, so the EditorImages must outlive its use.
    void setImages(const EditorImages* editorImages) { images = editorImages; }
    const EditorImages* getImages() const { return images; }
    // Once set, hasMenuFont stays true; there is no call back to the 10-point default.
    void setPopupMenuFont(const juce::Font& font) { menuFont = font; hasMenuFont = true; }

    // Inner radius of a knob's value arc, as a share of its radius.
    static float arcInnerRatio(int knobWidth);

    juce::Font getPopupMenuFont() override;
    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId,
                               int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                          float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    // A fixed thumb radius of 20 for every slider, whatever its size.
    int getSliderThumbRadius(juce::Slider&) override { return 20; }
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    ColorSet colours;
    // Null until setImages is called.
    const EditorImages* images = nullptr;
    juce::Font menuFont;
    // Chooses between menuFont and the default in getPopupMenuFont.
    bool hasMenuFont = false;
};

// Whether a knob is showing that a modulation drag hovers over it (it paints a green veil).
struct DragHoverState
{
    virtual ~DragHoverState() = default;
    // drawRotarySlider finds this by dynamic_cast from the slider, so a knob takes part by
    // deriving from both juce::Slider and this interface.
    virtual bool isDragHovering() const = 0;
};
