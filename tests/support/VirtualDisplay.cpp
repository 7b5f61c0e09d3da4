#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace zt {

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    for (int d = 140; d < 200 && pid_ <= 0; ++d) {
        const std::string number = std::to_string(d);
        if (std::filesystem::exists("/tmp/.X" + number + "-lock")) continue;
        const std::string name = ":" + number;
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return;
        // Ready once the server has made its socket; one that gave up (display taken) has exited.
        const std::string socket = "/tmp/.X11-unix/X" + number;
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(socket) || waitpid(pid, nullptr, WNOHANG) != 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;
        }
        pid_ = pid;
        name_ = name;
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

} // namespace zt
