#pragma once

#include "gui/GuiPage.h"

#include <array>

// How each note is played, as matrix sources: velocity, release velocity, key, pressure, slide
// and random, one chip each. Dragging a chip onto a knob modulates that knob's parameter by
// the source, in every voice.
class NoteSourcesPanel : public GuiPage
{
public:
    explicit NoteSourcesPanel(EditorContext& context);

    // The source of the chip at a point of the panel, or -1 between chips.
    int sourceAt(juce::Point<int> position) const;
    juce::Rectangle<int> chipBounds(int source) const;
    // Over a chip, the source's name in the matrix ("release velocity" on the "release" chip).
    juce::String tooltipAt(juce::Point<int> position) const;

    juce::String getTooltip() override { return tooltipAt(getMouseXYRelative()); }

    void paint(juce::Graphics& g) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    static constexpr int titleHeight = 14;
};
