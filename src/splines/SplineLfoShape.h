#pragma once

#include "splines/SplineEnvelope.h"
#include "splines/SplinePointData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// One of the synthesiser's five spline LFOs as the processor owns it: the stored shape (a
// block of 1024 values, saved with the patch), how it cycles, and its rendered table.
// Writers on other threads than the render (the editor, the CLI before playing) go through
// loadShape or hold getLock() while they write the array, and mark it changed afterwards.
class SplineLfoShape
{
public:
    SplineLfoShape();

    // --- any thread but the render's
    // Copies a shape block of 1024 values in, brought into range, and asks for a new table.
    void loadShape(const double* values);
    // The "spline" element of a shape document; false (and nothing changes) when the text
    // holds none.
    bool loadShapeDocument(const juce::String& document);
    double* getShapeArray() { return shape.data(); }
    juce::CriticalSection& getLock() { return envelope.getLock(); }
    void markChanged() { changed.store(true, std::memory_order_release); }
    bool isMarkedChanged() const { return changed.load(std::memory_order_acquire); }

    // 0 host synced, 1 note-triggered loop, 2 note-triggered one shot, 3 free running.
    void setCycleMode(int mode);
    int getCycleMode() const { return cycleMode.load(std::memory_order_relaxed); }

    // --- the render, at block start while the LFO is in use
    // Renders the table again when the shape was marked changed and differs from the last
    // render; hands a table rendered earlier to the voices when that could not happen then.
    // Never waits: with the lock busy, the mark stays for the next block.
    void refreshIfChanged(double voiceRate);
    const SplineEnvelope& getEnvelope() const { return envelope; }
    SplineEnvelope& getEnvelope() { return envelope; }

private:
    std::array<double, spline::shapeBlockSize> shape {};
    std::atomic<bool> changed { true };
    std::atomic<int> cycleMode { 0 };
    SplineEnvelope envelope;
};
