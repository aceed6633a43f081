#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Without a display, a private X server for this run: popup menus and windows need one.
// Xvfb picks a free display number and writes it to the pipe.
pid_t startPrivateDisplay()
{
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0')
        return 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // The server must not hold the test's output open after the test ends.
        if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (pid > 0 && !number.empty())
        setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}
} // namespace

int main(int argc, char** argv)
{
    // The editor keeps the user's preferences (zoom, colour scheme) in the settings file: the
    // tests get a configuration folder of their own, so they neither read nor change the
    // user's.
    const juce::TemporaryFile configuration("ondrel-gui-test-config");
    configuration.getFile().createDirectory();
    setenv("XDG_CONFIG_HOME", configuration.getFile().getFullPathName().toRawUTF8(), 1);

    const pid_t display = startPrivateDisplay();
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
    if (display > 0)
    {
        kill(display, SIGTERM);
        waitpid(display, nullptr, 0);
    }
    configuration.getFile().deleteRecursively();
    return result;
}
