// The quorvane program is a set of commands; each command lives in its own
// file and registers itself here with QUORVANE_COMMAND, with the options it
// takes. The program checks every command line against those options before
// the command runs (host/CommandOptions.h), and writes each command's help
// and the man page from them.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// Runs a command. args holds the words after the command name. Returns the
// process exit status (0 success, 1 failure, 2 usage error).
using CommandFn = int (*)(const std::vector<std::string>& args);

// One option a command takes.
struct Option {
    const char* name;   // "--from" (or a one-letter form such as "-o")
    // The value's name in the help ("TIME"), or null for a switch. "[=V]"
    // is a value that may follow the name joined by '=' ("--dns[=1|2]").
    const char* value;
    const char* help;   // what it does, for the command's help and the man page
    // Another option that must be given with this one ("--from" needs
    // "--to"), or null.
    const char* needs = nullptr;
    // Checks a value; false with why it is refused (naming what is
    // accepted). Null: any value.
    bool (*check)(const std::string& value, std::string* why) = nullptr;
    // The name in the help of a second value that the word after the first
    // one gives ("--set-limit TABLE LIMIT"), or null for one value.
    const char* second = nullptr;
};

struct Command {
    const char* name;     // first word on the command line, e.g. "ini"
    const char* usage;    // argument synopsis, e.g. "get|set FILE SECTION KEY [VALUE]"
    const char* summary;  // one line for --help
    CommandFn run;
    std::vector<Option> options = {};  // every option the command takes
};

// Every registered command, sorted by name.
const std::vector<Command>& Commands();
// The command of that name, or null.
const Command* FindCommand(const std::string& name);
// Prints "usage: quorvane NAME USAGE" (and where the options are described)
// to stderr and returns 2.
int UsageError(const Command& command);
int UsageError(const char* name);

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command);
};

}  // namespace quorvane

#define QUORVANE_CONCAT2(a, b) a##b
#define QUORVANE_CONCAT(a, b) QUORVANE_CONCAT2(a, b)
// QUORVANE_COMMAND(name, usage, summary, fn[, options])
#define QUORVANE_COMMAND(name, usage, summary, fn, ...) \
    static ::quorvane::CommandRegistrar QUORVANE_CONCAT(quorvane_command_, __LINE__){ \
        ::quorvane::Command{name, usage, summary, fn __VA_OPT__(, ) __VA_ARGS__}}
