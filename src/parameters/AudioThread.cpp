/*
 * A per-thread flag. Each guard saves the old value and restores it, so when nested guards unwind,
 * the thread stays marked under the outer one.
 */
#include "parameters/AudioThread.h"

namespace
{
thread_local bool renderingOnThisThread = false;
}

ScopedAudioThread::ScopedAudioThread() : wasRendering(renderingOnThisThread)
{
    renderingOnThisThread = true;
}

ScopedAudioThread::~ScopedAudioThread()
{
    renderingOnThisThread = wasRendering;
}

bool ScopedAudioThread::isCurrentThreadRendering()
{
    return renderingOnThisThread;
}
