// Starting a program from a command line without a shell.
//
// A command line becomes an argument vector first (SplitCommandLine): blanks
// and tabs separate arguments, double quotes group (an empty pair is an empty
// argument), and a backslash before a double quote makes the quote a plain
// character; any other backslash stands for itself, so "C:\dir\prog" keeps
// its separators. Whatever a caller pastes into one argument afterwards (a
// profile's description, say) stays that one argument.
//
// StartProgram starts the vector's first element, looked up on PATH when it
// holds no slash, with posix_spawnp: no shell ever sees the line. Its
// standard input, output and error are /dev/null. The program runs on by
// itself; the process that started it reaps it (ReapStartedPrograms, also
// called by every start), so no finished program is left a zombie.
//
// A start that fails answers the old launcher's numbers and texts:
//   ENOENT (program or its folder)  2 "Executable Not Found"
//   ENOTDIR (a file as a folder)    3 "Executable Path Not Found"
//   ENOEXEC                         11 "Invalid Executable Format"
//   EAGAIN, ENOMEM                  0 "System Resources Exhausted"
//   any other (a refused line too)  the errno, "Unknown Error Launching Executable"
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

// The argument vector of a command line; none for an unclosed quote. A line
// of blanks only answers an empty vector.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// The line a vector reads as in a log: arguments joined by blanks, those
// holding a blank, a tab or a quote (or empty) put in quotes with their
// quotes escaped. SplitCommandLine gives the vector back.
std::string JoinCommandLine(const std::vector<std::string>& args);

enum class LaunchStatus {
    kStarted,
    kResourcesExhausted,  // 0
    kNotFound,            // 2
    kPathNotFound,        // 3
    kInvalidFormat,       // 11
    kUnknown,             // the errno
};

struct Launch {
    LaunchStatus status = LaunchStatus::kUnknown;
    int number = 0;  // 0 when started; the old launcher's number otherwise
    int error = 0;   // the errno of a failed start
    pid_t pid = -1;  // the started program
    bool started() const { return status == LaunchStatus::kStarted; }
};

// The launch result of a failed start's errno.
Launch LaunchOfError(int error);

// "%d text" of a launch, without a line end: "0 Successfully Launched
// Executable", "2 Executable Not Found", ...
std::string LaunchResultText(const Launch& launch);

// Starts args[0] with args. An empty vector or an empty program is refused
// (kUnknown, EINVAL) without starting anything.
Launch StartProgram(const std::vector<std::string>& args);

// Reaps the programs started here that have ended; answers how many are still
// running.
size_t ReapStartedPrograms();

}  // namespace qv::process
