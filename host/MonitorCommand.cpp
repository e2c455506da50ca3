// quorvane monitor SUBCOMMAND ...: dispatches to the subcommands.
#include "host/MonitorCommand.h"
#include "host/SharedOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvane {
namespace {

// The list that registrars fill and that lookup, help and dispatch read. Being a static inside the
// function, it is built on first use, so a registrar running during static initialization in
// another source file finds it ready whatever the order of the files.
std::vector<MonitorCommand>& Registry() {
    static std::vector<MonitorCommand> commands;
    return commands;
}

// Matches the whole name exactly and answers null for an unknown one. The pointer leads into the
// registry's vector, so a later registration can invalidate it.
const MonitorCommand* Find(const std::string& name) {
    for (const auto& command : Registry())
        if (name == command.name) return &command;
    return nullptr;
}

// Prints two lines per subcommand, in registry order. The empty string fills the name column of
// the second line, which puts the usage two columns to the right of the summary.
void PrintSubcommands(FILE* out) {
    std::fprintf(out, "usage: quorvane monitor SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
    for (const auto& command : Registry())
        std::fprintf(out, "  %-8s %s\n  %-8s   quorvane monitor %s %s\n", command.name, command.summary, "",
                     command.name, command.usage);
}

// Handles help and unknown names itself; otherwise the subcommand's own result becomes the exit
// status.
int RunMonitor(const std::vector<std::string>& args) {
    // The empty test must come first, as it guards args[0]. Help that was asked for goes to stdout
    // with status 0; a bare "quorvane monitor" gets the same text on stderr with status 2.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintSubcommands(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const MonitorCommand* command = Find(args[0]);
    if (!command) {
        std::fprintf(stderr, "quorvane monitor: unknown subcommand '%s'\n", args[0].c_str());
        PrintSubcommands(stderr);
        return 2;
    }
    // The subcommand sees only the words after its own name.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Answered here only when it is the sole word; beside other words, --help is passed on to the
    // subcommand.
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        std::printf("usage: quorvane monitor %s %s\n  %s\n", command->name, command->usage, command->summary);
        return 0;
    }
    return command->run(rest);
}

// The synopsis shown by "quorvane --help"; "quorvane monitor help" lists the
// subcommands with their own lines.
const std::vector<Option> kMonitorOptions = {
    {"--app", "DIR", "the monitoring suite folder (info, list, delete, run, queue, schedules, report)"},
    {"--sort", "0|1|2|3|4", "list: sort by column 0 description, 1 type, 2 host, 3 status, 4 time of the last status change"},
    {"--file", "FILE", "log: the status log to show"},
    {"--profile-id", "N", "log: only the entries of that monitor profile"},
    {"--timeout", "MS", "ping, connect: how long to wait, in milliseconds (0, the default: 10 seconds)"},
    {"--type", "1|2", "connect: the kind of connection test: 1 (the default) or 2 (the cartridge treats both alike: a TCP connection to HOST PORT)"},
    {"--seconds", "N", "run: stop after N seconds (default: on Ctrl-C or SIGTERM)"},
    {"--events", nullptr, "run: also print a profile's last event (time, text, message) whenever it changes"},
    {"--monitor", nullptr, "ui: start monitoring at once"},
    {"--port", "N", "ui: the port of the web pages on 127.0.0.1 (default: a free one)"},
    {"--script", "FILE", "edit, copy: work the profile sheet from the script lines in FILE (docs/ui-scripts.md); report --new: the Create Report dialog"},
    {"--dump", nullptr, "edit, copy, report --new: print each window's text dump when it opens and after each input"},
    {"--schedule", "FILE", "report: the schedule file (ALERTn.AMS) whose report to run"},
    {"--new", "PROFILE", "report: compose a report of that monitor profile (lertNNNN.amp) and run it at once"},
    {"--mode", "0|1|3", "report: 0 (the default) takes the schedule's destination, login and range; 1 also shows a page written to a file in the browser; 3 takes only the destination"}};

// One option table serves all the subcommands; ReadMonitorLine narrows it to those a given
// subcommand accepts.
QUORVANE_COMMAND("monitor",
                 "info|list|delete --app DIR ... | ping|connect HOST ... | log --file FILE  (quorvane monitor help)",
                 "the monitoring cartridge: what it offers, its profiles, reachability checks, status logs",
                 RunMonitor, kMonitorOptions);

}  // namespace

// Inserts at the sorted place, so the help is alphabetical whatever order the registrars run in:
// with delete and list present, info lands between them. A second entry of the same name would go
// before the first, and Find would then return the newer one.
MonitorCommandRegistrar::MonitorCommandRegistrar(const MonitorCommand& command) {
    auto& commands = Registry();
    auto at = std::lower_bound(commands.begin(), commands.end(), command, [](const auto& a, const auto& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    commands.insert(at, command);
}

// Returns the usage status 2 on both paths, so a subcommand can return this call directly. A name
// that is not registered gets the whole list instead.
int MonitorUsageError(const char* name) {
    if (const MonitorCommand* command = Find(name)) {
        std::fprintf(stderr, "usage: quorvane monitor %s %s\n", command->name, command->usage);
    } else {
        PrintSubcommands(stderr);
    }
    return 2;
}

// On false the caller still has to report the error, for instance through MonitorUsageError; line
// may already be filled by then.
bool ReadMonitorLine(const std::vector<std::string>& args, std::initializer_list<std::string_view> options,
                     CommandLine* line) {
    if (!ReadCheckedCommandLine("monitor", args, line) || !line->GivesOnly(options)) return false;
    // An option that takes a value may be given once, so "--port 1 --port 2" is refused, while a
    // flag such as --events has a null value name and may be repeated.
    for (const Option& option : kMonitorOptions)
        if (option.value && line->Values(option.name).size() > 1) return false;
    return true;
}

}  // namespace quorvane
