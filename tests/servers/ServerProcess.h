#pragma once

// Starting and stopping the server programs that the test fixtures run.

#include <sys/types.h>

#include <string>
#include <vector>

namespace qx::test {

// Starts args[0] (looked up on PATH unless it holds a '/') with standard
// input from /dev/null and standard output and error appended to outputFile.
// Throws std::runtime_error when the program cannot be started.
pid_t SpawnProcess(const std::vector<std::string>& args, const std::string& outputFile);

// SIGTERM, then SIGKILL after three seconds; reaps the process and sets pid
// to -1. Does nothing for a pid of 0 or less.
void StopProcess(pid_t& pid);

// True once the process has ended (and then it is reaped).
bool ProcessExited(pid_t pid);

// For a server that writes its port number to portFile once it listens:
// waits up to 15 seconds and returns the port. If the server ends first, or
// does not start in time, it is stopped and std::runtime_error names `what`
// with the server's output.
int WaitForPortFile(pid_t& pid, const std::string& portFile, const std::string& outputFile,
                    const std::string& what);

// Whether a TCP connection to `port` of 127.0.0.1 is accepted now.
bool AcceptsOnLoopback(int port);

// The whole file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

} // namespace qx::test
