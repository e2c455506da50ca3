// The quorvane program is a set of commands; each command lives in its own
// file and registers itself here with QUORVANE_COMMAND.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// Runs a command. args holds the words after the command name. Returns the
// process exit status (0 success, 1 failure, 2 usage error).
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;     // first word on the command line, e.g. "ini"
    const char* usage;    // argument synopsis, e.g. "get|set FILE SECTION KEY [VALUE]"
    const char* summary;  // one line for --help
    CommandFn run;
};

// Every registered command, sorted by name.
const std::vector<Command>& Commands();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);
// Prints "usage: quorvane NAME USAGE" to stderr and returns 2.
int UsageError(const Command& command);
int UsageError(const char* name);

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command);
};

}  // namespace quorvane

#define QUORVANE_CONCAT2(a, b) a##b
#define QUORVANE_CONCAT(a, b) QUORVANE_CONCAT2(a, b)
#define QUORVANE_COMMAND(name, usage, summary, fn) \
    static ::quorvane::CommandRegistrar QUORVANE_CONCAT(quorvane_command_, __LINE__){ \
        ::quorvane::Command{name, usage, summary, fn}}
