// JUCE is built without ThreadSanitizer, so the hand-over it makes when its timer thread ends
// (the thread is waited for inside JUCE) is invisible to it, and freeing that thread's object at
// process exit reads as a race. Only JUCE's own shutdown is excused here; every race in our code
// or between our threads still fails the test that caused it. Compiled into the test program so
// that it holds however the program is started.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::DeletedAtShutdown::deleteAll\n";
}
#endif
