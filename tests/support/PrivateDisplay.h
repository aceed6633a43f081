#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport
{
// An X server of the process's own, for as long as the object lives; DISPLAY names it. A test
// that opens windows, or loads a plug-in whose copy of JUCE may connect to X, must not use a
// display that another program can close under it: "X connection broken" ends the process.
// Without DISPLAY, JUCE connects to :0, the number a server started with -displayfd takes
// first, so a test leaning on that fallback dies when someone else's server on :0 ends.
//
// The number comes from a range kept for the tests (displayNumbers below, well away from :0 and
// from the displays people run by hand), starting at a place that depends on the process id,
// so that tests starting at once try different numbers. A number whose socket or lock file
// exists is skipped; the server takes its number itself, and a number someone took in between
// makes it fail at once, and the next is tried. The server is stopped with the object, and by
// the kernel when the process dies first.
//
// When DISPLAY is set already (a developer's own server), that display is used as it is.
class PrivateDisplay
{
public:
    static constexpr int firstDisplayNumber = 300;
    static constexpr int displayNumbers = 600;

    explicit PrivateDisplay(const std::string& screen = "1280x800x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // The display to use (":N"), empty when no server could be started.
    const std::string& name() const { return display; }

private:
    bool tryToStart(int number, const std::string& screen);

    pid_t server = 0;
    std::string display;
};

// The display of the running test program: started at the first call, kept until the program
// ends. For every test that loads a built plug-in through a host's classes: the plug-in's copy
// of JUCE connects to X as it loads and stays connected until the program ends, so the server
// must outlive the test, and the first such test of a program starts it, whichever it is.
const PrivateDisplay& displayForThisProgram();
} // namespace testsupport
