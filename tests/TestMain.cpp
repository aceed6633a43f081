#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The user's settings (velocity sensitivity, wavetable folders) change what the engine
    // does: every test, and every program a test starts, gets a configuration folder of its
    // own that starts empty.
    const juce::TemporaryFile configuration("ondrel-test-config");
    configuration.getFile().createDirectory();
    setenv("XDG_CONFIG_HOME", configuration.getFile().getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        // The message manager must exist for anything that defers work to the message thread.
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    configuration.getFile().deleteRecursively();
    return result;
}
