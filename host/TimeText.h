// Times on the command line and in command output: seconds since 1970
// shown and read as UTC dates.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// "YYYY-MM-DD HH:MM:SS" (UTC); "?" when the time cannot be broken down.
std::string UtcTimeText(uint32_t time);

// "YYYY-MM-DD[ HH:MM[:SS]]" (UTC), "YYYY-MM-DDTHH:MM[:SS]", or seconds since
// 1970. False for anything else, or a time outside 1970..2106.
bool ParseUtcTime(const std::string& text, uint32_t* out);

}  // namespace quorvane
