#pragma once

// Process-wide engine values shared by every Ondrel instance in the process. The host rate is
// written by prepareToPlay; tempo, position and play state by the render from the play head.
extern float g_samplerate;
extern double g_samplerate_double;
extern int g_maxExpectedBlockSize;
extern double g_bpm;
extern double g_ppqPosition;
extern bool g_isPlaying;

// Every voice, envelope, LFO and the voice filter run at this multiple of the host rate.
constexpr int kOversampling = 4;

inline double oversampledRate() { return static_cast<double>(g_samplerate) * kOversampling; }
