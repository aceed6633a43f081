#pragma once

#include <atomic>

// Every voice, envelope, LFO and the voice filter run at this multiple of the host rate.
constexpr int kOversampling = 4;

// What one plug-in instance knows of its host: the rate it was prepared for and the tempo,
// song position and play state its play head last reported. The processor owns one and
// hands it to the engine parts that need it, so two instances in one process never share a
// rate or a tempo. prepareToPlay writes the rate, the render writes the rest; the fields are
// single atomic words, read without a lock.
struct EngineContext
{
    std::atomic<double> hostRate { 44100.0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<bool> playing { false };

    double voiceRate() const { return hostRate.load(std::memory_order_relaxed) * kOversampling; }
    double tempo() const { return bpm.load(std::memory_order_relaxed); }
};
