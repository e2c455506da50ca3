// The report tables a command's run asks for (--tables all|NAME,NAME,...
// --rows N): the content list of a report that shows those tables, each
// with N rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"

namespace quorvane {

// One "<Table>BeginSection" entry with rows rows per named table ("all",
// any case: every table); names are report table names in any case,
// separated by commas. False, with "quorvane COMMAND: no report table is
// named NAME" on stderr, for a name that is no table.
bool BuildTableContentList(const EngineExports& fn, const char* command, const std::string& tables, uint16_t rows,
                           std::vector<ContentListEntry>* out);

// The options of a command that runs a profile over a time range:
// PROFILE --from TIME --to TIME [--tables all|LIST] [--rows N] [--lang NAME]
// and the session options (--app, --data; host/ScanCommand.h).
struct RangeRunOptions {
    EngineSession::Options session;
    std::string profile;
    std::string from, to;
    std::string tables = "all";
    long rows = 10;
    std::string language = "ENGLISH";
};

// Reads the options of a range run from a command's line (the command
// declares those it takes): PROFILE, the first argument, followed by
// ownArguments arguments of the command's own; --from, --to, --tables,
// --rows, --lang, --app and --data, each left as options holds it when not
// given. False for another number of arguments, a --rows value out of
// range, or no --from or --to.
bool ReadRangeRunOptions(const CommandLine& line, RangeRunOptions* options, size_t ownArguments = 0);

}  // namespace quorvane
