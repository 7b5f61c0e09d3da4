/*
 * Forks and execs a child, polls for its end and kills it on destruction. `pid_` ties these steps
 * together: a value of 0 or less means there is no child left to signal or reap. The free
 * functions run a command through the shell or read a whole file.
 */
#include "support/Process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zt {

Process::Process(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& outFile) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const auto& [name, value] : env)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    if (!outFile.empty()) {
        const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. _exit ends the child without running the exit handlers
    // copied from the parent; 127 is also the shell's code for a command not found.
    _exit(127);
}

Process::~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool Process::Exited(int& code, std::chrono::milliseconds within) {
    if (pid_ <= 0) return true;
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A program that returns 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // The child is reaped and the system may reuse its number, so the destructor must not
            // signal it.
            pid_ = -1;
            return true;
        }
        // Tested after the poll, so a limit of zero still looks once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

} // namespace zt
