// Running a program of the build as a user would: with arguments, an environment and a display of
// the test's choosing, its output captured, its end awaited with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zt {

class Process {
public:
    // Starts `args` (args[0] is the program) with `env` added to the environment (name, value;
    // an empty value removes the variable). Standard output and error go to `outFile` (both into
    // the same file) when it is not empty.
    Process(const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& outFile = "");
    // Kills the program if it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // True once the program has ended within `within`; `code` is its exit code, or 128 + the
    // signal that ended it.
    bool Exited(int& code, std::chrono::milliseconds within);

private:
    pid_t pid_ = -1;
};

// Runs a shell command; its exit status.
int Shell(const std::string& command);

// Runs a shell command; what it printed on standard output.
std::string Output(const std::string& command);

// The whole content of a text file ("" when it cannot be read).
std::string ReadText(const std::string& path);

} // namespace zt
