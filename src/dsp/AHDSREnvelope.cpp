/*
 * Carries out the envelope's note events and renders its output blocks, routing every public call
 * through perform or prepareSamples so that each runs under the lock. Off the render thread both
 * wait for the lock. On the render thread they only try it: a failed try queues the event in
 * deferred or repeats the held level. The next successful try first replays the queue in order,
 * then does its own work. render walks the stages sample by sample from progress and the
 * per-sample rates that readParameters derives.
 */
#include "dsp/AHDSREnvelope.h"

#include "dsp/EnvelopeCurve.h"
#include "parameters/AudioThread.h"
#include "parameters/ParameterHandler.h"

#include <algorithm>
#include <cmath>

namespace
{
// A stage ends when its summed progress reaches 1. The sum of a rate like 1/176404 falls
// short of 1 by rounding, which would add a sample to a stage of whole-number length.
constexpr double stageEnd = 1.0 - 1e-9;
} // namespace

void AHDSREnvelope::DeferredRequests::push(Request request)
{
    // A reset or a switch-off overrides whatever was queued before it, which keeps the
    // queue short however long the lock stays taken.
    if (request.kind == RequestKind::reset || request.kind == RequestKind::forceOff)
        count = 0;
    // When eight events are already queued, a further event that is neither a reset nor a forceOff
    // is not kept.
    if (count < static_cast<int>(requests.size()))
        requests[static_cast<size_t>(count++)] = request;
}

AHDSREnvelope::AHDSREnvelope(const ParameterHandler& parameterStore, int envelopeIndex, double rate)
    : parameters(parameterStore), parameterBase(params::env_attack(envelopeIndex))
{
    // Going through setVoiceRate means a rate below 1 or a non-finite rate keeps the default of
    // 176400.
    setVoiceRate(rate);
}

void AHDSREnvelope::setVoiceRate(double rate)
{
    // Stage lengths are whole samples of the truncated rate.
    if (rate >= 1.0 && std::isfinite(rate))
        voiceRate.store(static_cast<int>(rate), std::memory_order_relaxed);
}

void AHDSREnvelope::updateFromParams() { perform({ RequestKind::updateFromParams }); }
void AHDSREnvelope::reset() { perform({ RequestKind::reset }); }
void AHDSREnvelope::reAttackIfReleasing() { perform({ RequestKind::reAttack }); }
void AHDSREnvelope::release() { perform({ RequestKind::release }); }
void AHDSREnvelope::forceOff() { perform({ RequestKind::forceOff }); }
void AHDSREnvelope::setReleaseRate(double rate) { perform({ RequestKind::setReleaseRate, rate }); }

void AHDSREnvelope::perform(Request request)
{
    // Off the render thread, blocking is allowed and the queue is left alone, because only the
    // render thread owns it.
    if (!ScopedAudioThread::isCurrentThreadRendering())
    {
        const juce::ScopedLock held(lock);
        apply(request);
        return;
    }

    const juce::ScopedTryLock held(lock);
    if (!held.isLocked())
    {
        deferred.push(request);
        return;
    }
    // Queued events were issued before this one, so they are applied first to keep the order of
    // notes.
    applyDeferred();
    apply(request);
}

void AHDSREnvelope::applyDeferred()
{
    if (deferred.isEmpty())
        return;
    for (const Request& request : deferred)
        apply(request);
    deferred.clear();
}

void AHDSREnvelope::apply(Request request)
{
    switch (request.kind)
    {
        case RequestKind::updateFromParams:
            readParameters();
            break;

        case RequestKind::reset:
            stage = Stage::attack;
            progress = 0.0;
            currentValue = 0.0f;
            readParameters();
            break;

        case RequestKind::reAttack:
            if (stage == Stage::release)
            {
                // The level reached is the release start level times one minus the curve.
                // progressForLevel then finds the attack progress that gives that same level.
                const double level = (1.0 - envelope_curve::shape(progress, curvyness)) * currentValue.load();
                progress = envelope_curve::progressForLevel(level, curvyness);
                stage = Stage::attack;
            }
            break;

        case RequestKind::release:
            if (stage == Stage::off)
                break;
            // A second note-off keeps progress and only shortens what remains of the release. From
            // any other stage, progress restarts at 0 while currentValue holds the level the
            // release starts from.
            if (stage == Stage::release)
                releaseRate = envelope_curve::acceleratedReleaseRate(releaseRate, voiceRate.load(std::memory_order_relaxed));
            else
                progress = 0.0;
            stage = Stage::release;
            break;

        case RequestKind::forceOff:
            stage = Stage::off;
            progress = 0.0;
            break;

        case RequestKind::setReleaseRate:
            releaseRate = request.value;
            break;
    }
}

