#pragma once

#include "gui/Colorable.h"

#include <cstdint>
#include <memory>
#include <vector>

class OndrelAudioProcessor;
class WaveTable;

// The frame a wavetable oscillator plays, drawn as one cycle with the table's name and the
// frame number. It follows the slot's position as modulated in the voice that started last,
// from the value the render publishes (no lock), or the position knob's while no voice plays,
// and it repaints only when the frame or the table changes.
class WaveTableDisplay : public Colorable
{
public:
    WaveTableDisplay(OndrelAudioProcessor& processor, int oscillator);

    // Reads the table and the position now; repaints when what it shows changed.
    void refresh();
    // The position (0..1) shown, the frame it falls on and the table's frame count (0: none).
    float getShownPosition() const { return shownPosition; }
    int getShownFrame() const { return shownFrame; }
    int getFrames() const { return frames; }
    // One value per drawn point, -1..1.
    const std::vector<float>& getCycle() const { return cycle; }
    juce::String getTableTitle() const { return title; }

    // The page's repaint timer calls this at the editor's frame rate.
    void safeRepaintIfNeedRepaint() override;
    void paint(juce::Graphics& g) override;
    void resized() override { lastVersion = ~0ull; refresh(); }

    // "init", "expression" or a file's name without extension.
    static juce::String titleFor(const juce::String& tableName);

private:
    OndrelAudioProcessor& processor;
    const int oscillator;
    float shownPosition = 0.0f;
    int shownFrame = -1;
    int frames = 0;
    uint64_t lastVersion = ~0ull;
    std::vector<float> cycle;
    juce::String title;
};
