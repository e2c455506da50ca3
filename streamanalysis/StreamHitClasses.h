// The classes a streaming-media record is counted under by value rather than
// by name: its connection speed, the share of the clip it played, its return
// code, and the player, browser, spider and platform its texts name. The
// texts are row names of the report tables, so they stay exactly as the
// engine has always written them.
//
// Everything here reads its arguments only, allocates nothing and answers
// static texts or writes into the caller's buffer; the per-record analysis
// calls it on every media record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The five connection-speed rows, slowest first.
inline constexpr size_t kConnectionSpeedClassCount = 5;
inline constexpr const char* kConnectionSpeedClasses[kConnectionSpeedClassCount] = {
    "< 9600 Bps", "9600 Bps - 14.4 KBps", "14.4 KBps - 28.8 KBps", "28.8 KBps - 56 KBps", "56 KBps - T1 +",
};
// The row of an average bandwidth in bytes per second (1-9600, 9601-14400,
// 14401-28800, 28801-56000, above 56000); -1 for 0, which is not counted.
int ConnectionSpeedClass(uint32_t bandwidth);

// The eleven view-percent rows: "0% - 9%" ... "90% - 99%", "100% or more".
inline constexpr size_t kViewPercentClassCount = 11;
// "%d%% - %d%%" of (0, 9) ... (90, 99), and "100%% or more" passed through
// the same formatting.
inline constexpr const char* kViewPercentClasses[kViewPercentClassCount] = {
    "0% - 9%",   "10% - 19%", "20% - 29%", "30% - 39%", "40% - 49%",    "50% - 59%",
    "60% - 69%", "70% - 79%", "80% - 89%", "90% - 99%", "100% or more",
};
// The row of a play of duration seconds of a clip of length seconds: the
// tenth of duration x 100 / length below 100, else the last row; a length
// of 0 gives the first row.
int ViewPercentClass(uint32_t duration, uint32_t length);

// The text of a return code ("Object Not Found." for 404); null for a code
// the table does not know.
const char* StreamReturnCodeText(uint32_t code);
// The return-code row: the code, a blank and its text, or "Unknown" for a
// code the table does not know ("999 Unknown"), cut to size bytes. Answers
// the length written.
size_t ReturnCodeClass(uint32_t code, char* out, size_t size);

// Longest text the player, browser and platform rules look at.
inline constexpr size_t kAgentNameSize = 100;

// The named player of an upper-cased host executable ("Microsoft Media
// Player", "Real Network Player"), or null.
const char* PlayerOfUpper(std::string_view upperExe);
// The named browser of an upper-cased agent by the browser table, or null.
const char* BrowserOfUpper(std::string_view upperAgent);
// Whether an upper-cased agent holds one of the spider words.
bool IsSpiderUpper(std::string_view upperAgent);
// The platform of an upper-cased client OS text by the platform table, or
// null when no entry matches.
const char* PlatformOfUpper(std::string_view upperOs);

// The name a player or browser text counts under: "Netscape" for text
// holding "MOZILLA" without "COMPATIBLE"; else the first name the table
// (players when players is true, else browsers) finds; else "Other Netscape
// Compatible" for one holding both; else the text itself as written. text is
// already cut at its first double blank; empty text gives otherName. The
// answer points into text, otherName or a static text; *length is its
// length (at most kAgentNameSize - 1).
const char* NameOfAgentText(std::string_view text, bool players, const char* otherName, size_t* length);

// text up to its first double blank.
std::string_view CutAtDoubleBlank(std::string_view text);
// An upper-cased copy of text (at most size - 1 bytes) in out; answers it.
std::string_view UpperCopy(std::string_view text, char* out, size_t size);

ZAN_NAMESPACE_END