void AHDSREnvelope::readParameters()
{
    // Offsets 0 to 5 from env_attack are attack, hold, decay, sustain, release and curvyness, each
    // clamped to 0..1 before conversion.
    const auto read = [this](int offset) { return std::clamp(parameters.getEffectiveValue(parameterBase + offset), 0.0, 1.0); };
    const int rate = voiceRate.load(std::memory_order_relaxed);

    attackRate = envelope_curve::stageRate(read(0), rate);
    holdRate = envelope_curve::stageRate(read(1), rate);
    decayRate = envelope_curve::stageRate(read(2), rate);
    sustainLevel = read(3);
    releaseRate = envelope_curve::stageRate(read(4), rate);
    curvyness = read(5);
}

void AHDSREnvelope::prepareSamples(int n)
{
    // The clamp keeps the 256-entry samples array from being overrun; for example, n = 300 renders
    // 256.
    n = std::clamp(n, 0, maxBlockSize);

    if (!ScopedAudioThread::isCurrentThreadRendering())
    {
        const juce::ScopedLock held(lock);
        render(n);
        return;
    }

    const juce::ScopedTryLock held(lock);
    if (!held.isLocked())
    {
        // Another thread holds the lock, so the last level is repeated without advancing and the
        // queue waits for the next successful try.
        fillHeld(n);
        return;
    }
    applyDeferred();
    render(n);
}

void AHDSREnvelope::fillHeld(int n)
{
    std::fill(samples.begin(), samples.begin() + n, currentValue.load());
}

void AHDSREnvelope::render(int n)
{
    // The stage lives in a local for the loop; the atomic is written back once.
    Stage current = stage;
    double level = currentValue;  // in the release: the level the release started from
    const double rateOfRelease = releaseRate;
    float lastRelease = lastReleaseValue;

    int b = 0;
    while (b < n)
    {
        double out = 0.0;
        switch (current)
        {
            // Off and sustain fill the rest of the block at once, and the continue skips the
            // per-sample write below.
            case Stage::off:
                std::fill(samples.begin() + b, samples.begin() + n, 0.0f);
                b = n;
                continue;

            case Stage::attack:
                out = envelope_curve::shape(progress, curvyness);
                level = out;
                progress += attackRate;
                // With an attackRate of 1/4, the attack outputs the curve at 0, 0.25, 0.5 and
                // 0.75, then moves to hold after four samples.
                if (progress >= stageEnd)
                {
                    current = Stage::hold;
                    progress = 0.0;
                }
                break;

            case Stage::hold:
                out = 1.0;
                level = 1.0;
                progress += holdRate;
                if (progress >= stageEnd)
                {
                    current = Stage::decay;
                    progress = 0.0;
                }
                break;

            case Stage::decay:
            {
                const double s = envelope_curve::shape(progress, curvyness);
                // The output moves from 1 toward sustainLevel as the curve goes from 0 to 1; a
                // sustain of 0.5 and a curve of 0.5 give 0.75.
                out = s * sustainLevel + (1.0 - s);
                level = out;
                progress += decayRate;
                if (progress >= stageEnd)
                {
                    current = Stage::sustain;
                    progress = 0.0;
                }
                break;
            }

            case Stage::sustain:
                std::fill(samples.begin() + b, samples.begin() + n, static_cast<float>(sustainLevel));
                level = sustainLevel;
                b = n;
                continue;

            case Stage::release:
                // Here level is still the release start level, and the output scales it by one
                // minus the curve.
                out = (1.0 - envelope_curve::shape(progress, curvyness)) * level;
                lastRelease = static_cast<float>(out);
                progress += rateOfRelease;
                if (progress >= stageEnd)
                {
                    current = Stage::off;
                    progress = 0.0;
                    level = 0.0;
                }
                break;
        }
        samples[static_cast<size_t>(b++)] = static_cast<float>(out);
    }

    // Outside the release, the stored level becomes the last output sample. Inside it, level keeps
    // the release start so that later blocks and a re-attack scale from it.
    if (n > 0 && current != Stage::release)
        level = samples[static_cast<size_t>(n - 1)];

    stage = current;
    currentValue = static_cast<float>(level);
    lastReleaseValue = lastRelease;
}

void AHDSREnvelope::multiplyEnvelopeToBuffer(float* buffer, int n)
{
    prepareSamples(n);
    // This is the same clamp as prepareSamples, so entries of buffer beyond 256 are left
    // unchanged.
    const int count = std::clamp(n, 0, maxBlockSize);
    for (int i = 0; i < count; ++i)
        buffer[i] *= samples[static_cast<size_t>(i)];
}

void AHDSREnvelope::setEnvelopeToBuffer(float* buffer, int n)
{
    prepareSamples(n);
    // Only the clamped count is copied, so with n above 256 the rest of buffer is not written.
    const int count = std::clamp(n, 0, maxBlockSize);
    std::copy(samples.begin(), samples.begin() + count, buffer);
}
