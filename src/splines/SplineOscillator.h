#pragma once

#include "dsp/ZeroedBuffer.h"
#include "splines/SplinePointData.h"

// Renders the point records of one spline shape as an endless periodic waveform, segment by
// segment, at a given number of samples per cycle. Used to render whole cycles into tables
// (spline LFO tables, spline-to-wavetable cycles); exact at segment level, not band-limited.
// One thread at a time; every buffer is allocated in the constructor, so rendering does not
// allocate. The buffers are long enough for the longest cycle but cost memory only as far as
// renders write them (dsp::ZeroedBuffer): an LFO table or a wavetable cycle uses a small part.
class SplineOscillator
{
public:
    static constexpr int ringSize = 88200;
    static constexpr int maxSamplesPerCycle = 44100;
    static constexpr int shortScratchSize = 1024;

    // curveSteps: Bézier parameter steps per output sample when tracing curved segments.
    explicit SplineOscillator(int curveSteps);

    // Where copyOsc4Data reads from and, when shared is set, that every rendering call copies
    // the records first.
    void setSource(const SplinePointData* records, const SharedSplineData* shared);

    // Copies the 16 source records, then checks and repairs the copy.
    void copyOsc4Data();
    // Empty shape or an invalid segment that cannot be repaired: disabled (renders silence).
    // Two Linear points with x not increasing become a Discontinuity. Heights are clamped to
    // the cycle's range (NaN reads as 0), so whatever the records hold renders finite values.
    void sanityCheckModulatedPoints();
    // Back to the start of the cycle with nothing buffered.
    void reset();

    // The next n samples of the periodic rendering; frequency in cycles per output sample.
    // More than 44100 samples per cycle, or a segment longer than the scratch buffer (a point
    // beyond the end of the cycle), leaves out unwritten, or partly written, and gives false.
    bool calculateBlock_v2(int n, float* out, double frequency);
    // One cycle of n samples from the start (call reset() first), mapped to output values:
    // unipolar 1 - y, else 1 - 2y. False when the shape could not be drawn: out then holds
    // zeros when the render failed, the mapped silence of a disabled shape otherwise.
    bool calculateFullEnvelope(int n, float* out, bool unipolar);

    // Renders the current segment into buffer (capacity samples) and advances to the next;
    // returns the number of samples written, or capacity + 1 when the segment does not fit
    // (then at most capacity samples were written). The work is bounded by capacity whatever
    // the records hold.
    int addOneSplinePointToBuffer(float* buffer, int capacity);

    bool isEnabled() const { return enabled; }
    const SplinePointRecords& getPoints() const { return points; }

private:
    bool segmentIsValid(int i) const;
    int renderCurve(float* buffer, int capacity, int degree, float begin, float length);

    const int curveSteps;
    SplinePointRecords points {};
    const SplinePointData* source = nullptr;
    const SharedSplineData* shared = nullptr;

    int segment = 0;
    float fraction = 0.0f;
    double curveParameter = 0.0;
    float samplesPerCycle = 100.0f;
    bool enabled = false;

    dsp::ZeroedBuffer<float> ring;
    int readPosition = 0;
    int writePosition = 0;
    int buffered = 0;
    dsp::ZeroedBuffer<float> scratch;
};
