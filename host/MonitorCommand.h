// quorvane monitor: the monitoring cartridge as the host application drives
// it. Each subcommand ("monitor info", "monitor list", ...) lives in its own
// file and registers itself here with QUORVANE_MONITOR_COMMAND.
#pragma once

#include <string>
#include <vector>

#include "host/Command.h"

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

// Takes "--NAME VALUE" out of args: the value, or "" when the option is
// absent. A missing value sets *bad.
std::string TakeOption(std::vector<std::string>& args, const char* name, bool* bad);
// Takes "--NAME" out of args: whether it was there.
bool TakeFlag(std::vector<std::string>& args, const char* name);

}  // namespace quorvane

#define QUORVANE_MONITOR_COMMAND(name, usage, summary, fn) \
    static ::quorvane::MonitorCommandRegistrar QUORVANE_CONCAT(quorvane_monitor_command_, __LINE__){ \
        ::quorvane::MonitorCommand{name, usage, summary, fn}}
