#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The editor keeps the user's preferences (zoom, colour scheme) in the settings file: the
    // tests get a configuration folder of their own, so they neither read nor change the
    // user's.
    const juce::TemporaryFile configuration("ondrel-gui-test-config");
    configuration.getFile().createDirectory();
    setenv("XDG_CONFIG_HOME", configuration.getFile().getFullPathName().toRawUTF8(), 1);

    // Popup menus and windows need a display, which must outlive everything of JUCE's.
    const testsupport::PrivateDisplay display;
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        // A bare X server has no window manager, so some of the hints JUCE sets name atoms
        // that do not exist there. A host's window manager defines them; here the refusals
        // are harmless and must not end the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    configuration.getFile().deleteRecursively();
    return result;
}
