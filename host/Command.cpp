/*
 * Keeps the table of commands that the program looks up by name and lists in its help. Each
 * QUORVANE_COMMAND object adds its entry here while static objects are constructed, before main
 * reads the table. The usage errors print to stderr and return 2, so a command can return their
 * result directly.
 */
#include "host/Command.h"

#include <algorithm>
#include <cstdio>

namespace quorvane {
namespace {

// A function-local static is built on first use, so a registrar in another file can run before
// this file's own statics are ready.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& command) {
    auto& commands = Registry();
    auto at = std::lower_bound(commands.begin(), commands.end(), command,
                               [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    commands.insert(at, command);
}

const std::vector<Command>& Commands() { return Registry(); }

const Command* FindCommand(const std::string& name) {
    for (const auto& command : Registry())
        if (name == command.name) return &command;
    return nullptr;
}

int UsageError(const Command& command) {
    std::fprintf(stderr, "usage: quorvane %s %s\n", command.name, command.usage);
    if (!command.options.empty()) std::fprintf(stderr, "(quorvane %s --help describes its options)\n", command.name);
    return 2;
}

int UsageError(const char* name) {
    if (const Command* command = FindCommand(name)) return UsageError(*command);
    std::fprintf(stderr, "quorvane: unknown command '%s' (see quorvane --help)\n", name);
    return 2;
}

}  // namespace quorvane
