#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zt {

namespace {

// Starts one server on the given display number; its process id, or -1 when it did not come up
// (the number taken, or no server at all).
pid_t StartServer(const std::string& screen, const std::string& wanted) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        const std::string display = ":" + wanted;
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-noreset", "-screen",
               "0", screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    pollfd ready{fds[0], POLLIN, 0};
    std::string number;
    char c = 0;
    // Up to 20 s for the server to start on a busy machine; the number ends with a newline.
    while (poll(&ready, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (c != '\n' || number != wanted) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Whether a client reaches the display (true when there is no client program to ask).
bool Answers(const std::string& name) {
    if (std::system("command -v xdpyinfo >/dev/null 2>&1") != 0) return true;
    const std::string ask = "DISPLAY=" + name + " xdpyinfo >/dev/null 2>&1";
    for (int i = 0; i < 20; ++i) {
        if (std::system(ask.c_str()) == 0) return true;
        usleep(100'000);
    }
    return false;
}

} // namespace

// Each test process tries display numbers spread over a wide range from its own process id, so
// that tests starting servers at the same moment rarely want the same number, nor the number
// another test's server has just given up. (Letting the server take the lowest free number
// did: the new server could come up while the old one was still closing, and the old one's
// clearing-up then removed the new one's socket.) The server writes its number to a pipe once it
// accepts connections, and fails when the number is taken; then the next number is tried. A
// server no client reaches is replaced too. The server does not reset when its last client
// leaves (-noreset): a program connecting during a reset (the test's own xdpyinfo or xdotool has
// just left) could be turned away, and the program under test would find no display.
VirtualDisplay::VirtualDisplay(const std::string& screen) {
    const unsigned first = static_cast<unsigned>(getpid()) * 37u;
    for (unsigned attempt = 0; attempt < 12; ++attempt) {
        const std::string number = std::to_string(200 + (first + attempt * 101u) % 800);
        const pid_t pid = StartServer(screen, number);
        if (pid < 0) continue;
        if (Answers(":" + number)) {
            pid_ = pid;
            name_ = ":" + number;
            return;
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

} // namespace zt
