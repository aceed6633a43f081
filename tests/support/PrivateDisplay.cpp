/*
 * Gives the process an X display. The constructor keeps a DISPLAY that is already set; otherwise
 * it tries up to 64 numbers, starting from a point that depends on the pid, and exports the first
 * one tryToStart gets. tryToStart forks and execs Xvfb with -displayfd pointing at a pipe, and
 * accepts the server only when it writes back that same number. The child's pid is kept in server,
 * and the destructor signals it and reaps it.
 */
#include "support/PrivateDisplay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void stop(pid_t pid, int signal)
{
    kill(pid, signal);
    // Retried when a signal interrupts it, so the child is always reaped rather than left as a
    // zombie.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

PrivateDisplay::PrivateDisplay(const std::string& screen)
{
    if (const char* given = std::getenv("DISPLAY"); given != nullptr && *given != '\0')
    {
        display = given;
        return;
    }
    // E.g. pid 12345 gives 12345 % 600 = 345, so the tries run :645, :646 … :708; a start near the
    // top wraps round to :300.
    const int start = static_cast<int>(getpid() % displayNumbers);
    for (int attempt = 0; attempt < 64; ++attempt)
        if (tryToStart(firstDisplayNumber + (start + attempt) % displayNumbers, screen))
        {
            // Reached only on success; when all 64 tries fail, display stays empty and DISPLAY
            // stays unset.
            setenv("DISPLAY", display.c_str(), 1);
            return;
        }
}

PrivateDisplay::~PrivateDisplay()
{
    // server stays 0 when DISPLAY was given, so a developer's own server is never signalled.
    if (server > 0)
        stop(server, SIGTERM);
}

bool PrivateDisplay::tryToStart(int number, const std::string& screen)
{
    const std::string numberText = std::to_string(number);
    if (exists("/tmp/.X11-unix/X" + numberText) || exists("/tmp/.X" + numberText + "-lock"))
        return false;

    // The server writes its number to the pipe once it accepts connections.
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    // Read before the fork: if the parent dies before prctl takes effect, the child's parent id no
    // longer matches and the child leaves at once.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        // The server must not hold the test's output open: ctest waits for it to close.
        if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        const std::string displayArgument = ":" + numberText;
        const std::string readyFd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", displayArgument.c_str(), "-displayfd", readyFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read below would never see
    // end-of-file when the child exits.
    close(ready[1]);
    if (pid < 0)
    {
        close(ready[0]);
        return false;
    }

    // A server that cannot take the number exits at once, closing the pipe unwritten.
    std::string written;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (char c = 0; c != '\n';)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd wait { ready[0], POLLIN, 0 };
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0 || read(ready[0], &c, 1) != 1)
            break;
        if (c != '\n')
            written += c;
    }
    close(ready[0]);
    // Anything but the exact number (a timeout, an empty pipe, other digits) kills the child, and
    // the constructor tries the next number.
    if (written != numberText)
    {
        stop(pid, SIGKILL);
        return false;
    }
    server = pid;
    display = ":" + numberText;
    return true;
}

const PrivateDisplay& displayForThisProgram()
{
    // Built before any plug-in is loaded, so destroyed after the plug-in's own objects at exit.
    static const PrivateDisplay display;
    return display;
}
} // namespace testsupport
