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

// Starts one server; its process id and display number, or -1 when it did not come up.
pid_t StartServer(const std::string& screen, std::string& number) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    // Up to 20 s for the server to start on a busy machine; the number ends with a newline.
    while (poll(&ready, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (c != '\n' || number.empty()) {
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

// The server picks a free display number itself and writes it to a pipe once it accepts
// connections (-displayfd): two tests starting servers at the same moment cannot end up on the
// same display, as they could when each chose a number whose lock file was not there yet. A
// number just given up by another test's server can still be unreachable for a moment (its old
// server clearing up after the new one started), so a server no client reaches is replaced.
VirtualDisplay::VirtualDisplay(const std::string& screen) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string number;
        const pid_t pid = StartServer(screen, number);
        if (pid < 0) return;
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
