// quorvane monitor: the monitoring cartridge as the host application drives
// it. Each subcommand ("monitor info", "monitor list", ...) lives in its own
// file and registers itself here with QUORVANE_MONITOR_COMMAND.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"

namespace quorvane {

struct MonitorCommand {
    const char* name;     // word after "monitor", e.g. "info"
    const char* usage;    // its arguments
    const char* summary;  // one line for "quorvane monitor"
    CommandFn run;
};

struct MonitorCommandRegistrar {
    explicit MonitorCommandRegistrar(const MonitorCommand& command);
};

// Prints "usage: quorvane monitor NAME USAGE" to stderr and returns 2.
int MonitorUsageError(const char* name);

// Reads a subcommand's words against the options of "quorvane monitor"
// (the program has checked them already). False when an option is given
// that is not one of options, an option with a value is given twice, or a
// word "--" ended the options.
bool ReadMonitorLine(const std::vector<std::string>& args, std::initializer_list<std::string_view> options,
                     CommandLine* line);

}  // namespace quorvane

#define QUORVANE_MONITOR_COMMAND(name, usage, summary, fn) \
    static ::quorvane::MonitorCommandRegistrar QUORVANE_CONCAT(quorvane_monitor_command_, __LINE__){ \
        ::quorvane::MonitorCommand{name, usage, summary, fn}}
