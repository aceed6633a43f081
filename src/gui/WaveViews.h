#pragma once

#include "gui/Colorable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OndrelAudioProcessor;

// A small view of one cycle (a spline shape, a wavetable frame) with a caption at the top left
// and a note at the bottom right.
class WavePreview : public Colorable
{
public:
    WavePreview(const juce::String& name, std::shared_ptr<EventAggregator> bus) : Colorable(name, std::move(bus)), caption(name) {}
    std::function<void()> onClick;
    // One cycle, values -1..1 from bottom to top; empty draws no curve.
    void setCycle(std::vector<float> samples);
    const std::vector<float>& getCycle() const { return cycle; }
    void setCaption(const juce::String& text) { caption = text; }
    const juce::String& getCaption() const { return caption; }
    void setNote(const juce::String& text) { note = text; }
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override { if (onClick) onClick(); }

private:
    std::vector<float> cycle;
    juce::String caption, note;
};

// The frame a wavetable oscillator plays, drawn as one cycle with the table's name and the
// frame number. It follows the slot's position as modulated in the voice that started last,
// from the value the render publishes (no lock), or the position knob's while no voice plays,
// and it repaints only when the frame or the table changes.
class WaveTableDisplay : public WavePreview
{
public:
    WaveTableDisplay(OndrelAudioProcessor& processor, int oscillator);

    // Reads the table and the position now; repaints when what it shows changed.
    void refresh();
    // The position (0..1) shown, the frame it falls on and the table's frame count (0: none).
    float getShownPosition() const { return shownPosition; }
    int getShownFrame() const { return shownFrame; }
    int getFrames() const { return frames; }
    juce::String getTableTitle() const { return getCaption(); }

    // The page's repaint timer calls this at the editor's frame rate.
    void safeRepaintIfNeedRepaint() override;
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
};
