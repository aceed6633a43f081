#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>
#include <functional>

namespace
{
// Seen by the compiler as used, so that an allocation freed at once is not optimised away.
void* volatile sink = nullptr;
template <typename T>
T* keep(T* memory)
{
    sink = memory;
    return memory;
}
} // namespace

// The render's allocation tests are only as good as this counter: every way our code or
// JUCE's can take heap memory must register.
TEST(AllocationCounter, CountsEveryWayOfTakingHeapMemory)
{
    struct Case
    {
        const char* what;
        std::function<void()> allocate;
    };
    const Case cases[] = {
        { "operator new", [] { delete keep(new int(1)); } },
        { "malloc", [] { std::free(keep(std::malloc(32))); } },
        { "calloc", [] { std::free(keep(std::calloc(4, 8))); } },
        { "realloc", [] { std::free(keep(std::realloc(nullptr, 32))); } },
        { "juce::HeapBlock", [] {
              juce::HeapBlock<float> block(64);
              keep(block.get());
          } },
        { "a MidiBuffer growing", [] {
              juce::MidiBuffer midi;
              midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
          } },
        { "a long MidiMessage", [] {
              const juce::uint8 body[20] {};
              juce::MidiMessage::createSysExMessage(body, 20);
          } },
    };
    for (const auto& c : cases)
    {
        const ScopedAllocationCounter counter;
        c.allocate();
        EXPECT_GT(counter.count(), 0) << c.what;
    }

    const ScopedAllocationCounter counter;
    int onTheStack[16] {};
    keep(onTheStack);
    EXPECT_EQ(counter.count(), 0);
}
