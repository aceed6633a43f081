#pragma once

// The arithmetic of the AHDSR envelope as plain functions, so that the envelope, its editor
// knob and the tests share one definition.
namespace envelope_curve
{
// One bend of a 0..1 ramp: x + e·x·(1 − x). e = 0 keeps the ramp straight.
double bend(double x, double curvyness);

// Every stage follows the ramp bent twice: e = 1 starts fast and finishes slowly.
// The progress is clamped to 0..1, where the double bend stays inside 0..1.
double shape(double progress, double curvyness);

// The progress whose shape equals the level, found by ten halvings of 0..1. Close enough
// for a re-attack to continue without an audible step (the shape's slope is at most 4).
double progressForLevel(double level, double curvyness);

// The length in samples of a stage whose parameter is v: 8·v³ seconds plus 1/44100 second,
// so that a zero time still ramps over a few samples instead of clicking. voiceRate is the
// oversampled rate truncated to an integer.
double stageLengthInSamples(double value, int voiceRate);

// The progress increment per sample of that stage.
double stageRate(double value, int voiceRate);

// A second note-off speeds up a release that is already running: a release longer than one
// second by 3.75, one between half a second and one second by 3.125, a shorter one by 2.5.
double acceleratedReleaseRate(double releaseRate, double voiceRate);
} // namespace envelope_curve
