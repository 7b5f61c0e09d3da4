// Running a program of the build in a child process: its environment adjusted, its standard
// error in a file, its end awaited with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zt {

// Starts args[0] with the given arguments; each (name, value) pair sets an environment
// variable, or unsets it when value is nullptr. Standard error goes to errFile when given.
pid_t Spawn(const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, const char*>>& env,
            const std::string& errFile = "");

// Whether the child ended within the time given; its exit code (128 + signal when killed).
bool Exited(pid_t pid, int& code, std::chrono::milliseconds within);

// Runs a shell command and returns what it printed on standard output.
std::string Output(const std::string& command);

// The contents of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace zt
