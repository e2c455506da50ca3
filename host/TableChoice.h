// The report tables a command's run asks for (--tables all|NAME,NAME,...
// --rows N): the content list of a report that shows those tables, each
// with N rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"

namespace quorvane {

// One "<Table>BeginSection" entry with rows rows per named table ("all",
// any case: every table); names are report table names in any case,
// separated by commas. False, with "quorvane COMMAND: no report table is
// named NAME" on stderr, for a name that is no table.
bool BuildTableContentList(const EngineExports& fn, const char* command, const std::string& tables, uint16_t rows,
                           std::vector<ContentListEntry>* out);

}  // namespace quorvane
