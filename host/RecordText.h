// The text of a parsed record's fields as the commands that show records
// print them.
#pragma once

#include <string>

#include "zanthor/LogFile.h"

namespace quorvane {

// The text itself, or "-" for a null or empty one.
const char* OrDash(const char* text);

// A media record's flags word and media block: "0x..." then name=value
// pairs (bandwidth, played time, clip length, buffer time, quality,
// packets sent, received and resent, CPU load, total clients, operating
// system, player and version, codecs, server address), blank-separated.
std::string MediaBlockText(const ZanParsedRecord& record);

}  // namespace quorvane
